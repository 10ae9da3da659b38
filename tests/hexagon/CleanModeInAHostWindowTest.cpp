// Clean mode in a host's window, with the display's real pointer: the editor's own window lives in
// the host's, which the host hides, moves and shows again without a word to the plug-in. Shown again,
// the page starts in the full view; the pointer coming over it brings the full view back, also after
// the host's window has moved (JUCE then no longer knows where on the screen the editor lies).
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "tests/hexagon/HexagonPageRig.h"
#include "support/TestClock.h"
#include "support/Xdotool.h"

#include <X11/Xlib.h>

using test_support::TestClock;

namespace
{
// A window of another program, as a host's is: JUCE learns nothing of what happens to it.
struct ForeignHostWindow
{
    ForeignHostWindow()
    {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), position.x, position.y, 820, 820, 0, 0, 0x303030);
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True; // placed where it is put, as an unmanaged window
        XChangeWindowAttributes (display, window, CWOverrideRedirect, &attributes);
        setShown (true);
    }

    ~ForeignHostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void setShown (bool shown)
    {
        shown ? XMapRaised (display, window) : XUnmapWindow (display, window);
        XSync (display, False);
    }

    void moveTo (juce::Point<int> topLeft)
    {
        position = topLeft;
        XMoveWindow (display, window, topLeft.x, topLeft.y);
        XSync (display, False);
    }

    void* handle() const { return (void*) (juce::pointer_sized_uint) window; }

    ::Display* display = XOpenDisplay (nullptr);
    ::Window window = 0;
    juce::Point<int> position { 40, 40 };
};

// Over no window of this test.
const juce::Point<int> awayPoint { 1900, 1190 };
// A bare spot of the page, whose top-left corner lies at the host's window's.
const juce::Point<int> pagePoint { 250, 200 };

// The pointer away, and the clock past the time away: a retry while the window is still settling.
bool leaveUntilClean (hexagon_test::PageRig& rig)
{
    return test_support::pumpMessagesUntil ([&]
    {
        test_support::movePointerTo (awayPoint);
        test_support::pumpMessages (60);
        TestClock::advance (5001);
        return test_support::pumpMessagesUntil ([&] { return rig.page().isInCleanMode(); }, 300);
    }, 30000);
}

bool comeBackUntilFull (hexagon_test::PageRig& rig, const ForeignHostWindow& host)
{
    return test_support::pumpMessagesUntil ([&]
    {
        test_support::movePointerTo (host.position + pagePoint);
        test_support::pumpMessages (60);
        test_support::movePointerTo (host.position + pagePoint + juce::Point<int> (7, 5));
        return test_support::pumpMessagesUntil ([&] { return ! rig.page().isInCleanMode(); }, 300);
    }, 10000);
}
} // namespace

TEST (CleanModeInAHostWindow, ShownAgainItStartsInTheFullViewAndThePointerBringsItBack)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! test_support::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    ForeignHostWindow host;
    ASSERT_NE (host.display, nullptr);
    hexagon_test::PageRig rig;
    auto& editor = *rig.editor;
    auto& page = rig.page();
    rig.inner().getOnboarding().setVisible (false);
    page.cleanModeUtility.setClock (&TestClock::now);
    auto* inputGain = rig.inner().getGeneralGui().sliderWidgets[general::inputGain];

    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, host.handle());
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing(); }));

    ASSERT_TRUE (leaveUntilClean (rig));
    EXPECT_FALSE (inputGain->isVisible());
    ASSERT_TRUE (comeBackUntilFull (rig, host));

    // The pointer leaves, and the host hides its window before the time away has passed; it shows
    // the window again long after.
    test_support::movePointerTo (awayPoint);
    test_support::pumpMessages (100);
    host.setShown (false);
    test_support::pumpMessagesUntil ([] { return false; }, 300);
    TestClock::advance (20000);
    host.setShown (true);
    test_support::pumpMessagesUntil ([] { return false; }, 500);
    EXPECT_FALSE (page.isInCleanMode()) << "shown again in the reduced view";
    EXPECT_TRUE (inputGain->isVisible());
    EXPECT_TRUE (page.magnetSurface.isVisible());

    // The host moves its window; away again, then back over it.
    host.moveTo ({ 700, 300 });
    test_support::pumpMessagesUntil ([] { return false; }, 300);
    ASSERT_TRUE (leaveUntilClean (rig));
    EXPECT_TRUE (comeBackUntilFull (rig, host)) << "the pointer over the page left the reduced view in place";
    EXPECT_TRUE (inputGain->isVisible());
    EXPECT_TRUE (page.magnetSurface.isVisible());

    editor.removeFromDesktop();
    rig.closeEditor();
}
