// A host loading a state (its own preset, or a session) the way a DAW does: its plug-in lock held across
// IComponent::setState and IEditController::setComponentState. Its restartComponent takes that lock too, as
// a DAW's does to refresh its copy of the values, so a plug-in that calls it from inside either call hangs
// the host's thread. The plug-in must tell the host of the new values after the calls have returned: from
// the host's run loop, with the editor open. With none open nothing runs the plug-in's message loop on the
// host's thread, and the plug-in tells the host nothing, not even inside the host's later calls.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Steinberg::Vst::ParamID;

class LoadingHost
{
public:
    explicit LoadingHost (std::vector<ParamID> watchedIds) : watched (std::move (watchedIds))
    {
        handler.onRestart = [this] (Steinberg::int32 flags) { restart (flags); };
    }

    void load (minimal_vst3::Plugin& plugin, const std::vector<char>& state)
    {
        const std::lock_guard<std::timed_mutex> hostLock (lock);
        {
            const std::lock_guard<std::mutex> lockArrivals (arrivalsMutex);
            valuesAtArrival.reset();
        }
        loadingThread = std::this_thread::get_id();
        minimal_vst3::MemoryStream forComponent (state), forController (state);
        plugin.component().setState (&forComponent);
        plugin.controller().setComponentState (&forController);
        loadingThread = std::thread::id();
    }

    // The values the host read when it heard of the change, or none within the time. Meanwhile the host
    // goes on calling the plug-in from its own thread, as a DAW's interface does while it refreshes, and
    // runs its run loop if the editor is open.
    std::optional<std::vector<double>> awaitValuesChanged (std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lockArrivals (arrivalsMutex);
                if (arrived.wait_for (lockArrivals, 10ms, [this] { return valuesAtArrival.has_value(); }))
                    return valuesAtArrival;
            }
            if (std::chrono::steady_clock::now() > end)
                return {};
            if (plugin != nullptr)
                plugin->controller().getParamNormalized (watched.front());
            if (editor != nullptr)
                editor->pump (10);
        }
    }

    minimal_vst3::ComponentHandler handler;
    minimal_vst3::Plugin* plugin = nullptr;
    minimal_vst3::EditorFrame* editor = nullptr;
    std::atomic<int> callsDuringLoad { 0 };
    std::atomic<bool> lockNeverCame { false };

private:
    void restart (Steinberg::int32 flags)
    {
        if (loadingThread.load() == std::this_thread::get_id())
        {
            // A DAW's thread would wait here for the lock it holds itself, for ever.
            ++callsDuringLoad;
            return;
        }
        std::unique_lock<std::timed_mutex> hostLock (lock, std::defer_lock);
        if (! hostLock.try_lock_for (10s))
        {
            lockNeverCame = true;
            return;
        }
        if ((flags & Steinberg::Vst::kParamValuesChanged) == 0 || plugin == nullptr)
            return;
        std::vector<double> values;
        for (auto id : watched)
            values.push_back (plugin->controller().getParamNormalized (id));
        const std::lock_guard<std::mutex> lockArrivals (arrivalsMutex);
        valuesAtArrival = values;
        arrived.notify_all();
    }

    const std::vector<ParamID> watched;
    std::timed_mutex lock;
    std::atomic<std::thread::id> loadingThread {};
    std::mutex arrivalsMutex;
    std::condition_variable arrived;
    std::optional<std::vector<double>> valuesAtArrival;
};

ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

// Loads the instance's own state twice, the host's values changed before each load; the host hears of
// the loaded values (if `hears`) only once the load has returned, and never inside a call of its own.
void loadTwice (LoadingHost& host, minimal_vst3::Plugin& plugin, const std::vector<ParamID>& ids, bool hears)
{
    auto& controller = plugin.controller();

    const auto saved = plugin.componentState();
    std::vector<double> savedValues;
    for (auto id : ids)
    {
        savedValues.push_back (controller.getParamNormalized (id));
        ASSERT_EQ (controller.setParamNormalized (id, savedValues.back() < 0.5 ? 0.9 : 0.1), Steinberg::kResultOk) << id;
    }
    ASSERT_NE (plugin.componentState(), saved);

    // Twice: a host loads presets one after another.
    host.plugin = &plugin;
    for (int load = 0; load < 2; ++load)
    {
        host.load (plugin, saved);
        EXPECT_EQ (host.callsDuringLoad.exchange (0), 0) << "restartComponent was entered from inside the host's load " << load;
        const auto heard = host.awaitValuesChanged (hears ? 5s : 1s);
        if (hears)
        {
            ASSERT_TRUE (heard.has_value()) << "the host never heard of the loaded values (load " << load << ")";
            for (std::size_t i = 0; i < ids.size(); ++i)
                EXPECT_NEAR ((*heard)[i], savedValues[i], 1.0e-6) << ids[i];
        }
        else
        {
            EXPECT_FALSE (heard.has_value()) << "the plug-in told the host inside one of its calls (load " << load << ")";
        }
        // Whether or not it was told, the host reads the loaded values.
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_NEAR (controller.getParamNormalized (ids[i]), savedValues[i], 1.0e-6) << ids[i];
        for (auto id : ids)
            controller.setParamNormalized (id, 0.5);
    }
    EXPECT_FALSE (host.lockNeverCame.load());
    EXPECT_EQ (host.handler.callsInsideHostCalls(), "");
    host.plugin = nullptr;
}
} // namespace

TEST (Vst3StateLoad, WithNoEditorOpenTheHostIsToldNothingInsideItsLoadOrItsLaterCalls)
{
    const std::vector<ParamID> ids { idOf ("generalinputGain"), idOf ("delaytimeLeft0"), idOf ("reverblength") };
    LoadingHost host (ids);
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), host.handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));
    loadTwice (host, *plugin, ids, false);
}

TEST (Vst3StateLoadWindow, HostHearsOfTheLoadedValuesFromItsRunLoopAfterTheLoadHasReturned)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    const std::vector<ParamID> ids { idOf ("generalinputGain"), idOf ("delaytimeLeft0"), idOf ("reverblength") };
    LoadingHost host (ids);
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), host.handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));
    minimal_vst3::EditorFrame editor;
    ASSERT_TRUE (editor.open (plugin->controller())) << "the editor does not open";
    XSetErrorHandler (ignoreXErrors);
    editor.pump (300);
    host.editor = &editor;
    loadTwice (host, *plugin, ids, true);
    host.editor = nullptr;
    editor.close();
    XSetErrorHandler (ignoreXErrors);
}
