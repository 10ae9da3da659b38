// The plug-in's editor open in a window of the test host, whose thread serves the plug-in's descriptors and
// timers through the host's run loop (IRunLoop), as a Linux DAW's does. A state loaded while it is open, one
// loaded before it opened, and a preset the plug-in's own preset bar loads reach the host on its own thread
// only; so do the run loop's and the frame's calls. Afterwards the host's values are the plug-in's.
#include "host/HostedEditor.h"
#include "host/MinimalVst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::Vst::ParamID;

// Turns a parameter's product id into the id the host sees, through the 64-bit value
// `hostParameterId` gives, cut down to a `ParamID`.
ParamID hostParam (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

// The frame of the editor's window and the host's run loop, in one object as DAWs often have them.
class FrameAndRunLoop : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    // Hands out this one object both as the frame and as the run loop, so a plug-in that asks its
    // frame for `IRunLoop` gets the same loop the test turns; an unknown id gets null and
    // `kNoInterface`.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // Every host-side call is recorded with its thread, and `callsOffThread` later lists those
        // not made on the host's thread.
        record ("queryInterface");
        if (std::memcmp (iid, Steinberg::IPlugFrame_iid, sizeof (TUID)) == 0 || std::memcmp (iid, Steinberg::FUnknown_iid, sizeof (TUID)) == 0)
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else if (std::memcmp (iid, Steinberg::Linux::IRunLoop_iid, sizeof (TUID)) == 0)
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else
            *object = nullptr;
        return *object != nullptr ? Steinberg::kResultOk : Steinberg::kNoInterface;
    }
    // The frame lives on the test's stack and outlives the view, so reference counts are not kept
    // and both calls just return 1.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Grants whatever size the plug-in asks for by handing the rect straight back to the view's
    // `onSize`; a null view or rect is refused.
    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* rect) override
    {
        record ("resizeView");
        return view != nullptr && rect != nullptr ? view->onSize (rect) : Steinberg::kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
    {
        record ("registerEventHandler");
        // Duplicates are kept, so a handler registered for two descriptors is polled on both.
        handlers.push_back ({ handler, fd });
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        record ("unregisterEventHandler");
        // Drops every entry of that handler, whatever descriptor it was registered with.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }), handlers.end());
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override
    {
        record ("registerTimer");
        // `last` starts at now, so the first `onTimer` comes one interval after registration, not
        // at once.
        timers.push_back ({ handler, std::chrono::milliseconds (ms), std::chrono::steady_clock::now() });
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        record ("unregisterTimer");
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }), timers.end());
        return Steinberg::kResultOk;
    }

    // One turn of the host's loop: the handlers of readable descriptors, then the timers due.
    void turn (std::chrono::milliseconds wait)
    {
        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });
        // Blocks up to `wait` or until a descriptor is readable; with no handlers registered,
        // `poll` on zero descriptors just sleeps for `wait`.
        poll (fds.data(), (nfds_t) fds.size(), (int) wait.count());
        // A copy, so a handler that registers or unregisters inside `onFDIsSet` does not change
        // the list being walked; `fds` and `ready` have the same order.
        const auto ready = handlers;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                ready[i].first->onFDIsSet (ready[i].second);
        const auto now = std::chrono::steady_clock::now();
        for (auto& t : timers)
            if (now - t.last >= t.interval)
            {
                // Set to now rather than advanced by one interval, so ticks missed during a long
                // turn are not made up: a 16 ms timer checked 40 ms late fires once.
                t.last = now;
                t.handler->onTimer();
            }
    }

    std::string callsOffThread (std::thread::id hostThread) const
    {
        // The lock is needed because `record` may run on any thread the plug-in calls from.
        const std::lock_guard<std::mutex> lock (callsMutex);
        std::ostringstream off;
        for (const auto& [method, thread] : calls)
            if (thread != hostThread)
                off << method << " ";
        return off.str();
    }

private:
    void record (const char* method)
    {
        const std::lock_guard<std::mutex> lock (callsMutex);
        calls.emplace_back (method, std::this_thread::get_id());
    }

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point last;
    };

    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
    mutable std::mutex callsMutex;
    std::vector<std::pair<std::string, std::thread::id>> calls;
};

// An X window of the host's, the parent the editor is embedded in.
struct HostWindow
{
    HostWindow()
    {
        // Opens the display named by `DISPLAY`; a null result leaves `window` at 0 and the test
        // stops at its first assertion.
        display = XOpenDisplay (nullptr);
        if (display != nullptr)
        {
            // Left where it is put, so that the editor's controls lie at known places on the screen.
            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            window = XCreateWindow (display, DefaultRootWindow (display), origin.x, origin.y, 1300, 800, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
            // `XSync` waits until the server has created and mapped the window, so it exists
            // before the editor is attached to its id.
            XMapWindow (display, window);
            XSync (display, False);
        }
    }
    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }
    // Shared with the screen-coordinate helpers, which turn editor landmarks into screen points
    // relative to this corner.
    static constexpr juce::Point<int> origin { 40, 40 };
    Display* display = nullptr;
    Window window = 0;
};
} // namespace

TEST (Vst3HostThreadWindow, StatesAndPresetsLoadedWithAndWithoutTheEditorReachTheHostOnItsOwnThread)
{
    HostWindow hostWindow;
    ASSERT_NE (hostWindow.display, nullptr) << "no display";
    host_test::RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";
    host_test::markTutorialSeen();

    // Not const: it is switched to every parameter further down, and `readAll` reads it by
    // reference at each call.
    std::vector<ParamID> ids { hostParam ("generalinputGain"), hostParam ("delaytimeLeft0"), hostParam ("reverblength") };
    // Keeps the three parameters the saved state is checked on, after `ids` grows.
    const auto stateIds = ids;
    // Guards `hostValues`, which `onEdit`, `onRestart` and the test's own checks all touch.
    std::mutex valuesMutex;
    std::map<ParamID, double> hostValues;
    minimal_vst3::ComponentHandler handler;
    minimal_vst3::Plugin* loaded = nullptr;
    const auto readAll = [&]
    {
        for (auto id : ids)
        {
            const auto value = loaded->controller().getParamNormalized (id);
            const std::lock_guard<std::mutex> lock (valuesMutex);
            hostValues[id] = value;
        }
    };
    handler.onRestart = [&] (Steinberg::int32 flags)
    {
        // `loaded` is still null during `load` and `start`, so a restart that comes then is
        // ignored rather than read through a null pointer.
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0 && loaded != nullptr)
            readAll();
    };
    handler.onEdit = [&] (ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (valuesMutex);
        hostValues[id] = value;
    };

    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));
    loaded = plugin.get();
    auto& controller = plugin->controller();
    readAll();
    std::vector<ParamID> everyId;
    // Collects every parameter's id; an index whose info cannot be read is skipped.
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == Steinberg::kResultOk)
            everyId.push_back (info.id);
    }

    // A snapshot of the component state before any change; every later load restores this one.
    const auto saved = plugin->componentState();
    std::map<ParamID, double> savedValues;
    for (auto id : ids)
        savedValues[id] = controller.getParamNormalized (id);
    // Puts each state parameter at the far side of its saved value, in the host's copy and in the
    // controller (saved 0.3 gives 0.9, saved 0.7 gives 0.1), then loads the saved state. The
    // host's copy can then match the saved values only if the plug-in tells it of the load.
    const auto changeAndLoad = [&]
    {
        for (auto id : stateIds)
        {
            const auto other = savedValues[id] < 0.5 ? 0.9 : 0.1;
            {
                const std::lock_guard<std::mutex> lock (valuesMutex);
                hostValues[id] = other;
            }
            controller.setParamNormalized (id, other);
        }
        // Two streams over the same bytes, because reading a stream consumes it and the component
        // and the controller each read the state from its start.
        minimal_vst3::MemoryStream forComponent (saved), forController (saved);
        plugin->component().setState (&forComponent);
        controller.setComponentState (&forController);
    };
    const auto hostHasTheSavedValues = [&]
    {
        const std::lock_guard<std::mutex> lock (valuesMutex);
        for (auto id : stateIds)
            if (std::abs (hostValues[id] - savedValues[id]) > 1.0e-6)
                return false;
        return true;
    };

    // Loaded before the editor opens: the host makes no other call until it opens the editor.
    changeAndLoad();
    // Time for the plug-in's own threads to report the load unasked; any call they made off the
    // host's thread shows up in the checks at the end.
    std::this_thread::sleep_for (300ms);

    FrameAndRunLoop frame;
    auto* view = controller.createView (Steinberg::Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    // The frame is set before `attached`, so the plug-in can find the run loop through it while
    // attaching.
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (hostWindow.window), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
    int turns = 0;
    // At most 200 turns of up to 10 ms each, stopping as soon as the host's copy holds the saved
    // values.
    for (; turns < 200 && ! hostHasTheSavedValues(); ++turns)
        frame.turn (10ms);
    EXPECT_TRUE (hostHasTheSavedValues()) << "the host never heard of the state loaded before the editor opened";

    // Loaded while the editor is open: the host's loop turns, and makes no call into the controller.
    changeAndLoad();
    for (turns = 0; turns < 200 && ! hostHasTheSavedValues(); ++turns)
        frame.turn (10ms);
    EXPECT_TRUE (hostHasTheSavedValues()) << "the host never heard of the state loaded while the editor was open";
    // Further turns, so callbacks still pending from the load have come before the preset is
    // clicked.
    for (int settle = 0; settle < 20; ++settle)
        frame.turn (10ms);

    // The preset bar's next preset, clicked: the plug-in loads it on the host's thread, which now runs
    // the plug-in's message loop, and tells the host of every value it changes.
    const auto turnFor = [&] (std::chrono::milliseconds time)
    {
        // Keeps the host's loop turning in 5 ms steps for the whole time, so the editor sees the
        // pointer moves while they happen.
        for (const auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;)
            frame.turn (5ms);
    };
    const auto everyValue = [&]
    {
        std::map<ParamID, double> values;
        for (auto id : everyId)
            values[id] = controller.getParamNormalized (id);
        return values;
    };
    // From here `readAll`, and thus every restart, re-reads every parameter, since a preset may
    // change any of them.
    ids = everyId;
    readAll();
    const auto beforePreset = everyValue();
    const auto bar = host_test::centreOnScreen (HostWindow::origin, host_test::landmarks::presetBar);
    const auto next = host_test::centreOnScreen (HostWindow::origin, host_test::landmarks::nextPresetButton);
    // The pointer rests over the preset bar, then over the next-preset button, with the loop
    // turning between moves, before the press.
    pointer.moveTo (bar.x, bar.y);
    turnFor (500ms);
    pointer.moveTo (next.x, next.y);
    turnFor (300ms);
    pointer.pressLeft();
    turnFor (60ms);
    pointer.releaseLeft();
    const auto hostHasThePluginsValues = [&]
    {
        const auto plugins = everyValue();
        const std::lock_guard<std::mutex> lock (valuesMutex);
        for (const auto& [id, value] : plugins)
            if (std::abs (hostValues[id] - value) > 1.0e-6)
                return false;
        return true;
    };
    // Waits until the controller's values have changed from before the click and the host's copy
    // matches them all, up to 200 turns.
    for (turns = 0; turns < 200 && (everyValue() == beforePreset || ! hostHasThePluginsValues()); ++turns)
        frame.turn (10ms);
    EXPECT_NE (everyValue(), beforePreset) << "the next preset was not loaded";
    EXPECT_TRUE (hostHasThePluginsValues()) << "the host did not hear of every value the preset changed";
    {
        // The host's own copy too, kept only from the edits inside gestures (as Ardour 7 keeps its controls).
        const auto copy = handler.hostCopy();
        int differing = 0;
        for (const auto& [id, value] : everyValue())
            differing += copy.count (id) == 0 || copy.at (id) != value ? 1 : 0;
        EXPECT_EQ (differing, 0) << "parameters of the host's own copy differ from the plug-in's";
    }
    pointer.moveTo (0, 0);

    // Torn down in a host's order: removed, frame cleared, then the view released.
    view->removed();
    view->setFrame (nullptr);
    view->release();

    // The thread the test runs on; the frame's turns and the host's calls are all made from it.
    const auto hostThread = std::this_thread::get_id();
    std::ostringstream off;
    for (const auto& call : handler.calls())
        if (call.thread != hostThread)
            off << call.method << " ";
    EXPECT_EQ (off.str(), "");
    EXPECT_EQ (frame.callsOffThread (hostThread), "");
    EXPECT_EQ (handler.callsInsideHostCalls(), "");
}
