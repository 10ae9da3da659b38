#include "ReverbDeviceRig.h"

using namespace reverb_device_test;

namespace
{
float dB (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

struct Setting
{
    const char* id;
    float value;
};
} // namespace

// Output = input x dry + tail x wet. Linked: wet = "Mix", dry = 1 - "Mix", both scaled by "gain".
// Unlinked: "Dry" and "Wet" in dB, silent at -48 dB, and "gain" has no effect.
TEST (ReverbOutputStage, DryWetAndGain)
{
    struct Case
    {
        bool linked;
        float mix, dry, wet, gain;
        float expectedDry, expectedWet;
    };
    const Case cases[] = {
        { false, 1.0f, 0.0f, 0.0f, -12.0f, 1.0f, 1.0f },
        { false, 1.0f, -6.0f, -48.0f, 6.0f, dB (-6.0f), 0.0f },
        { false, 0.3f, -48.0f, 6.0f, 0.0f, 0.0f, dB (6.0f) },
        { false, 0.3f, -47.9f, -20.0f, 0.0f, dB (-47.9f), dB (-20.0f) },
        { true, 0.25f, -48.0f, -48.0f, 0.0f, 0.75f, 0.25f },
        { true, 1.0f, 0.0f, 0.0f, -6.0f, 0.0f, dB (-6.0f) },
        { true, 0.5f, -48.0f, 0.0f, 6.0f, 0.5f * dB (6.0f), 0.5f * dB (6.0f) },
        { true, 0.0f, 0.0f, 0.0f, -20.0f, dB (-20.0f), 0.0f },
    };

    for (double rate : { 44100.0, 48000.0 })
    {
        const auto input = noise (2, (int) (rate * 0.3), (int) (rate * 0.2), 41);

        DeviceRig tailRig (rate);
        tailRig.set ("linkDryWet", 0.0f);
        tailRig.set ("Dry", -48.0f);
        tailRig.set ("Wet", 0.0f);
        tailRig.prepare();
        const auto tail = tailRig.run (input);
        ASSERT_GT (peak (tail), 0.01f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, linked " << c.linked << ", mix " << c.mix << ", dry " << c.dry
                                             << ", wet " << c.wet << ", gain " << c.gain);
            DeviceRig rig (rate);
            rig.set ("linkDryWet", c.linked ? 1.0f : 0.0f);
            rig.set ("Mix", c.mix);
            rig.set ("Dry", c.dry);
            rig.set ("Wet", c.wet);
            rig.set ("gain", c.gain);
            rig.prepare();
            const auto output = rig.run (input);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i) * c.expectedDry + tail.getSample (ch, i) * c.expectedWet, 2.0e-5f)
                        << "channel " << ch << " sample " << i;
        }
    }
}

// The tail gives way to the device input: the duck amount is min(10 x "duck", 1) and the
// threshold -48 x "duck" dB. A steady key of 0 dB makes the gain reduction constant, so the ducked
// output is the unducked one times a fixed factor.
TEST (ReverbOutputStage, DuckingKeyedByTheInput)
{
    const float duckValues[] = { 0.0f, 0.05f, 0.1f, 0.5f, 1.0f };

    for (double rate : { 44100.0, 48000.0 })
    {
        juce::AudioBuffer<float> input (2, (int) (rate * 0.3));
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 1.0f, input.getNumSamples());

        auto render = [&] (float duck)
        {
            DeviceRig rig (rate);
            rig.set ("linkDryWet", 0.0f);
            rig.set ("Dry", -48.0f);
            rig.set ("duck", duck);
            rig.prepare();
            return rig.run (input);
        };
        const auto unducked = render (0.0f);

        for (float duck : duckValues)
        {
            zod::dsp::Ducker reference;
            reference.setThreshold (-48.0f * duck);
            const auto amount = juce::jmin (duck * 10.0f, 1.0f);
            const auto factor = amount * dB (-reference.computeGainReductionDb (0.0f)) + (1.0f - amount);

            const auto output = render (duck);
            int compared = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                {
                    const auto u = unducked.getSample (ch, i);
                    if (std::abs (u) < 1.0e-3f)
                        continue;
                    ++compared;
                    ASSERT_NEAR (output.getSample (ch, i) / u, factor, 1.0e-3f) << rate << " Hz, duck " << duck << ", sample " << i;
                }
            EXPECT_GT (compared, 1000);
        }
    }
}

// A key below the threshold leaves the tail alone; one above it pulls the tail down.
TEST (ReverbOutputStage, DuckingWaitsForTheThreshold)
{
    const double rate = 48000.0;
    auto render = [&] (float duck, float level)
    {
        DeviceRig rig (rate);
        rig.set ("linkDryWet", 0.0f);
        rig.set ("Dry", -48.0f);
        rig.set ("duck", duck);
        rig.prepare();
        auto input = noise (2, (int) (rate * 0.5), (int) (rate * 0.5), 43);
        input.applyGain (level);
        return rig.run (input);
    };

    // Noise of peak 0.5 x level: about -11 dB RMS at level 1, -41 dB at level 1/32.
    const auto quietFree = render (0.0f, 1.0f / 32.0f);
    const auto quietDucked = render (0.5f, 1.0f / 32.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (largestDifference (quietFree, quietDucked, ch), 1.0e-7f);

    const auto loudFree = render (0.0f, 1.0f);
    const auto loudDucked = render (0.5f, 1.0f);
    const auto window = (int) (rate * 0.1);
    const auto free = windowLevelsDb (loudFree, window);
    const auto ducked = windowLevelsDb (loudDucked, window);
    for (size_t w = 1; w < free.size(); ++w)
        EXPECT_LT (ducked[w], free[w] - 8.0) << "window " << w;
}

// The processor's input-through switch fades the signal entering the reverb over 0.02 s; the dry
// path is not faded.
TEST (ReverbOutputStage, InputFadeRampsTheReverbInput)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const int rampSamples = rate == 44100.0 ? 882 : 960;
        const int impulseAt = 300;

        auto render = [&] (bool fadeIn)
        {
            DeviceRig rig (rate);
            rig.isolateTail();
            rig.prepare();
            if (fadeIn)
            {
                rig.device->setInputThrough (false);
                rig.run (silence (2, rampSamples * 2)); // fades out on silence
                rig.device->setInputThrough (true);
            }
            return rig.run (impulse (2, (int) (rate * 0.2), impulseAt));
        };

        const auto full = render (false);
        const auto faded = render (true);
        // The reflections are the only part this early: compare them sample by sample.
        const auto gain = (float) (impulseAt + 1) / (float) rampSamples;
        for (int i = 0; i < (int) (rate * 0.012); ++i)
            ASSERT_NEAR (faded.getSample (0, i), full.getSample (0, i) * gain, 1.0e-6f) << rate << " Hz, sample " << i;
        EXPECT_GT (peak (full), 0.01f);

        // Faded out entirely: nothing reaches the reverb, the dry signal still passes.
        DeviceRig rig (rate);
        rig.set ("linkDryWet", 0.0f);
        rig.set ("Dry", 0.0f);
        rig.prepare();
        rig.device->setInputThrough (false);
        rig.run (silence (2, rampSamples * 2));
        const auto input = noise (2, (int) (rate * 0.3), (int) (rate * 0.3), 47);
        const auto output = rig.run (input);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (largestDifference (output, input, ch), 1.0e-6f);
    }
}
