// With the plug-in's editor open, the host's thread runs the plug-in's message loop through the host's
// run loop (IRunLoop), as a Linux DAW's does: what the plug-in holds for the host reaches it from there,
// never from inside one of the host's calls. After each thing that changes the values (a state the
// host loads, a recording armed, a value the host writes) the host's own copy, kept as Ardour 7 keeps
// its controls, the edit controller's values and the processor's are the same, and the plug-in told
// the host of the values a state changed by edits before the restart.
#include "host/HostCopy.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vst3_host_calls_window_test
{
namespace
{
using namespace host_copy;

int quietXErrors (Display*, XErrorEvent*) { return 0; }

// Runs the host's loop until the condition holds or the time is up.
bool pumpUntil (minimal_vst3::EditorFrame& editor, const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        if (condition())
            return true;
        editor.pump (20);
    }
    return condition();
}

std::string valuesDiffer (ArdourLikeHost& host)
{
    return differences ({ { "host's copy", host.handler.hostCopy() },
                          { "edit controller", readValues (host.plugin->controller()) },
                          { "processor", processorValues (*host.plugin) } });
}

// The edits and the restart that followed the given call count: every edit's gesture closed before
// the restart.
bool editsCameBeforeTheRestart (const minimal_vst3::ComponentHandler& handler, std::size_t from, int& edits)
{
    const auto calls = handler.calls();
    bool restarted = false;
    edits = 0;
    for (auto i = from; i < calls.size(); ++i)
    {
        if (calls[i].method == "restartComponent")
            restarted = true;
        else if (calls[i].method == "performEdit")
        {
            ++edits;
            if (restarted)
                return false;
        }
    }
    return restarted;
}
} // namespace

TEST (Vst3HostCallsWindow, WithTheEditorOpenTheHostsCopyIsThePluginsAfterEveryChangeAndHearsNothingInsideItsCalls)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    const auto other = otherState ({ { "generalmix", 0.2 }, { "delaytimeLeft0", 0.8 }, { "reverblength", 0.3 } });
    ASSERT_FALSE (other.empty());

    const host_test::WelcomePresetInstalled welcome;
    ArdourLikeHost host;
    ASSERT_TRUE (host.make()) << minimal_vst3::Plugin::error();
    const auto original = host.plugin->componentState();

    minimal_vst3::EditorFrame editor;
    ASSERT_TRUE (editor.open (host.plugin->controller())) << "the editor does not open";
    XSetErrorHandler (quietXErrors);
    host.startAudio (true);
    editor.pump (1500);

    {
        SCOPED_TRACE ("a fresh instance with its editor open");
        EXPECT_EQ (editsHeard (host.handler), 0) << "a new instance wrote automation or undo into the host";
        EXPECT_EQ (valuesDiffer (host), "");
    }

    // The host loads a state, and loads the instance's own back: its lock held across both halves.
    for (const auto* state : { &other, &original })
    {
        SCOPED_TRACE (state == &other ? "a state the host loads" : "the instance's state loaded back");
        const auto before = host.handler.calls().size();
        host.loadState (*state);
        int edits = 0;
        EXPECT_TRUE (pumpUntil (editor, [&] { return editsCameBeforeTheRestart (host.handler, before, edits); }, 3000))
            << "no restart after the edits, or an edit after it";
        EXPECT_GT (edits, 0);
        editor.pump (200);
        EXPECT_EQ (valuesDiffer (host), "");
    }

    // A recording armed: the plug-in resets its trims on a thread of its own (one that must not post a
    // message), and the host hears of it from its run loop, with no call of its own to bring it along.
    // Then again with a state saved at once, which takes the reset in while it is still on its way.
    const auto trimStart = idOf ("timelinetrimRecordingStart"), trimEnd = idOf ("timelinetrimRecordingEnd");
    for (const bool savedAtOnce : { false, true })
    {
        SCOPED_TRACE (savedAtOnce ? "a recording armed and a state saved at once" : "a recording armed");
        host.write (idOf ("timelinearmRecord"), 0.0);
        host.write (trimStart, 0.3);
        host.write (trimEnd, 0.6);
        editor.pump (200);
        host.write (idOf ("timelinearmRecord"), 1.0);
        if (savedAtOnce)
        {
            editor.pump (30);
            host.plugin->componentState();
        }
        EXPECT_TRUE (pumpUntil (editor, [&] { const auto copy = host.handler.hostCopy(); return copy.at (trimStart) == 0.0 && copy.at (trimEnd) == 1.0; }, 3000))
            << "the host never heard of the reset trims";
        editor.pump (300);
        EXPECT_EQ (valuesDiffer (host), "");
    }

    {
        // No block between the load and the loop's turns: the processor, its transport rolling, takes
        // the host's values only from a block, so a change the load left held would go with the
        // loaded value, over the host's.
        SCOPED_TRACE ("values the host writes right after a state load, the loop turning before the next block");
        host.stopAudio();
        host.loadState (other);
        const std::vector<std::pair<ParamID, double>> writes { { idOf ("generalmix"), 0.1 },
                                                               { idOf ("delaytimeLeft0"), 0.9 },
                                                               { idOf ("reverblength"), 0.05 } };
        for (const auto& [id, value] : writes)
            host.write (id, value);
        for (const int pumped : { 0, 500 })
        {
            editor.pump (pumped);
            const auto copy = host.handler.hostCopy();
            for (const auto& [id, value] : writes)
            {
                EXPECT_EQ (host.plugin->controller().getParamNormalized (id), value) << "after " << pumped << " ms, parameter " << id;
                EXPECT_EQ (copy.at (id), value) << "after " << pumped << " ms, the host's copy of parameter " << id;
            }
        }
        host.startAudio (true);
        editor.pump (300);
        EXPECT_EQ (valuesDiffer (host), "");
    }

    host.stopAudio();
    editor.close();
    XSetErrorHandler (quietXErrors);
    EXPECT_EQ (host.handler.callsInsideHostCalls(), "");
    EXPECT_EQ (callsOffThread (host.handler, host.hostThread), "");
}
} // namespace vst3_host_calls_window_test
