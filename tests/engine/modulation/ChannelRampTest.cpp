// The six hexagon channels as modulators: at each of the movement engine's grid points a channel starts
// moving linearly, over one grid step, from the previous point's value to this point's, and then rests on
// it; a sample's value depends on where it lies on the grid only, not on how the blocks cut it.
#include <gtest/gtest.h>

#include "engine/modulation/ModulationRig.h"

#include <vector>

using modulation_test::ModulationRig;

namespace
{
constexpr int step = movement::gridStep;

// Channel 5 through a series of grid values, one every grid step from the first sample, generated in
// blocks of the given sizes (repeated); the values of every sample.
std::vector<float> channelFive (const std::vector<int>& blocks, int length)
{
    ModulationRig rig (48000.0, 1024);
    std::vector<float> out;
    int t = 0;
    for (size_t b = 0; t < length; ++b)
    {
        const auto n = juce::jmin (blocks[b % blocks.size()], length - t);
        for (auto point = (t + step - 1) / step * step; point < t + n; point += step)
        {
            const auto k = point / step;
            rig.source.setChannelValue (5, (float) ((k * 37) % 11) / 10.0f);
            rig.source.gridPointReached (point - t);
        }
        rig.source.generate (n);
        const auto block = rig.source.getModulationBlock (5, n, 0);
        for (int i = 0; i < n; ++i)
            out.push_back (block.getSample (0, i));
        t += n;
    }
    return out;
}
} // namespace

TEST (ChannelRamp, AGridStepMovesFromThePreviousPointsValueToThisOnesAndRestsThere)
{
    ModulationRig rig (44100.0, 512);
    rig.source.generate (512);

    rig.source.setChannelValue (2, 1.0f);
    EXPECT_EQ (rig.source.getChannelValue (2), 1.0f);
    rig.source.gridPointReached (0);
    rig.source.generate (512);

    auto block = rig.source.getModulationBlock (2, 512, 0);
    ASSERT_EQ (block.getNumChannels(), 1u);
    ASSERT_EQ (block.getNumSamples(), 512u);
    for (int i = 0; i < step - 1; ++i)
        ASSERT_NEAR (block.getSample (0, i), (float) (i + 1) / (float) step, 1.0e-6f) << i;
    EXPECT_NEAR (block.getSample (0, 1) - block.getSample (0, 0), 1.0f / (float) step, 1.0e-7f);
    for (int i = step - 1; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), 1.0f) << i;

    // A point inside the block: the value stands until it, then moves over one grid step.
    rig.source.setChannelValue (2, 0.5f);
    rig.source.gridPointReached (100);
    rig.source.generate (512);
    block = rig.source.getModulationBlock (2, 512, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (block.getSample (0, i), 1.0f) << i;
    EXPECT_LT (block.getSample (0, 100), 1.0f);
    for (int i = 101; i < 100 + step; ++i)
        ASSERT_LT (block.getSample (0, i), block.getSample (0, i - 1)) << i;
    for (int i = 100 + step - 1; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.5f) << i;

    // Without a grid point the channel rests, also when a value is set (the point takes it). Other channels
    // never moved.
    rig.source.setChannelValue (2, 0.25f);
    rig.source.generate (512);
    block = rig.source.getModulationBlock (2, 512, 0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.5f);
    EXPECT_EQ (rig.source.getModulationBlock (0, 512, 0).getSample (0, 300), 0.0f);
}

TEST (ChannelRamp, EveryCuttingOfTheBlocksGivesTheSameValues)
{
    constexpr int length = 6000;
    const auto expected = channelFive ({ 512 }, length);
    ASSERT_EQ ((int) expected.size(), length);

    // Every grid step ends on its point's value.
    for (int k = 1; (k + 1) * step <= length; ++k)
        ASSERT_EQ (expected[(size_t) ((k + 1) * step - 1)], (float) ((k * 37) % 11) / 10.0f) << k;

    for (const auto& blocks : { std::vector<int> { 1 }, { 7 }, { 64 }, { 100 }, { 441 }, { 1000 }, { 1000, 333, 17, 128, 1, 255 } })
    {
        const auto values = channelFive (blocks, length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (values[(size_t) i], expected[(size_t) i]) << "blocks of " << blocks.front() << ", sample " << i;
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
