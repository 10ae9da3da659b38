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
