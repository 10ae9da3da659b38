/*
 * Checks the reverb device's filter-response view, getFilterMagnitudes, which writes one dB
 * magnitude per Laplace point. The points come from frequencyPoints, a fixed log-spaced sweep. The
 * expected curve is rebuilt by summing SVF magnitudes built with filterInfo for each output
 * filter, using parameter values read back from the rig. The tests cover the defaults, mixed
 * settings, the route through the plugin processor's getMagnitudes, and queries made while another
 * thread runs process, with processOneBlock supplying one silent block so the view is also checked
 * after audio has flowed.
 */
#include "ReverbDeviceRig.h"


#include <atomic>
#include <thread>

using namespace reverb_device_test;

namespace
{
using Info = zod::dsp::SVF<float>::FilterInfo;

std::vector<std::complex<float>> frequencyPoints()
{
    std::vector<std::complex<float>> points;
    for (float hz = 10.0f; hz < 24000.0f; hz *= 1.25f)
        points.emplace_back (0.0f, juce::MathConstants<float>::twoPi * hz);
    return points;
}

// A is 10^(dB/40), the square root of the linear amplitude gain: 6 dB gives A ≈ 1.41, and the cuts
// pass 0 dB, giving A = 1.
Info filterInfo (zod::dsp::SVFType type, float cutoff, float gainDb)
{
    Info info;
    info.type = type;
    info.cutoff = cutoff;
    info.A = std::pow (10.0f, gainDb / 40.0f);
    return info;
}

void processOneBlock (DeviceRig& rig)
{
    // A cleared buffer sized from the rig, so the device runs exactly one block of silence.
    juce::AudioBuffer<float> buffer (rig.channels, rig.blockSize);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    rig.device->process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace

// At the defaults (low cut 20 Hz, high cut 22 kHz, no shelf gain, no tilt) the view is flat, both
// before the first block and while audio runs.
TEST (ReverbFilterResponse, FlatAtTheDefaults)
{
    auto points = frequencyPoints();
    // Prefilled with 99 so any entry the view fails to write lands far outside the 0 dB tolerance.
    std::vector<float> magnitudes (points.size(), 99.0f);

    for (double rate : { 44100.0, 48000.0 })
    {
        DeviceRig rig (rate);
        // Queried before prepare, so the view must already be flat without any processing.
        rig.device->getFilterMagnitudes (magnitudes.data(), points.data(), (int) points.size());
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_NEAR (magnitudes[i], 0.0f, 1.0e-3f) << "before any block, point " << i;

        rig.prepare();
        processOneBlock (rig);
        rig.device->getFilterMagnitudes (magnitudes.data(), points.data(), (int) points.size());
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_NEAR (magnitudes[i], 0.0f, 1.0e-3f) << rate << " Hz, point " << i;
    }
}

// Otherwise the view is the sum, in dB, of the shelf, the high cut, the low cut and the tilt's two
// shelves at 635 Hz (+-12 dB at full tilt); an open cut contributes nothing.
TEST (ReverbFilterResponse, SumsTheFiveOutputFilters)
{
    struct Case
    {
        float lowCut, highCut, shelfGain, shelfFreq, tone;
    };
    const Case cases[] = {
        { 200.0f, 5000.0f, 6.0f, 3000.0f, 0.5f },
        { 20.0f, 22000.0f, -9.0f, 800.0f, 0.0f },
        { 20.0f, 22000.0f, 0.0f, 20000.0f, -1.0f },
        { 1000.0f, 1500.0f, 12.0f, 100.0f, 1.0f },
    };
    auto points = frequencyPoints();
    const auto count = (int) points.size();

    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, low " << c.lowCut << ", high " << c.highCut << ", shelf " << c.shelfGain
                                             << " at " << c.shelfFreq << ", tone " << c.tone);
            DeviceRig rig (rate);
            rig.set ("loFreq", c.lowCut);
            rig.set ("hiFreq", c.highCut);
            rig.set ("shelfGain", c.shelfGain);
            rig.set ("shelfFreq", c.shelfFreq);
            rig.set ("tone", c.tone);
            rig.prepare();
            processOneBlock (rig);

            // expected starts at 0 dB and accumulates each filter's dB magnitude, which is the dB
            // magnitude of the filters in cascade.
            std::vector<float> expected ((size_t) count, 0.0f), part ((size_t) count);
            auto add = [&] (const Info& info)
            {
                zod::dsp::SVF<float>::computeMagnitudeForLaplaceArray (part.data(), points.data(), count, info);
                for (int i = 0; i < count; ++i)
                    expected[(size_t) i] += part[(size_t) i];
            };
            // Values are read back from the rig rather than taken from the case, so the
            // expectation follows what the parameters actually hold.
            add (filterInfo (zod::dsp::SVFType::highShelf, rig.value ("shelfFreq"), rig.value ("shelfGain")));
            // A high cut at 22 kHz or a low cut at 20 Hz counts as open and adds nothing, as in
            // the second and third cases.
            if (rig.value ("hiFreq") < 22000.0f)
                add (filterInfo (zod::dsp::SVFType::lowPass, rig.value ("hiFreq"), 0.0f));
            if (rig.value ("loFreq") > 20.0f)
                add (filterInfo (zod::dsp::SVFType::highPass, rig.value ("loFreq"), 0.0f));
            // The tilt is a mirrored pair at 635 Hz: tone 0.5 gives a -6 dB low shelf and a +6 dB
            // high shelf, tone -1 the reverse at 12 dB.
            add (filterInfo (zod::dsp::SVFType::lowShelf, 635.0f, -12.0f * rig.value ("tone")));
            add (filterInfo (zod::dsp::SVFType::highShelf, 635.0f, 12.0f * rig.value ("tone")));

            std::vector<float> magnitudes ((size_t) count, 99.0f);
            rig.device->getFilterMagnitudes (magnitudes.data(), points.data(), count);
            // Tolerance is 0.01 dB per point.
            for (int i = 0; i < count; ++i)
                ASSERT_NEAR (magnitudes[(size_t) i], expected[(size_t) i], 1.0e-2f) << "point " << i;
        }
}

// The processor answers the view from its reverb.
TEST (ReverbFilterResponse, ReachedThroughTheProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* kinora = dynamic_cast<PluginAudioProcessor*> (processor.get());
    ASSERT_NE (kinora, nullptr);
    auto* lowCut = kinora->parameters.getParameter ("reverbloFreq");
    ASSERT_NE (lowCut, nullptr);
    // The low cut is set to 2 kHz through its normalised value, notifying the host as a user
    // change would.
    lowCut->setValueNotifyingHost (lowCut->convertTo0to1 (2000.0f));

    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Eight silent blocks of 256 samples run before the view is read.
    for (int b = 0; b < 8; ++b)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    // 100 Hz lies about 4.3 octaves below the 2 kHz cut; 15 kHz is far above it and should be left
    // at 0 dB.
    std::complex<float> points[] = { { 0.0f, juce::MathConstants<float>::twoPi * 100.0f },
                                     { 0.0f, juce::MathConstants<float>::twoPi * 15000.0f } };
    float magnitudes[2] = { 99.0f, 99.0f };
    kinora->getMagnitudes (magnitudes, points, 2);
    EXPECT_LT (magnitudes[0], -40.0f); // two octaves below a 12 dB/octave low cut, and more
    EXPECT_NEAR (magnitudes[1], 0.0f, 0.1f);
}

// The view is drawn on the message thread while the audio thread moves the same filters: every
// answer stays finite and no access races (run this test under ThreadSanitizer to prove it).
TEST (ReverbFilterResponse, ViewWhileAudioRunsDoesNotRace)
{
    DeviceRig rig (48000.0, 128);
    rig.prepare();
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // The audio thread renders 128-sample blocks of noise in [-0.5, 0.5) until running is cleared,
    // counting each finished block.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::Random random (5);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            juce::dsp::AudioBlock<float> block (buffer);
            rig.device->process (juce::dsp::ProcessContextReplacing<float> (block));
            blocks.fetch_add (1);
        }
    });

    auto points = frequencyPoints();
    std::vector<float> magnitudes (points.size());
    const auto& graph = rig.device->getGraphValues();
    float graphSum = 0.0f;
    // Each of the 300 rounds moves parameters from this thread: low cut 20–510 Hz, high cut from
    // 22 kHz down to 7.6 kHz, tone -1 to 1 in 0.1 steps, shelf gain -12 to 12 dB, each cycling
    // with its own period so the combinations vary.
    for (int k = 0; k < 300; ++k)
    {
        rig.set ("loFreq", 20.0f + (float) (k % 50) * 10.0f);
        rig.set ("hiFreq", 22000.0f - (float) (k % 37) * 400.0f);
        rig.set ("tone", (float) (k % 21) / 10.0f - 1.0f);
        rig.set ("shelfGain", (float) (k % 25) - 12.0f);
        rig.device->getFilterMagnitudes (magnitudes.data(), points.data(), (int) points.size());
        for (auto m : magnitudes)
            ASSERT_TRUE (std::isfinite (m));
        // The graph atomics are read while the audio thread writes them; summing keeps the reads
        // in use and lets the final check catch a non-finite value.
        graphSum += graph.preDelay.load() + graph.size.load() + graph.wet.load() + graph.length.load() + graph.lfo[0].load();
    }

    // The audio thread must have finished at least 50 blocks before it is stopped and joined.
    while (blocks.load() < 50)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_TRUE (std::isfinite (graphSum));
}
