// A broken source upstream: NaN and infinite input samples are silence for the whole chain, exactly as
// if the host had sent zeros there, while finite samples, however loud, pass unchanged.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

#include <cmath>
#include <limits>

using processor_test::ProcessorRig;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// What the chain shows of one block besides its audio.
struct Readings
{
    float input, output, follower, followerValue;
};

Readings readingsOf (ProcessorRig& rig)
{
    auto& p = *rig.processor;
    return { p.inputMeter.value.load(), p.outputMeter.value.load(), p.followerMeter.value.load(),
             p.kinoraProcessor->getModulationBlock (KinoraProcessor::followerIndex, 1, 0).getSample (0, 0) };
}

// Two processors with every device on in one routing: the first is fed the hostile input, its twin the
// same input with zeros where the hostile samples were.
struct Twins
{
    Twins (int routing, juce::AudioChannelSet input)
        : hostile (48000.0, 480, input), silent (48000.0, 480, input)
    {
        for (auto* rig : { &hostile, &silent })
        {
            rig->showEditor();
            rig->set ("generalrouting", (float) routing);
            rig->set ("reverbMix", 1.0f);
            rig->prepare();
        }
    }

    ProcessorRig hostile, silent;
};
} // namespace

TEST (NonFiniteInput, IsSilenceForTheWholeChainInEveryRouting)
{
    // 100 ms bursts into silence, and single samples of all three scattered through a signal.
    enum class Pattern { burstIntoSilence, scatteredThroughNoise };
    struct Case { const char* name; float value; Pattern pattern; juce::AudioChannelSet input; };
    const Case cases[] = {
        { "NaN burst", notANumber, Pattern::burstIntoSilence, juce::AudioChannelSet::stereo() },
        { "+inf burst", inf, Pattern::burstIntoSilence, juce::AudioChannelSet::stereo() },
        { "-inf burst", -inf, Pattern::burstIntoSilence, juce::AudioChannelSet::stereo() },
        { "+inf burst, mono in", inf, Pattern::burstIntoSilence, juce::AudioChannelSet::mono() },
        { "NaN and infinities in noise", 0.0f, Pattern::scatteredThroughNoise, juce::AudioChannelSet::stereo() },
    };
    const float scattered[] = { notANumber, inf, -inf };
    constexpr float minus60dB = 0.001f;

    for (const auto& c : cases)
        for (int routing = 0; routing < 4; ++routing)
        {
            SCOPED_TRACE (juce::String (c.name) + ", routing " + juce::String (routing));
            Twins twins (routing, c.input);
            const int channels = c.input.size();
            const int blockSize = twins.hostile.blockSize;
            juce::Random random (routing + 1);

            // 50 ms before, 100 ms of the bad input, 350 ms of what follows.
            const int burstStart = twins.hostile.samplesFor (0.05), burstEnd = twins.hostile.samplesFor (0.15);
            const int total = twins.hostile.samplesFor (0.5);

            for (int start = 0; start < total; start += blockSize)
            {
                juce::AudioBuffer<float> bad (2, blockSize), good (2, blockSize);
                good.clear();
                bad.clear();
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const int t = start + i;
                        const bool inBurst = t >= burstStart && t < burstEnd;
                        if (c.pattern == Pattern::burstIntoSilence)
                        {
                            bad.setSample (ch, i, inBurst ? c.value : 0.0f);
                        }
                        else
                        {
                            const auto x = random.nextFloat() - 0.5f;
                            const bool hit = inBurst && (t * 7 + ch) % 13 == 0;
                            bad.setSample (ch, i, hit ? scattered[(size_t) (t % 3)] : x);
                            good.setSample (ch, i, hit ? 0.0f : x);
                        }
                    }

                twins.hostile.process (bad);
                twins.silent.process (good);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto y = bad.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (y)) << "sample " << start + i << ", channel " << ch;
                        ASSERT_EQ (y, good.getSample (ch, i)) << "sample " << start + i << ", channel " << ch;
                        if (c.pattern == Pattern::burstIntoSilence)
                            ASSERT_LT (std::abs (y), minus60dB) << "sample " << start + i;
                    }

                const auto seen = readingsOf (twins.hostile), expected = readingsOf (twins.silent);
                ASSERT_EQ (seen.input, expected.input) << "input meter at " << start;
                ASSERT_EQ (seen.output, expected.output) << "output meter at " << start;
                ASSERT_EQ (seen.follower, expected.follower) << "follower meter at " << start;
                ASSERT_EQ (seen.followerValue, expected.followerValue) << "follower at " << start;
            }
        }
}

TEST (NonFiniteInput, LoudFiniteSamplesReachTheChainAsTheyAre)
{
    // The input meter has no attack time: after a block of one value it reads that value's magnitude.
    for (const float loud : { 1.0e7f, -3.0e9f, 2.0e20f, -std::numeric_limits<float>::max() })
    {
        ProcessorRig rig (48000.0, 64);
        rig.showEditor();
        rig.useGainDevices (1.0f, 1.0f, 1.0f);
        rig.prepare();
        rig.run (64, loud);
        EXPECT_EQ (rig.processor->inputMeter.value.load(), std::abs (loud)) << loud;
    }
}
