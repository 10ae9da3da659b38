// A host that announces one block size and then gives longer blocks (some do, on a transport jump or a
// bounce). With the plug-in's global switch off and settled, a block passes exactly as the host sent it:
// every sample of a long block must come back in its place.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct StereoBlock
{
    explicit StereoBlock (int length) : left ((std::size_t) length), right ((std::size_t) length) {}

    void fill (juce::Random& random)
    {
        for (auto* channel : { &left, &right })
            for (auto& sample : *channel)
                sample = random.nextFloat() * 1.6f - 0.8f;
    }

    float* const* channels() { pointers[0] = left.data(); pointers[1] = right.data(); return pointers; }
    int length() const { return (int) left.size(); }
    bool operator== (const StereoBlock& other) const { return left == other.left && right == other.right; }

    std::vector<float> left, right;
    float* pointers[2] {};
};
} // namespace

TEST (Vst3LongBlocks, EverySampleOfABlockLongerThanAnnouncedComesBackInPlace)
{
    constexpr int announced = 256;
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, announced));
    const auto globalSwitch = (Steinberg::Vst::ParamID) host_test::hostParameterId ("generalbypass").getLargeIntValue();
    ASSERT_EQ (plugin->controller().setParamNormalized (globalSwitch, 0.0), Steinberg::kResultOk);

    juce::Random random (75);
    bool settled = false;
    for (int b = 0; b < 2000 && ! settled; ++b)
    {
        StereoBlock block (announced);
        block.fill (random);
        const auto sent = block;
        ASSERT_TRUE (plugin->process (block.channels(), announced));
        settled = block == sent;
    }
    ASSERT_TRUE (settled) << "no block of the announced size passed unchanged with the global switch off";

    for (const int length : { announced + 1, 2 * announced, 4 * announced + 37, 16 * announced })
    {
        StereoBlock block (length);
        block.fill (random);
        const auto sent = block;
        ASSERT_TRUE (plugin->process (block.channels(), length));
        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (block.left[(std::size_t) i], sent.left[(std::size_t) i]) << "left, sample " << i << " of " << length;
            ASSERT_EQ (block.right[(std::size_t) i], sent.right[(std::size_t) i]) << "right, sample " << i << " of " << length;
        }
    }
}
