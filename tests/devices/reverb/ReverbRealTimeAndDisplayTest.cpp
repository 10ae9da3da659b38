#include "ReverbDeviceRig.h"

#include "support/AllocationCounter.h"

using namespace reverb_device_test;

// Processing allocates nothing, for stereo and one-channel blocks, held or not, with every stage busy.
TEST (ReverbRealTime, ProcessAllocatesNothing)
{
    for (int channels : { 2, 1 })
        for (float lengthMs : { 2000.0f, 25000.0f })
        {
            DeviceRig rig (48000.0, 256, channels);
            rig.set ("length", lengthMs);
            rig.set ("predelay", 120.0f);
            rig.set ("character", 0.5f);
            rig.set ("tone", 0.4f);
            rig.set ("shelfGain", 5.0f);
            rig.set ("loFreq", 150.0f);
            rig.set ("hiFreq", 9000.0f);
            rig.set ("linkDryWet", 1.0f);
            rig.prepare();
            auto buffer = noise (channels, 256, 256, 3);

            ScopedAllocationCounter counter;
            for (int b = 0; b < 20; ++b)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                rig.device->process (juce::dsp::ProcessContextReplacing<float> (block));
            }
            EXPECT_EQ (counter.getAllocations(), 0u) << channels << " channels, length " << lengthMs;
        }
}

// Non-finite input, blocks longer than prepared and empty blocks neither crash nor poison the tails.
TEST (ReverbRealTime, BadInputStaysFinite)
{
    DeviceRig rig (44100.0, 128);
    rig.prepare();
    auto buffer = noise (2, 1000, 1000, 9);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 30, -std::numeric_limits<float>::infinity());
    juce::dsp::AudioBlock<float> block (buffer);
    rig.device->process (juce::dsp::ProcessContextReplacing<float> (block)); // 1000 samples > 128 prepared
    juce::dsp::AudioBlock<float> empty (buffer.getArrayOfWritePointers(), 2, 0);
    rig.device->process (juce::dsp::ProcessContextReplacing<float> (empty));

    EXPECT_TRUE (allFinite (buffer));
    const auto after = rig.run (noise (2, 44100, 4410, 10));
    EXPECT_TRUE (allFinite (after));
    EXPECT_GT (peak (after), 0.01f);
}

// reset() silences both tails at once; pre-delayed material still comes through afterwards.
TEST (ReverbRealTime, ResetSilencesTheTails)
{
    for (float preDelayMs : { 0.0f, 200.0f })
    {
        DeviceRig rig (48000.0);
        rig.isolateTail();
        rig.set ("distance", 1.0f);
        rig.set ("length", 8000.0f);
        rig.set ("predelay", preDelayMs);
        rig.prepare();
        const auto ringing = rig.run (noise (2, 48000, 48000, 12)); // noise right up to the reset
        rig.device->reset();
        const auto after = rig.run (silence (2, 2048));

        const auto before = ringing.getMagnitude (0, 47000, 1000);
        // The output filters keep their state and drain within a few hundred samples.
        const auto justAfter = after.getMagnitude (0, 1024, 1024);
        if (preDelayMs == 0.0f)
            EXPECT_LT (justAfter, before * 2.0e-3f);
        else
            EXPECT_GT (justAfter, before * 0.05f) << "the pre-delay line still holds input";
    }
}

// The graph reads the modulated pre-delay, size and length and the wet gain at the start of each
// block, and four unipolar sines at 0.10, 0.15, 0.20 and 0.25 Hz.
TEST (ReverbDisplay, GraphValuesFollowTheBlock)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        DeviceRig rig (rate, 500);
        rig.set ("predelay", 120.0f);
        rig.set ("Size", 0.4f);
        rig.set ("length", 3000.0f);
        rig.set ("linkDryWet", 0.0f);
        rig.set ("Wet", -6.0f);
        rig.prepare();

        const auto& graph = rig.device->getGraphValues();
        juce::AudioBuffer<float> buffer (2, 500);
        for (int b = 0; b < 400; ++b)
        {
            buffer.clear();
            juce::dsp::AudioBlock<float> block (buffer);
            rig.device->process (juce::dsp::ProcessContextReplacing<float> (block));

            const auto elapsed = (double) b * 500.0 / rate;
            for (int k = 0; k < KinoraReverb::numGraphLfos; ++k)
            {
                const auto hz = 0.05 * (k + 1) + 0.05;
                const auto expected = (std::sin (juce::MathConstants<double>::twoPi * hz * elapsed) + 1.0) * 0.5;
                ASSERT_NEAR (graph.lfo[(size_t) k].load(), expected, 1.0e-2) << rate << " Hz, LFO " << k << ", block " << b;
            }
        }
        EXPECT_FLOAT_EQ (graph.preDelay.load(), rig.value ("predelay"));
        EXPECT_FLOAT_EQ (graph.size.load(), rig.value ("Size"));
        EXPECT_FLOAT_EQ (graph.length.load(), rig.value ("length"));
        EXPECT_NEAR (graph.wet.load(), std::pow (10.0f, -6.0f / 20.0f), 1.0e-3f);

        rig.set ("linkDryWet", 1.0f);
        rig.set ("Mix", 0.25f);
        rig.device->forceUpdate();
        juce::dsp::AudioBlock<float> block (buffer);
        rig.device->process (juce::dsp::ProcessContextReplacing<float> (block));
        EXPECT_NEAR (graph.wet.load(), 0.25f, 1.0e-4f);
    }
}

// Through the real processor: with the delays off, switching the reverb section off crossfades to
// the output of a processor whose reverb section was off all along.
TEST (ReverbDisplay, SectionSwitchThroughTheProcessor)
{
    auto makeProcessor = [] (bool reverbOn)
    {
        std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
        auto& tree = dynamic_cast<PluginAudioProcessor&> (*p).parameters;
        tree.getParameter ("generaldelayBypass")->setValueNotifyingHost (0.0f);
        tree.getParameter ("generalreverbBypass")->setValueNotifyingHost (reverbOn ? 1.0f : 0.0f);
        p->setPlayConfigDetails (2, 2, 48000.0, 480);
        p->prepareToPlay (48000.0, 480);
        return p;
    };
    auto switched = makeProcessor (true);
    auto off = makeProcessor (false);

    juce::MidiBuffer midi;
    juce::Random random (8);
    bool differedWhileOn = false;
    for (int b = 0; b < 60; ++b)
    {
        if (b == 20)
            dynamic_cast<PluginAudioProcessor&> (*switched).parameters.getParameter ("generalreverbBypass")->setValueNotifyingHost (0.0f);

        juce::AudioBuffer<float> a (2, 480);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                a.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.2f);
        juce::AudioBuffer<float> c (a);
        switched->processBlock (a, midi);
        off->processBlock (c, midi);
        ASSERT_TRUE (allFinite (a));

        if (b > 10 && b < 20 && largestDifference (a, c, 0) > 1.0e-3f)
            differedWhileOn = true;
        if (b >= 23) // the section's 20 ms ramp has ended
            ASSERT_EQ (largestDifference (a, c, 0), 0.0f) << "block " << b;
    }
    EXPECT_TRUE (differedWhileOn);
}
