// X events that an X call has already read into Xlib's queue: the connection no longer reads as
// readable. JUCE's run loop serves that queue too, on its own turns and after each callback a host
// runs for it. Clicks come from the display's real pointer (XTEST); the test reads them into the
// queue with a round trip of its own on JUCE's connection, as the editor's pointer queries and
// paint checks do.
#include "editor/EditorRig.h"
#include "engine/Config.h"
#include "framework/zod_gui/RefreshTick.h"
#include "support/TimerRegistry.h"
#include "support/XInput.h"

using editor_test::EditorRig;

namespace
{
// "At once": within a few turns of a timer of this period, which a loaded machine slows as it
// slows the loop's.
constexpr int queuedClickTurnMilliseconds = 10;

class QueuedInputWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    }

    // Clicks at a screen point and leaves the click in Xlib's queue, unread by JUCE.
    static int clickIntoTheQueue (juce::Point<int> screen)
    {
        if (! test_support::xtestClick (screen.x, screen.y))
            return -1;
        return test_support::readIntoJuceEventQueue();
    }

    // Runs the message loop for the whole time.
    static void runFor (int milliseconds) { test_support::pumpMessagesUntil ([] { return false; }, milliseconds); }

    // The pointer at rest over a component, the motion it made handled.
    static bool restPointerOn (juce::Component& target)
    {
        const auto screen = target.getScreenBounds().getCentre();
        if (! test_support::xtestMoveTo (screen.x, screen.y))
            return false;
        return test_support::pumpMessagesUntil (
            [&]
            {
                auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
                return under == &target || target.isParentOf (under);
            },
            30000);
    }
};

// A switch that draws nothing: the pointer over it repaints nothing (a button's hover repaint
// would put an image on the display, whose completion event comes back over the connection).
struct SilentSwitch : juce::Component
{
    void mouseUp (const juce::MouseEvent&) override { on = ! on; }

    bool on = false;
};

// A window with one switch and no timers, painting nothing at rest: no X traffic comes by to make
// the connection readable again.
struct QuietWindow : juce::Component
{
    QuietWindow()
    {
        setOpaque (true);
        addAndMakeVisible (toggle);
        setBounds (300, 300, 120, 60);
        toggle.setBounds (10, 10, 100, 40);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        setVisible (true);
    }

    ~QuietWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }

    juce::Point<int> toggleCentre() const { return toggle.getScreenBounds().getCentre(); }

    SilentSwitch toggle;
    int paints = 0;
};
} // namespace

TEST_F (QueuedInputWindow, TheEditorAnswersAClickThatWaitsInXlibsQueue)
{
    EditorRig rig;
    auto& editor = rig.openEditor();
    editor.setTopLeftPosition (60, 60);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing(); }, 30000));

    auto& limiter = *rig.inner().getGeneralGui().buttonWidgets[general::limiter];
    auto* parameter = rig.processor->parameters.getParameter ("generallimiter");
    ASSERT_NE (parameter, nullptr);

    // Other tests' windows may cover the editor for a moment: a click that reached something else
    // is tried again.
    bool answered = false;
    for (int attempt = 0; attempt < 3 && ! answered; ++attempt)
    {
        editor.toFront (false);
        const auto centre = limiter.getScreenBounds().getCentre();
        ASSERT_TRUE (restPointerOn (limiter)) << "the display needs XTEST";
        const float before = parameter->getValue();

        ASSERT_GT (clickIntoTheQueue (centre), 0);
        EXPECT_EQ (parameter->getValue(), before) << "nothing was dispatched yet";

        answered = test_support::pumpMessagesUntilOrTurns ([&] { return parameter->getValue() != before; },
                                                           queuedClickTurnMilliseconds, 5);
        runFor (100);
    }
    EXPECT_TRUE (answered);
}

// JUCE's own loop serves Xlib's queue as well as the connection: a click that a round trip left there
// is answered on one of the loop's next turns, with no dispatcher and no other X traffic.
TEST_F (QueuedInputWindow, AClickLeftInXlibsQueueIsAnsweredByJucesOwnLoop)
{
    QuietWindow window;
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.paints > 0; }, 30000));

    // At rest: the pointer on the switch with its motion handled, nothing left for JUCE to read, and
    // no paint still to come (a paint's completion event comes back over the connection), however late
    // a loaded machine delivers each.
    ASSERT_TRUE (restPointerOn (window.toggle)) << "the display needs XTEST";
    ASSERT_TRUE (test_support::pumpMessagesUntil (
        [&]
        {
            const int paints = window.paints;
            if (test_support::readIntoJuceEventQueue() != 0)
                return false;
            test_support::pumpMessagesForTurns (10, 3);
            return window.paints == paints && test_support::readIntoJuceEventQueue() == 0;
        },
        30000));
    ASSERT_FALSE (window.toggle.on);

    // The connection reads as empty now; the click waits in Xlib's queue.
    ASSERT_GT (clickIntoTheQueue (window.toggleCentre()), 0);
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns ([&] { return window.toggle.on; }, queuedClickTurnMilliseconds, 5));
}

// A window at rest with a display on the refresh tick (as the editor's are): its v-blank timer (the
// display's rate) runs only while something waits to be drawn, and nothing looks at Xlib's queue on
// a timer of its own, yet a click left there is answered.
TEST_F (QueuedInputWindow, AQuietWindowOnTheRefreshTickRunsNoFrameTimerAndAnswersAQueuedClick)
{
    QuietWindow window;
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.paints > 0; }));
    window.toFront (false);
    ASSERT_TRUE (restPointerOn (window.toggle)) << "the display needs XTEST";

    struct QuietDisplay : zod::gui::RefreshTick::Client
    {
        void tick() override { ++ticks; }
        int ticks = 0;
    } display;
    display.joinRefreshTick (&window);
    EXPECT_TRUE (zod::gui::RefreshTick::isTicking());
    runFor (300);
    EXPECT_GT (display.ticks, 0);
    for (const auto& timer : test_support::timers::running())
        if (timer.type == "juce::LinuxComponentPeer::LinuxVBlankManager")
            EXPECT_GT (timer.intervalMs, 100) << "the v-blank timer runs at the display's rate with nothing to draw";

    ASSERT_GT (clickIntoTheQueue (window.toggleCentre()), 0);
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns ([&] { return window.toggle.on; }, queuedClickTurnMilliseconds, 5));
    display.leaveRefreshTick();
}
