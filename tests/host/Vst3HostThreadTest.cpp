// The host hears from the plug-in only on its own thread, the one it calls the plug-in from, and never
// inside one of its own calls: a state it loads, and the changes the plug-in makes by itself on its own
// threads. With no editor open, nothing runs the plug-in's message loop on the host's thread, so what
// the plug-in holds for the host waits (Vst3HostThreadWindow and Vst3HostCallsWindow have it arrive
// from the host's run loop); the changes the plug-in makes itself also come in the blocks' output
// parameter changes. The values the host reads are the plug-in's.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Steinberg::Vst::ParamID;

ParamID hostIdOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

// A host with its own copy of the values it watches, kept up to date the ways a DAW's is: performEdit,
// a re-read on restartComponent, and (when it reads them) the output parameter changes of each block.
class WatchingHost
{
public:
    WatchingHost (std::vector<ParamID> watchedIds, bool readsOutputChanges)
        : watched (std::move (watchedIds)), readsOutputs (readsOutputChanges)
    {
        handler.onEdit = [this] (ParamID id, double value)
        {
            const std::lock_guard<std::mutex> lock (valuesMutex);
            values[id] = value;
        };
        handler.onRestart = [this] (Steinberg::int32 flags)
        {
            if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
                readAll();
        };
    }

    void attach (minimal_vst3::Plugin& p)
    {
        plugin = &p;
        readAll();
    }

    // The plug-in's audio at a sound card's pace, on a thread of the host's own.
    void startAudio()
    {
        playing = true;
        audio = std::thread ([this]
        {
            std::vector<float> left (512), right (512);
            float* channels[] { left.data(), right.data() };
            auto next = std::chrono::steady_clock::now();
            while (playing)
            {
                {
                    const std::lock_guard<std::mutex> lock (outputsMutex);
                    plugin->process (channels, 512, readsOutputs ? &outputs : nullptr);
                    for (const auto& change : outputs.take())
                        pendingOutputs.push_back (change);
                }
                next += 10667us;
                std::this_thread::sleep_until (next);
            }
        });
    }

    void stopAudio()
    {
        playing = false;
        if (audio.joinable())
            audio.join();
    }

    ~WatchingHost() { stopAudio(); }

    // An edit of the host's own, as its automation or generic editor makes.
    void set (ParamID id, double value)
    {
        {
            const std::lock_guard<std::mutex> lock (valuesMutex);
            values[id] = value;
        }
        plugin->controller().setParamNormalized (id, value);
    }

    // One round of the host's interface on its own thread: it hands the plug-in's output changes to the
    // edit controller, as a DAW does, and reads a value.
    void turn()
    {
        std::vector<std::pair<ParamID, double>> changes;
        {
            const std::lock_guard<std::mutex> lock (outputsMutex);
            changes.swap (pendingOutputs);
        }
        for (const auto& [id, value] : changes)
        {
            {
                const std::lock_guard<std::mutex> lock (valuesMutex);
                values[id] = value;
            }
            plugin->controller().setParamNormalized (id, value);
        }
        plugin->controller().getParamNormalized (watched.front());
    }

    // Turns until the host's values are these, or the limit; how many turns it took.
    int turnUntil (const std::map<ParamID, double>& expected, int maxTurns)
    {
        for (int turns = 0; turns < maxTurns; ++turns)
        {
            if (holds (expected))
                return turns;
            turn();
            std::this_thread::sleep_for (20ms);
        }
        return holds (expected) ? maxTurns : -1;
    }

    double valueOf (ParamID id)
    {
        const std::lock_guard<std::mutex> lock (valuesMutex);
        return values.count (id) != 0 ? values[id] : -1.0;
    }

    std::string callsOffTheHostsThread() const
    {
        std::ostringstream off;
        for (const auto& call : handler.calls())
            if (call.thread != hostThread)
                off << call.method << " ";
        return off.str();
    }

    minimal_vst3::ComponentHandler handler;
    const std::thread::id hostThread = std::this_thread::get_id();

private:
    void readAll()
    {
        if (plugin == nullptr)
            return;
        for (auto id : watched)
        {
            const auto value = plugin->controller().getParamNormalized (id);
            const std::lock_guard<std::mutex> lock (valuesMutex);
            values[id] = value;
        }
    }

    bool holds (const std::map<ParamID, double>& expected)
    {
        const std::lock_guard<std::mutex> lock (valuesMutex);
        for (const auto& [id, value] : expected)
            if (values.count (id) == 0 || std::abs (values[id] - value) > 1.0e-6)
                return false;
        return true;
    }

    const std::vector<ParamID> watched;
    const bool readsOutputs;
    minimal_vst3::Plugin* plugin = nullptr;
    std::mutex valuesMutex;
    std::map<ParamID, double> values;
    std::atomic<bool> playing { false };
    std::thread audio;
    std::mutex outputsMutex;
    minimal_vst3::ParameterChanges outputs;
    std::vector<std::pair<ParamID, double>> pendingOutputs;
};

std::unique_ptr<minimal_vst3::Plugin> loadInto (WatchingHost& host)
{
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), host.handler);
    if (plugin != nullptr && plugin->start (48000.0, 512))
        host.attach (*plugin);
    return plugin;
}

// Long enough for anything the plug-in's own message thread would send by itself to have come.
constexpr int turnsToSettle = 25;
} // namespace

// A DAW loading a state or a preset of its own: IComponent::setState, then IEditController::setComponentState.
TEST (Vst3HostThread, ALoadedStateReachesTheHostOnItsOwnThread)
{
    const std::vector<ParamID> ids { hostIdOf ("generalinputGain"), hostIdOf ("delaytimeLeft0"), hostIdOf ("reverblength") };
    WatchingHost host (ids, true);
    auto plugin = loadInto (host);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    auto& controller = plugin->controller();

    const auto saved = plugin->componentState();
    std::map<ParamID, double> savedValues;
    for (auto id : ids)
        savedValues[id] = controller.getParamNormalized (id);

    for (const bool playing : { false, true })
    {
        if (playing)
            host.startAudio();
        for (auto id : ids)
            host.set (id, savedValues[id] < 0.5 ? 0.9 : 0.1);
        minimal_vst3::MemoryStream forComponent (saved), forController (saved);
        plugin->component().setState (&forComponent);
        controller.setComponentState (&forController);

        // The host's calls go on; the values it reads are the loaded ones.
        for (int turn = 0; turn < turnsToSettle; ++turn, std::this_thread::sleep_for (20ms))
            host.turn();
        for (auto id : ids)
            EXPECT_NEAR (controller.getParamNormalized (id), savedValues[id], 1.0e-6) << "playing " << playing << ", parameter " << id;
        host.stopAudio();
    }
    EXPECT_EQ (host.callsOffTheHostsThread(), "");
    EXPECT_EQ (host.handler.callsInsideHostCalls(), "");
}

// The plug-in resets its recording's trims by itself, on a thread of its own, when a recording is armed;
// a host that reads the blocks' output parameter changes hears of it there. One that does not hears of it
// only from its run loop, which serves the plug-in while an editor is open (Vst3HostCallsWindow): here
// it is told nothing at all, and in no case off its thread or inside one of its calls.
TEST (Vst3HostThread, ChangesThePluginMakesOnItsOwnThreadReachTheHostOnItsOwnThread)
{
    const auto trimStart = hostIdOf ("timelinetrimRecordingStart"), trimEnd = hostIdOf ("timelinetrimRecordingEnd");
    const auto arm = hostIdOf ("timelinearmRecord");
    for (const bool readsOutputs : { false, true })
    {
        WatchingHost host ({ trimStart, trimEnd, arm }, readsOutputs);
        auto plugin = loadInto (host);
        ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
        auto& controller = plugin->controller();
        host.startAudio();

        host.set (trimStart, 0.3);
        host.set (trimEnd, 0.7);
        for (int turn = 0; turn < 5; ++turn, std::this_thread::sleep_for (20ms))
            host.turn();
        host.set (arm, 1.0);

        const auto turns = host.turnUntil ({ { trimStart, 0.0 }, { trimEnd, 1.0 } }, readsOutputs ? 200 : 50);
        if (readsOutputs)
            EXPECT_GE (turns, 0) << "the host never heard of the reset trims";
        for (int turn = 0; turn < turnsToSettle; ++turn, std::this_thread::sleep_for (20ms))
            host.turn();
        host.stopAudio();

        if (readsOutputs)
        {
            EXPECT_NEAR (host.valueOf (trimStart), controller.getParamNormalized (trimStart), 1.0e-6);
            EXPECT_NEAR (host.valueOf (trimEnd), controller.getParamNormalized (trimEnd), 1.0e-6);
        }
        EXPECT_EQ (host.callsOffTheHostsThread(), "") << "reads output changes: " << readsOutputs;
        EXPECT_EQ (host.handler.callsInsideHostCalls(), "") << "reads output changes: " << readsOutputs;
    }
}
