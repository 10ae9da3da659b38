// The VST3's editor in JUCE's own host, clicked with the display's real pointer. That host calls
// the plug-in's handlers only when their descriptors are readable. The editor's own X calls
// (pointer queries on its timers, paint checks) read arriving events into Xlib's queue, after
// which the connection no longer reads as readable: a click with the pointer at rest must still
// be answered at once, not when other X traffic comes by. "At once" is counted in turns of a 10 ms
// timer, which a loaded machine slows as it slows the plug-in's; the times are printed.
#include "host/HostedEditor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace host_test;

namespace
{
// The period of the timer whose turns count how soon a click is answered.
constexpr int referencePeriodMilliseconds = 10;
} // namespace

TEST (HostedEditorWindow, ClicksWithThePointerAtRestAreAnsweredAtOnceTwentyTimesInARow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";

    markTutorialSeen();
    HostedEditor hosted;
    ASSERT_TRUE (hosted.open ({ 40, 40 }));
    ASSERT_TRUE (hosted.waitUntilDrawn (pointer, landmarks::effectsPageToggle));

    struct Switch
    {
        LogicalArea area;
        const char* id;
    };
    const Switch switches[] = { { landmarks::limiterSwitch, "generallimiter" },
                                { landmarks::inputThroughSwitch, "generalinputThrough" } };

    std::vector<double> answers;
    std::vector<int> turns;
    for (int click = 0; click < 20; ++click)
    {
        const auto& target = switches[click % 2];
        auto* parameter = hosted.parameter (target.id);
        ASSERT_NE (parameter, nullptr) << target.id;

        const auto at = centreOnScreen (hosted.origin(), target.area);
        pointer.moveTo (at.x, at.y);
        // The pointer rests while the editor's timers go on asking the display where it is, for
        // fifty turns of the reference timer.
        test_support::pumpMessagesForTurns (referencePeriodMilliseconds, 50);

        const float before = parameter->getValue();
        const auto start = Clock::now();
        test_support::TimerTurns reference (referencePeriodMilliseconds);
        pointer.pressLeft();
        pointer.releaseLeft();
        const bool answered = runHostUntil ([&] { return parameter->getValue() != before; }, 30000);
        const double milliseconds = millisecondsSince (start);
        ASSERT_TRUE (answered) << "click " << click + 1 << " on " << target.id << " had no answer within 30 s";
        answers.push_back (milliseconds);
        turns.push_back (reference.count());
    }

    std::printf ("clicks answered after (ms):");
    for (auto ms : answers)
        std::printf (" %.1f", ms);
    std::printf ("\nand after (turns of a %d ms timer):", referencePeriodMilliseconds);
    for (auto n : turns)
        std::printf (" %d", n);
    std::printf ("\n");
    for (std::size_t i = 0; i < turns.size(); ++i)
        EXPECT_LE (turns[i], 10) << "click " << i + 1 << ", " << answers[i] << " ms";
}

// A host that asks which sizes the editor takes (JUCE's does, before every size it sets) is offered
// only sizes of the editor's shape, within its limits: one the editor fills, never one beside black.
TEST (HostedEditorWindow, AWindowSizeTheHostAsksForIsAnsweredWithTheEditorsShape)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";

    markTutorialSeen();
    HostedEditor hosted;
    ASSERT_TRUE (hosted.open ({ 40, 40 }));
    ASSERT_TRUE (hosted.waitUntilDrawn (pointer, landmarks::effectsPageToggle));
    ASSERT_EQ (hosted.editor->getWidth(), hosted.editor->getHeight());

    struct Asked
    {
        int width, height, answeredWidth, answeredHeight;
    };
    // The main page is square; its limits are 600 and 1200 pixels high on this 1920 x 1200 display.
    for (const auto& asked : { Asked { 1400, 934, 934, 934 }, Asked { 700, 1000, 700, 700 },
                               Asked { 2400, 1500, 1200, 1200 }, Asked { 300, 200, 600, 600 } })
    {
        SCOPED_TRACE (juce::String (asked.width) + " x " + juce::String (asked.height));
        hosted.editor->setSize (asked.width, asked.height);
        runHostFor (300);
        EXPECT_EQ (hosted.editor->getWidth(), asked.answeredWidth);
        EXPECT_EQ (hosted.editor->getHeight(), asked.answeredHeight);
    }
}
