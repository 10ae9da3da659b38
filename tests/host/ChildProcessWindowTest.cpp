// The VST3 starts no other process, not even when its first editor opens. JUCE 7.0.5 asks gsettings
// (and dconf, where installed) for the dark theme and the display scale when its first window opens
// on an X server without an XSETTINGS manager, as this test's Xvfb is; the fork that starts them turns
// the host's whole memory copy-on-write, and every audio thread in it then faults on its writes.
// Where /usr/bin/gsettings is missing JUCE forks nothing anyway, and the test shows nothing.
#include "host/HostedEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>

using namespace host_test;

namespace
{
std::atomic<int> forksInProcess { 0 };
void countForkInProcess() { ++forksInProcess; }
} // namespace

TEST (ChildProcessWindow, TheFirstEditorOpensWithoutStartingAProcess)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    // Every fork in this process from here on, whoever calls it.
    static const int registered = pthread_atfork (countForkInProcess, nullptr, nullptr);
    ASSERT_EQ (registered, 0);

    // The host's own JUCE asks its questions first, when its desktop starts.
    juce::Desktop::getInstance().getDisplays();
    const auto before = forksInProcess.load();

    markTutorialSeen();
    HostedEditor hosted;
    ASSERT_TRUE (hosted.open ({ 40, 40 }));
    RealPointer screen;
    ASSERT_TRUE (hosted.waitUntilDrawn (screen, landmarks::effectsPageToggle));
    hosted.close();

    EXPECT_EQ (forksInProcess.load() - before, 0);
}
