#include "ReverbDeviceRig.h"

#include "framework/zod_dsp/Lfo.h"

using namespace reverb_device_test;

// Each graph LFO shows exactly the first value a whole-block render of the same oscillator gives,
// for blocks of any length (one sample, odd sizes, longer than prepared, so split into pieces).
TEST (ReverbGraph, LfoValuesMatchWholeBlockRenders)
{
    const double rate = 44100.0;
    const int prepared = 256;
    DeviceRig rig (rate, prepared);
    rig.prepare();

    std::vector<std::unique_ptr<zod::dsp::LfoWrapper<float>>> references;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) prepared, 2 };
    for (int k = 1; k <= KinoraReverb::numGraphLfos; ++k)
    {
        auto lfo = std::make_unique<zod::dsp::LfoWrapper<float>>();
        lfo->prepare (spec);
        auto& oscillator = lfo->getOscillator();
        oscillator.prepare (spec);
        oscillator.setBipolar (false);
        oscillator.setShape (zod::dsp::MultiLfo<float>::sine);
        const auto hz = (float) k * 0.05f + 0.05f;
        oscillator.getPhase().setFrequency (hz);
        oscillator.getPhase().setIncrement ((float) (hz / rate));
        references.push_back (std::move (lfo));
    }

    const int lengths[] = { 1, 256, 37, 600, 255, 1, 1, 512, 100 };
    juce::AudioBuffer<float> buffer (2, 600);
    const auto& graph = rig.device->getGraphValues();
    for (int round = 0; round < 40; ++round)
        for (int length : lengths)
        {
            buffer.clear();
            juce::dsp::AudioBlock<float> block (buffer);
            auto sub = block.getSubBlock (0, (size_t) length);
            rig.device->process (juce::dsp::ProcessContextReplacing<float> (sub));

            // The device works in pieces of at most the prepared size; the graph keeps the last piece's value.
            for (size_t k = 0; k < references.size(); ++k)
            {
                float expected = 0.0f;
                for (int start = 0; start < length; start += prepared)
                    expected = references[k]->generate ((size_t) juce::jmin (prepared, length - start), {}).getSample (0, 0);
                ASSERT_EQ (graph.lfo[k].load(), expected) << "round " << round << ", length " << length << ", LFO " << k;
            }
        }
}
