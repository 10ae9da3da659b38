// A host forks without exec while a plug-in window is open, its run loop serving the plug-in's
// descriptors (Ardour's is GLib's). The child's copy of that run loop is the parent's host code in a
// copied process: a child that makes an instance of its own must forget the parent's registrations
// without calling it.
#include "support/ChildWait.h"
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
// How the child ends; anything but `forkRunLoopUntouched` names what went wrong.
enum ForkRunLoopOutcome
{
    forkRunLoopUntouched = 0,
    forkRunLoopNotMade = 10,
    forkRunLoopNotPlayed,
    forkRunLoopCalled
};

// In the child: makes an instance through the factory, plays it, and counts the calls its own process
// made into the run loop.
int runChildBesideTheParentsWindow (const minimal_vst3::EditorFrame& editor)
{
    minimal_vst3::ComponentHandler handler;
    auto own = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    if (own == nullptr || ! own->start (48000.0, 512))
        return forkRunLoopNotMade;
    std::vector<float> left (512, 0.1f), right (512, 0.1f);
    float* channels[] { left.data(), right.data() };
    for (int b = 0; b < 20; ++b)
        if (! own->process (channels, 512) || ! std::isfinite (left[0]))
            return forkRunLoopNotPlayed;
    for (const auto& call : editor.runLoopCalls())
        if (call.process == (int) getpid())
            return forkRunLoopCalled;
    return forkRunLoopUntouched;
}

} // namespace

TEST (Vst3ForkRunLoopWindow, AChildMakingAnInstanceNeverCallsTheParentsRunLoop)
{
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));

    minimal_vst3::EditorFrame editor;
    ASSERT_TRUE (editor.open (plugin->controller())) << "no display or no editor";
    editor.pump (300);
    // The plug-in's descriptors are with the host's run loop, registered from this process.
    const auto parent = (int) getpid();
    ASSERT_FALSE (editor.runLoopCalls().empty());
    for (const auto& call : editor.runLoopCalls())
        ASSERT_EQ (call.process, parent) << call.method;

    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        _exit (runChildBesideTheParentsWindow (editor));

    const auto status = test_support::waitForChild (child, std::chrono::seconds (60));
    ASSERT_NE (status, -1) << "the child hung";
    ASSERT_FALSE (WIFSIGNALED (status)) << "the child died of signal " << WTERMSIG (status);
    ASSERT_TRUE (WIFEXITED (status));
    const char* outcomes[] { "the child's instance was not made or started", "the child's instance did not play",
                             "the child called the parent's run loop" };
    const auto outcome = WEXITSTATUS (status);
    EXPECT_EQ (outcome, forkRunLoopUntouched) << (outcome >= forkRunLoopNotMade && outcome <= forkRunLoopCalled ? outcomes[outcome - forkRunLoopNotMade] : "");

    editor.pump (100);
    editor.close();
}
