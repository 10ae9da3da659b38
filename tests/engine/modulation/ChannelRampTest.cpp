// The six hexagon channels as modulators: each moves linearly across one block from its previous
// value to the latest one set, and ends the block on it.
#include <gtest/gtest.h>

#include "engine/modulation/ModulationRig.h"

using modulation_test::ModulationRig;

TEST (ChannelRamp, ChangeFrom0To1OverA512BlockAt44kTakes511Steps)
{
    ModulationRig rig (44100.0, 512);
    rig.source.generate (512);

    rig.source.setChannelValue (2, 1.0f);
    EXPECT_EQ (rig.source.getChannelValue (2), 1.0f);
    rig.source.generate (512);

    auto block = rig.source.getModulationBlock (2, 512, 0);
    ASSERT_EQ (block.getNumChannels(), 1u);
    ASSERT_EQ (block.getNumSamples(), 512u);
    // Steps of 1/511, summed in single precision.
    for (int i = 0; i < 510; ++i)
        ASSERT_NEAR (block.getSample (0, i), (float) (i + 1) / 511.0f, 1.0e-5f) << i;
    EXPECT_NEAR (block.getSample (0, 1) - block.getSample (0, 0), 1.0f / 511.0f, 1.0e-7f);
    EXPECT_EQ (block.getSample (0, 510), 1.0f);
    EXPECT_EQ (block.getSample (0, 511), 1.0f);

    // Unchanged: constant at the value. Other channels never moved.
    rig.source.generate (512);
    block = rig.source.getModulationBlock (2, 512, 0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), 1.0f);
    EXPECT_EQ (rig.source.getModulationBlock (0, 512, 0).getSample (0, 300), 0.0f);
}

TEST (ChannelRamp, EveryBlockSizeEndsOnTheNewValue)
{
    for (int n : { 1, 7, 64, 100, 441, 512, 1000 })
    {
        ModulationRig rig (48000.0, 1024);
        rig.source.setChannelValue (5, 0.25f);
        rig.source.generate (n);
        rig.source.setChannelValue (5, 0.75f);
        rig.source.generate (n);

        auto block = rig.source.getModulationBlock (5, n, 0);
        EXPECT_EQ (block.getSample (0, n - 1), 0.75f) << n;
        for (int i = 1; i < n; ++i)
            ASSERT_GE (block.getSample (0, i), block.getSample (0, i - 1)) << n;
        EXPECT_GT (block.getSample (0, 0), 0.25f) << n;

        // A part of the block from a later start sample.
        auto tail = rig.source.getModulationBlock (5, 1, n - 1);
        EXPECT_EQ (tail.getSample (0, 0), 0.75f);
    }
}

TEST (ChannelRamp, BadChannelsAndValuesAreIgnored)
{
    ModulationRig rig;
    rig.source.setChannelValue (1, 0.5f);
    rig.source.setChannelValue (1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (rig.source.getChannelValue (1), 0.5f);

#if ! JUCE_DEBUG
    rig.source.setChannelValue (6, 0.5f);
    rig.source.setChannelValue (-1, 0.5f);
    EXPECT_EQ (rig.source.getChannelValue (6), 0.0f);
    EXPECT_EQ (rig.source.getModulationBlock (8, 16, 0).getNumSamples(), 0u);
    EXPECT_EQ (rig.source.getModulationBlock (0, 100000, 0).getNumSamples(), 512u);
#endif
}
