// The plug-in's own parameter writes, made on the audio thread's behalf, reach a VST3 host with no editor
// open within a few blocks, and a state saved right after holds them: arming a recording resets the
// recording's trims.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Steinberg::Vst::ParamID;
using namespace std::chrono_literals;

ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

const ParamID armRecord = idOf ("timelinearmRecord");
const ParamID trimStart = idOf ("timelinetrimRecordingStart");
const ParamID trimEnd = idOf ("timelinetrimRecordingEnd");

// A sound card's pace at 48 kHz: a block of 512 every 10.7 ms. 150 ms of host time is 14 such blocks.
constexpr int blockSize = 512;
constexpr int blocksIn150ms = 14;

// What the host knows of each parameter it watches: the latest value from the plug-in's output
// parameter changes or its performEdit calls, whichever came last.
class WatchingHost
{
public:
    WatchingHost()
    {
        handler.onEdit = [this] (ParamID id, double value)
        {
            const std::lock_guard<std::mutex> guard (lock);
            heard.emplace_back (id, value);
        };
    }

    std::optional<double> latest (ParamID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->first == id)
                return it->second;
        return {};
    }

    void forget()
    {
        const std::lock_guard<std::mutex> guard (lock);
        heard.clear();
    }

    // One block at the sound card's pace, with the host's changes for it; the plug-in's come back.
    void block (minimal_vst3::Plugin& plugin, std::vector<std::pair<ParamID, double>> changes = {})
    {
        minimal_vst3::ParameterChanges in, out;
        for (const auto& [id, value] : changes)
        {
            Steinberg::int32 index = 0, point = 0;
            in.addParameterData (id, index)->addPoint (0, value, point);
        }
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        float* channels[] { left.data(), right.data() };
        ASSERT_TRUE (plugin.process (channels, blockSize, &in, &out));
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (const auto& change : out.take())
                heard.push_back (change);
        }
        next += std::chrono::microseconds (10667);
        std::this_thread::sleep_until (next);
    }

    minimal_vst3::ComponentHandler handler;

private:
    std::mutex lock;
    std::vector<std::pair<ParamID, double>> heard;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

// The normalised value a saved component state holds for a parameter.
std::optional<double> savedValue (const std::vector<char>& state, const char* productId)
{
    // The processor's state leads: a magic number, the XML's length, then the XML.
    if (state.size() < 8)
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (state.data() + 8, (int) std::strlen (state.data() + 8)));
    if (xml == nullptr)
        return {};
    for (auto* child : xml->getChildIterator())
        if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == productId)
            return child->getDoubleAttribute ("value");
    return {};
}
} // namespace

TEST (Vst3OwnChanges, ArmingResetsTheTrimsInTheHostWithin150msAndInAStateSavedAtOnce)
{
    WatchingHost host;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), host.handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, blockSize));

    // Three rounds: a slow timer could happen to tick just after one arming, hardly after each.
    for (int round = 0; round < 3; ++round)
    {
        host.block (*plugin, { { armRecord, 0.0 }, { trimStart, 0.3 }, { trimEnd, 0.6 } });
        for (int b = 0; b < 3; ++b)
            host.block (*plugin);
        host.forget();

        host.block (*plugin, { { armRecord, 1.0 } });
        const auto saved = plugin->componentState();
        EXPECT_EQ (savedValue (saved, "timelinetrimRecordingStart"), 0.0) << "round " << round;
        EXPECT_EQ (savedValue (saved, "timelinetrimRecordingEnd"), 1.0) << "round " << round;
        EXPECT_EQ (savedValue (saved, "timelinearmRecord"), 1.0) << "round " << round;

        int blocks = 1;
        while (! (host.latest (trimStart) == 0.0 && host.latest (trimEnd) == 1.0) && blocks < blocksIn150ms)
        {
            host.block (*plugin);
            ++blocks;
        }
        EXPECT_EQ (host.latest (trimStart), 0.0) << "round " << round << ": not heard within " << blocks << " blocks";
        EXPECT_EQ (host.latest (trimEnd), 1.0) << "round " << round;
    }
}
