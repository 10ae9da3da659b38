// The envelope follower as the seventh modulator: 0 at or below the threshold, 1 at 0 dB and above,
// linear in decibels between; its level in decibels stays readable for the meter.
#include <gtest/gtest.h>

#include "engine/modulation/ModulationRig.h"

using modulation_test::ModulationRig;

TEST (Follower, ConstantInputSettlesOnItsPlaceBetweenThresholdAndZeroDecibels)
{
    struct Case { float inputDb, gainDb, thresholdDb, expected; };
    const Case cases[] = {
        { -24.0f, 0.0f, -48.0f, 0.5f },     // the default threshold
        { -48.0f, 0.0f, -48.0f, 0.0f },     { -60.0f, 0.0f, -48.0f, 0.0f },
        { 0.0f, 0.0f, -48.0f, 1.0f },       { 6.0f, 0.0f, -48.0f, 1.0f },
        { -36.0f, 12.0f, -48.0f, 0.5f },    // the gain adds to the level
        { -18.0f, 0.0f, -72.0f, 0.75f },    { -3.0f, 0.0f, -6.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        ModulationRig rig;
        rig.set ("followerfollowgain", c.gainDb);
        rig.set ("followerThreshold", c.thresholdDb);
        float value = -1.0f;
        for (int block = 0; block < 40; ++block)
            value = rig.follow (std::pow (10.0f, c.inputDb / 20.0f), 512);
        EXPECT_NEAR (value, c.expected, 1.0e-4f) << c.inputDb << " dB, gain " << c.gainDb << ", threshold " << c.thresholdDb;
    }
}

TEST (Follower, SilenceGivesZeroAndTheLowestLevel)
{
    ModulationRig rig;
    EXPECT_EQ (rig.follow (0.0f, 512), 0.0f);

    auto level = rig.source.getFollowerLevelBlock (512);
    ASSERT_EQ (level.getNumSamples(), 512u);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (level.getSample (0, i), -200.0f);
}

TEST (Follower, AttackAndReleaseShapeTheEnvelope)
{
    // The same rising input with a short and a long attack: the long one lags behind.
    auto afterRise = [] (float attackMs)
    {
        ModulationRig rig;
        rig.set ("followerAttack", attackMs);
        rig.follow (0.0f, 512);
        return rig.follow (1.0f, 441); // 10 ms
    };
    EXPECT_GT (afterRise (10.0f), afterRise (500.0f) + 0.1f);

    // After a hold at full level, a short release falls further within 100 ms than a long one.
    auto afterFall = [] (float releaseMs)
    {
        ModulationRig rig (44100.0, 4410);
        rig.set ("followerfollowrelease", releaseMs);
        for (int block = 0; block < 20; ++block)
            rig.follow (1.0f, 512);
        return rig.follow (0.0f, 4410);
    };
    EXPECT_LT (afterFall (10.0f), afterFall (2000.0f) - 0.1f);
}

// The envelope is a one-pole filter on the input's magnitude, y = x + c (y' - x), with c =
// exp(-2 pi 1000 / (fs ms)) from the attack time while the magnitude rises above it and from the release
// time while it falls. A step from silence to L thus reads L (1 - c^k) after k samples, a step from a
// settled L down to silence L c^k; the level is 20 log10 of that plus "followgain", the value that level
// placed between the threshold (0) and 0 dB (1).
TEST (Follower, StepsUpAndDownFollowTheOnePoleLawOfTheirAttackAndReleaseTimes)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 4410;
    constexpr double amplitude = 0.5;

    struct Case { bool up; float ms; float gainDb; float thresholdDb; };
    const Case cases[] = {
        { true, 10.0f, 0.0f, -48.0f },  { true, 100.0f, 6.0f, -60.0f },
        { false, 50.0f, 0.0f, -48.0f }, { false, 500.0f, -6.0f, -72.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.up ? "attack " : "release ") + juce::String (c.ms) + " ms");
        ModulationRig rig (sampleRate, blockSize);
        rig.set (c.up ? "followerAttack" : "followerfollowrelease", c.ms);
        rig.set ("followerfollowgain", c.gainDb);
        rig.set ("followerThreshold", c.thresholdDb);

        // From a settled start: silence before a step up, the full amplitude for a second before a step down.
        for (int block = 0; block < 10; ++block)
            rig.follow (c.up ? 0.0f : (float) amplitude, blockSize);
        rig.follow (c.up ? (float) amplitude : 0.0f, blockSize);

        const auto coefficient = std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (sampleRate * c.ms));
        const auto levels = rig.source.getFollowerLevelBlock (blockSize);
        const auto values = rig.source.getModulationBlock (KinoraProcessor::followerIndex, blockSize, 0);

        for (const int k : { 1, 10, 100, 441, 2000, blockSize })
        {
            const auto envelope = c.up ? amplitude * (1.0 - std::pow (coefficient, k)) : amplitude * std::pow (coefficient, k);
            const auto levelDb = 20.0 * std::log10 (envelope) + c.gainDb;
            const auto value = juce::jlimit (0.0, 1.0, (levelDb - c.thresholdDb) / -c.thresholdDb);

            EXPECT_NEAR (levels.getSample (0, k - 1), levelDb, 1.0e-2) << "level after " << k << " samples";
            EXPECT_NEAR (values.getSample (0, k - 1), value, 3.0e-4) << "value after " << k << " samples";
        }
    }
}

// Levels and values are taken from the envelope only when read, but the envelope runs every block: a
// follower read in some blocks only (as when a destination is assigned to it mid-session, or the meter
// shows) gives the very values of one read in every block, whichever of the two it is read through first.
TEST (Follower, BlocksNobodyReadsLeaveLaterReadsUnchanged)
{
    constexpr int blockSize = 97;
    ModulationRig everyBlock (48000.0, blockSize), someBlocks (48000.0, blockSize);
    for (auto* rig : { &everyBlock, &someBlocks })
        rig->set ("followerAttack", 5.0f);

    juce::Random random (3);
    juce::AudioBuffer<float> in (1, blockSize);
    for (int block = 0; block < 24; ++block)
    {
        const auto loudness = block % 6 < 3 ? 0.8f : 0.01f;
        for (int i = 0; i < blockSize; ++i)
            in.setSample (0, i, loudness * (random.nextFloat() * 2.0f - 1.0f));

        for (auto* rig : { &everyBlock, &someBlocks })
        {
            rig->source.setInputBlock (juce::dsp::AudioBlock<const float> (in));
            rig->source.generate (blockSize);
        }
        const auto expectedValues = everyBlock.source.getModulationBlock (KinoraProcessor::followerIndex, blockSize, 0);
        const auto expectedLevels = everyBlock.source.getFollowerLevelBlock (blockSize);
        if (block % 5 != 4)
            continue;

        // Read in two pieces, level first on every other read.
        const auto levelFirst = block % 10 == 4;
        const auto levels = levelFirst ? someBlocks.source.getFollowerLevelBlock (blockSize) : juce::dsp::AudioBlock<float>();
        const auto head = someBlocks.source.getModulationBlock (KinoraProcessor::followerIndex, 40, 0);
        const auto tail = someBlocks.source.getModulationBlock (KinoraProcessor::followerIndex, blockSize - 40, 40);
        const auto levelsAfter = levelFirst ? levels : someBlocks.source.getFollowerLevelBlock (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (levelsAfter.getSample (0, i), expectedLevels.getSample (0, i)) << "block " << block << ", sample " << i;
            ASSERT_EQ (i < 40 ? head.getSample (0, i) : tail.getSample (0, i - 40), expectedValues.getSample (0, i))
                << "block " << block << ", sample " << i;
        }
    }
}
