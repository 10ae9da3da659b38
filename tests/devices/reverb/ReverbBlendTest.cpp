#include "ReverbDeviceRig.h"

using namespace reverb_device_test;

// "character" chooses between the network and the hall, "distance" between the tail and the
// early reflections (at 0: 30 % tail, 70 % reflections). The device output is compared with the
// three parts rendered alone, blended by the expected weights and passed through the same filters.
TEST (ReverbBlend, CharacterAndDistanceWeighTheThreeParts)
{
    struct Case
    {
        float character, distance;
        float network, hall, early; // expected weights
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        { 0.5f, 1.0f, 0.5f, 0.5f, 0.0f },
        { 0.0f, 0.0f, 0.3f, 0.0f, 0.7f },
        { 1.0f, 0.0f, 0.0f, 0.3f, 0.7f },
        { 0.25f, 0.5f, 0.75f * 0.65f, 0.25f * 0.65f, 0.35f },
    };

    for (double rate : { 44100.0, 48000.0 })
    {
        const int length = (int) (rate * 0.5);
        const auto input = noise (2, length, (int) (rate * 0.1), 7);

        DeviceRig probe (rate);
        const auto components = renderComponents (input, rate, probe.value ("length"), probe.value ("Size"),
                                                  probe.value ("loFreq"), probe.value ("hiFreq"));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, character " << c.character << ", distance " << c.distance);
            DeviceRig rig (rate);
            rig.isolateTail();
            rig.set ("character", c.character);
            rig.set ("distance", c.distance);
            rig.prepare();
            const auto output = rig.run (input);

            auto expected = components.network;
            for (int ch = 0; ch < 2; ++ch)
            {
                expected.applyGain (ch, 0, length, c.network);
                expected.addFrom (ch, 0, components.hall, ch, 0, length, c.hall);
                expected.addFrom (ch, 0, components.early, ch, 0, length, c.early);
            }
            filterLikeOutput (expected, rate, rig.value ("loFreq"), rig.value ("hiFreq"));

            const auto tolerance = 5.0e-5f * juce::jmax (1.0f, peak (expected));
            EXPECT_GT (peak (output), 0.01f);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LE (largestDifference (output, expected, ch), tolerance) << "channel " << ch;
        }
    }
}

// "stereo" 0 folds the tail to the left channel; with "distance" 1 nothing else differs between
// the channels, so they are identical even for different inputs.
TEST (ReverbBlend, StereoZeroWithTailOnlyGivesIdenticalChannels)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float character : { 0.0f, 0.6f, 1.0f })
        {
            DeviceRig rig (rate);
            rig.isolateTail();
            rig.set ("stereo", 0.0f);
            rig.set ("distance", 1.0f);
            rig.set ("character", character);
            rig.prepare();
            const auto output = rig.run (noise (2, (int) (rate * 0.4), (int) (rate * 0.1), 3));

            EXPECT_GT (peak (output), 0.01f);
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << rate << " Hz, character " << character << ", sample " << i;
        }
}

// Both tails and the reflections decorrelate the channels: identical inputs come out different.
TEST (ReverbBlend, IdenticalInputsComeOutDifferentAtFullWidth)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float character : { 0.0f, 1.0f })
            for (float distance : { 0.0f, 1.0f })
            {
                DeviceRig rig (rate);
                rig.isolateTail();
                rig.set ("character", character);
                rig.set ("distance", distance);
                rig.prepare();
                const auto output = rig.run (noise (2, (int) (rate * 0.4), (int) (rate * 0.1), 5, true));

                double difference = 0.0, level = 0.0;
                for (int i = 0; i < output.getNumSamples(); ++i)
                {
                    difference += std::pow (output.getSample (0, i) - output.getSample (1, i), 2.0f);
                    level += std::pow (output.getSample (0, i), 2.0f);
                }
                // Clearly decorrelated, not a rounding difference.
                EXPECT_GT (difference, 0.1 * level) << rate << " Hz, character " << character << ", distance " << distance;
            }
}

// A one-channel block runs both tails on the same sample and keeps their right outputs; the width
// stage needs two channels and is skipped, whatever "stereo" says.
TEST (ReverbBlend, OneChannelBlockKeepsTheRightOutputs)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float character : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, character " << character);
            const auto stereoInput = noise (2, (int) (rate * 0.4), (int) (rate * 0.1), 11, true);
            juce::AudioBuffer<float> monoInput (1, stereoInput.getNumSamples());
            monoInput.copyFrom (0, 0, stereoInput, 0, 0, stereoInput.getNumSamples());

            DeviceRig stereoRig (rate);
            stereoRig.isolateTail();
            stereoRig.set ("distance", 1.0f);
            stereoRig.set ("character", character);
            stereoRig.prepare();
            const auto stereoOutput = stereoRig.run (stereoInput);

            for (float width : { 1.0f, 0.0f })
            {
                DeviceRig monoRig (rate, 512, 1);
                monoRig.isolateTail();
                monoRig.set ("distance", 1.0f);
                monoRig.set ("character", character);
                monoRig.set ("stereo", width);
                monoRig.prepare();
                const auto monoOutput = monoRig.run (monoInput);

                EXPECT_GT (peak (monoOutput), 0.01f);
                for (int i = 0; i < monoOutput.getNumSamples(); ++i)
                    ASSERT_NEAR (monoOutput.getSample (0, i), stereoOutput.getSample (1, i), 1.0e-6f) << "width " << width << " sample " << i;
            }
        }
}
