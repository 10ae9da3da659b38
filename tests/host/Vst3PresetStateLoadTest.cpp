// A host's preset load through the VST3 while a -12 dBFS sine plays: IComponent::setState, then the edit
// controller's setComponentState, on the host's thread while its audio thread goes on processing blocks.
// The states are each shipped preset as the plug-in saves it: the preset file the plug-in installs,
// restored in another instance, whose getState the host keeps. Every preset after every other one: the
// sound changes through one dip deeper than the preset before went on its own, with no sample step larger
// than twice the steady signal's.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"
#include "host/SineAudioThread.h"
#include "support/LoadSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vst3_preset_state_load_test
{
namespace
{
using namespace std::chrono_literals;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::size_t blocksOf (double seconds) { return (std::size_t) std::ceil (seconds * rate / blockSize); }

// The load as a host makes it, on its own thread.
void loadState (minimal_vst3::Plugin& plugin, const std::vector<char>& state)
{
    minimal_vst3::MemoryStream forComponent (state), forController (state);
    plugin.component().setState (&forComponent);
    plugin.controller().setComponentState (&forController);
}

struct ShippedState
{
    juce::String name;
    std::vector<char> state;
};

// Each shipped preset's file, restored in an instance of its own and saved back as the host keeps it.
std::vector<ShippedState> shippedStates (minimal_vst3::ComponentHandler& handler)
{
    std::vector<ShippedState> states;
    for (const auto& file : host_test::shippedPresetFolder().findChildFiles (juce::File::findFiles, false, "*.kv*"))
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.isEmpty())
            continue;
        auto maker = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
        if (maker == nullptr)
            return {};
        loadState (*maker, std::vector<char> ((const char*) data.getData(), (const char*) data.getData() + data.getSize()));
        states.push_back ({ file.getFileNameWithoutExtension(), maker->componentState() });
    }
    std::sort (states.begin(), states.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
    return states;
}
} // namespace

TEST (Vst3PresetStateLoad, EveryShippedPresetAsTheHostsStateLoadsAfterEveryOtherWithOneDipAndNoStep)
{
    const host_test::WelcomePresetInstalled welcome;

    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    const auto states = shippedStates (handler);
    ASSERT_EQ (states.size(), 7u);
    for (const auto& s : states)
        ASSERT_GT (s.state.size(), 0u) << s.name;

    struct Pair
    {
        const ShippedState& from;
        const ShippedState& to;
    };
    std::vector<Pair> pairs;
    for (const auto& from : states)
        for (const auto& to : states)
            if (&from != &to)
                pairs.push_back ({ from, to });
    ASSERT_EQ (pairs.size(), 42u);

    ASSERT_TRUE (plugin->start (rate, blockSize));
    constexpr double settleSeconds = 1.5, afterSeconds = 1.5, loadWindowSeconds = 0.6, dipMarginDecibels = 6.0;
    constexpr double silentDecibels = -50.0;
    constexpr std::size_t dipWindow = 480;
    // While the host loads, a block every 2 ms, five times real time: blocks run in the middle of the
    // host's calls (which take a few milliseconds), as they do in a host whose machine is busy.
    constexpr int loadPaceMicroseconds = 2000;
    // Room for each load and its wait, however long the host's calls take.
    host_test::SineAudioThread audio (*plugin, blockSize, blocksOf (1.0) + pairs.size() * 2 * blocksOf (settleSeconds + afterSeconds + 2.0));
    audio.playAndWait (blocksOf (1.0));

    // The host's load, while the audio thread plays in real time; then the audio thread plays on until
    // the load's window and `seconds` more have been played. Returns where the load started and ended.
    const auto hostLoads = [&] (const std::vector<char>& state, double seconds)
    {
        audio.paceMicroseconds = loadPaceMicroseconds;
        audio.allow (blocksOf (loadWindowSeconds));
        // The host's calls begin between two blocks; the blocks after run beside them.
        audio.waitForBlockEnd();
        const auto start = audio.samplesPlayed();
        loadState (*plugin, state);
        const auto end = audio.samplesPlayed();
        audio.waitForAllowed();
        audio.paceMicroseconds = 0;
        const auto played = audio.samplesPlayed();
        const auto until = end + (std::size_t) ((loadWindowSeconds + seconds) * rate);
        if (until > played)
            audio.playAndWait ((until - played + blockSize - 1) / blockSize);
        return std::make_pair (start, end);
    };

    for (const auto& pair : pairs)
    {
        SCOPED_TRACE (pair.from.name + " -> " + pair.to.name);
        hostLoads (pair.from.state, settleSeconds);
        const auto [loadAt, returnedAt] = hostLoads (pair.to.state, afterSeconds);
        ASSERT_FALSE (audio.full()) << "the host's calls took too long";
        const auto& output = audio.output;
        const auto end = audio.samplesPlayed();

        const auto second = (std::size_t) rate;
        const auto loadEnd = returnedAt + (std::size_t) (loadWindowSeconds * rate);
        const auto steadyBefore = test_support::largestStep (output, loadAt - second / 2, loadAt);
        const auto steadyAfter = test_support::largestStep (output, loadEnd, end);
        const auto duringLoad = test_support::largestStep (output, loadAt, loadEnd);
        EXPECT_LE (duringLoad, 2.0f * std::max (steadyBefore, steadyAfter))
            << "steady " << steadyBefore << " before, " << steadyAfter << " after; at "
            << (double) (test_support::largestStepAt (output, loadAt, loadEnd) - loadAt) / 48.0 << " ms";

        // From the load to the end of the fade in (0.12 s after the host's calls returned, the chain
        // waiting silent until then) and a little after: later, the new preset's own echoes may cancel
        // the sine for a moment, as they do on any sine. Over 10 ms: the fade is silent only for a
        // moment at its bottom, where the welcome preset's dry signal comes in (30 ms hold it at -28
        // to -38 dB, 10 ms at -53 dB or lower). A dip counts where it goes 6 dB lower than the preset
        // before the load went on its own in the second before it, or down to -50 dB, the chain
        // silent: Tape Wander's tape makes the sine beat against its echoes, its level swinging from
        // -10 dB to as low as -56 dB over 10 ms, with calm stretches between. Its swing goes on for
        // the first moments of the fade out, which cannot reach its bottom before 0.12 s: a dip whose
        // lowest level comes in the first 0.1 s is the preset's own.
        const auto levelsBefore = test_support::windowLevels (output, loadAt - second / 2, loadAt);
        const auto ownLowest = test_support::lowestLevelDecibels (
            test_support::windowLevels (output, loadAt - second, loadAt, dipWindow));
        const auto dips = test_support::countDips (
            test_support::windowLevels (output, loadAt, returnedAt + (std::size_t) (0.2 * rate), dipWindow),
            std::max (ownLowest - dipMarginDecibels, silentDecibels), (std::size_t) (0.1 * rate) / dipWindow);
        const auto steadyLevel = test_support::toDecibels (levelsBefore.back());
        EXPECT_EQ (dips.count, 1) << "lowest " << dips.lowestDecibels << " dB, " << steadyLevel << " dB before the load, "
                                  << ownLowest << " dB at its lowest";
        if (std::getenv ("KV_TRACE_LOADS") != nullptr)
        {
            std::printf ("  levels (dB) in the half second before the load:");
            for (auto level : levelsBefore)
                std::printf (" %.0f", test_support::toDecibels (level));
            std::printf ("\n");
            std::printf ("  levels (dB) from the load:");
            for (auto level : test_support::windowLevels (output, loadAt, loadEnd))
                std::printf (" %.0f", test_support::toDecibels (level));
            std::printf ("\n");
        }
        std::printf ("%-26s -> %-26s step %.3f (steady %.3f, %.3f), dips %d, lowest %.1f dB, %.1f dB before (%.1f at its lowest), host's calls %.1f ms of audio\n",
                     pair.from.name.toRawUTF8(), pair.to.name.toRawUTF8(), duringLoad, steadyBefore, steadyAfter,
                     dips.count, dips.lowestDecibels, steadyLevel, ownLowest, (double) (returnedAt - loadAt) / 48.0);
    }
    plugin->stop();
}
} // namespace vst3_preset_state_load_test
