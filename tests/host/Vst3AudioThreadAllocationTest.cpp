// Blocks through the VST3 plug-in's process, as a DAW's audio thread gives them: once the first blocks have
// run, nothing on that thread allocates, in the product or in JUCE's wrapper around it.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST (AudioThreadAllocation, BlocksThroughTheVst3WrappersProcessAllocateNothing)
{
    constexpr int announced = 512;
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, announced));

    minimal_vst3::ParameterChanges outputChanges;
    std::vector<float> left (4 * announced), right (4 * announced);
    float* channels[] { left.data(), right.data() };
    juce::Random random (7);
    const auto block = [&] (int length)
    {
        for (int i = 0; i < length; ++i)
            left[(std::size_t) i] = right[(std::size_t) i] = random.nextFloat() * 0.5f - 0.25f;
        const auto processed = plugin->process (channels, length, &outputChanges);
        outputChanges.take();
        return processed;
    };

    // The announced length, shorter ones, and longer ones, which go to the processor in pieces.
    const int lengths[] { announced, 64, announced, 1, 3 * announced + 17, announced - 1 };
    for (int b = 0; b < 40; ++b)
        ASSERT_TRUE (block (lengths[b % 6]));

    std::string allocatingBlocks;
    for (int b = 0; b < 300; ++b)
    {
        const auto length = lengths[b % 6];
        ScopedAllocationCounter counter;
        ASSERT_TRUE (plugin->process (channels, length, &outputChanges));
        if (const auto allocations = counter.getAllocations(); allocations > 0 && allocatingBlocks.size() < 200)
            allocatingBlocks += "block " + std::to_string (b) + " (" + std::to_string (length) + " samples): "
                                + std::to_string (allocations) + "; ";
        outputChanges.take();
    }
    EXPECT_EQ (allocatingBlocks, "");
    EXPECT_TRUE (std::isfinite (left[0]) && std::isfinite (right[0]));
}
