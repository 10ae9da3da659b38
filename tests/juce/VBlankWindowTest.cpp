// JUCE's vertical-blank timer of a window on Linux (which also carries the window's repaints): it runs
// only while the window has something to do at each frame and can be seen, at the display's refresh
// rate, and at 60 Hz where the display reports none (as Xvfb does). A window that is hidden, minimised,
// covered, or inside a host's window that is hidden or minimised wakes nobody. A window's repaint
// clears its regions first only where its component is not opaque.
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include "support/MessagePump.h"
#include "support/TimerRegistry.h"
#include "support/ScreenCapture.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
// An opaque window of its own, or inside a host's window, whose v-blank callbacks are counted.
struct CountingWindow : juce::Component
{
    CountingWindow (juce::Rectangle<int> area, void* parentWindow = nullptr)
    {
        setOpaque (true);
        setBounds (area);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses, parentWindow);
        setVisible (true);
    }

    ~CountingWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    void* handle() const { return getPeer() != nullptr ? getPeer()->getNativeHandle() : nullptr; }

    int ticks = 0;
    juce::VBlankAttachment vBlank { this, [this] { ++ticks; } };
};

// What a window manager does to minimise a window, done from a connection of the test's own.
void setIconified (void* window, bool iconified)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto xWindow = (Window) (juce::pointer_sized_uint) window;
    const auto wmState = XInternAtom (display, "WM_STATE", False);
    const long state[2] = { iconified ? IconicState : NormalState, 0 };
    XChangeProperty (display, xWindow, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);
    if (iconified)
        XUnmapWindow (display, xWindow);
    else
        XMapWindow (display, xWindow);
    XSync (display, False);
    XCloseDisplay (display);
}

void runFor (int milliseconds) { test_support::pumpMessagesUntil ([] { return false; }, milliseconds); }

// Callbacks in the second half of a time, the first left for the change to take effect.
int ticksDuring (CountingWindow& window, int milliseconds)
{
    runFor (milliseconds);
    window.ticks = 0;
    runFor (milliseconds);
    return window.ticks;
}

class VBlankWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    }

    static bool ticksAgain (CountingWindow& window)
    {
        window.ticks = 0;
        return test_support::pumpMessagesUntil ([&] { return window.ticks > 2; }, 10000);
    }
};
} // namespace

TEST_F (VBlankWindow, NoFrameCallbackWhileTheWindowCannotBeSeen)
{
    struct Case
    {
        const char* name;
        std::function<void (CountingWindow& host, CountingWindow& own, CountingWindow& cover, bool hide)> apply;
    };
    const Case cases[] = {
        { "its window hidden", [] (auto&, auto& own, auto&, bool hide) { own.setVisible (! hide); } },
        { "its window minimised", [] (auto&, auto& own, auto&, bool hide) { setIconified (own.handle(), hide); } },
        { "its window covered by another", [] (auto&, auto& own, auto& cover, bool hide)
          {
              cover.setVisible (hide);
              (hide ? cover : own).toFront (false);
          } },
        { "inside a host's window that is hidden", [] (auto& host, auto&, auto&, bool hide) { host.setVisible (! hide); } },
        { "inside a host's window that is minimised", [] (auto& host, auto&, auto&, bool hide) { setIconified (host.handle(), hide); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool embedded = std::string (c.name).find ("host") != std::string::npos;
        CountingWindow host ({ 100, 100, 400, 300 });
        std::unique_ptr<CountingWindow> own;
        if (embedded)
            own = std::make_unique<CountingWindow> (juce::Rectangle<int> { 0, 0, 400, 300 }, host.handle());
        else
            own = std::make_unique<CountingWindow> (juce::Rectangle<int> { 600, 100, 300, 200 });
        CountingWindow cover ({ 550, 50, 400, 300 });
        cover.setVisible (false);

        ASSERT_TRUE (ticksAgain (*own)) << "no frame callback while the window shows";
        c.apply (host, *own, cover, true);
        EXPECT_EQ (ticksDuring (*own, 1000), 0);
        c.apply (host, *own, cover, false);
        EXPECT_TRUE (ticksAgain (*own)) << "no frame callback once the window shows again";
    }
}

TEST_F (VBlankWindow, ADisplayThatReportsNoRefreshRateGetsSixtyFramesASecond)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    if (display->verticalFrequencyHz.has_value() && *display->verticalFrequencyHz > 0.0)
        GTEST_SKIP() << "this display reports " << *display->verticalFrequencyHz << " Hz";

    CountingWindow window ({ 100, 100, 300, 200 });
    ASSERT_TRUE (ticksAgain (window));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int ticks = ticksDuring (window, 2000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0 - 2.0;
    // A timer never runs ahead of its period (16 ms); a loaded machine only makes it slower.
    EXPECT_LE (ticks / seconds, 64.0);
    EXPECT_GT (ticks, 0);
}

TEST_F (VBlankWindow, AWindowWithNothingToDrawRunsNoFrameTimer)
{
    struct QuietWindow : juce::Component
    {
        QuietWindow()
        {
            setOpaque (true);
            setBounds (100, 100, 300, 200);
            addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
            setVisible (true);
        }
        ~QuietWindow() override { removeFromDesktop(); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); ++paints; }
        int paints = 0;
    } window;

    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.paints > 0; }, 10000));
    runFor (300);

    // After its paint only a slow timer is left, which gives the paint's image back a few seconds on.
    for (const auto& timer : test_support::timers::running())
        if (timer.type.find ("VBlank") != std::string::npos)
            EXPECT_GE (timer.intervalMs, 1000) << timer.type << " runs every " << timer.intervalMs << " ms";

    // A repaint brings the frames back for as long as it takes to paint.
    const int paints = window.paints;
    window.repaint();
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return window.paints > paints; }, 10000));
}

namespace
{
// A window that paints red, then, once veiled, only a half-transparent blue over whatever its image
// holds: the pixels show whether the region was cleared before the paint.
struct VeiledWindow : juce::Component
{
    VeiledWindow (juce::Rectangle<int> area, bool opaque)
    {
        setOpaque (opaque);
        setBounds (area);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        setVisible (true);
    }

    ~VeiledWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (veiled ? juce::Colour (0x800000ff) : juce::Colours::red);
        ++paints;
    }

    bool veiled = false;
    int paints = 0;
};

juce::Colour screenPixel (juce::Point<int> p)
{
    const auto rgba = test_support::captureScreen (p.x, p.y, 1, 1);
    return rgba.size() == 4 ? juce::Colour (rgba[0], rgba[1], rgba[2]) : juce::Colour();
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
           && std::abs (a.getBlue() - b.getBlue()) <= 2;
}
} // namespace

// A window whose component is opaque paints every pixel of what it repaints, so its regions are
// not cleared first; a component that may leave pixels see-through still has them cleared.
TEST (RepaintClearWindow, AnOpaqueWindowsRegionsAreNotClearedBeforeItPaints)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    for (const bool opaque : { true, false })
    {
        SCOPED_TRACE (opaque ? "opaque" : "transparent");
        VeiledWindow window ({ 1000, 700, 120, 90 }, opaque);
        const auto centre = window.getScreenBounds().getCentre();
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.paints > 0 && near (screenPixel (centre), juce::Colours::red); },
                                                      10000));

        window.veiled = true;
        const int before = window.paints;
        window.repaint();
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.paints > before; }, 10000));
        // Half blue over the red still in the window's image, or over a cleared one.
        const auto expected = opaque ? juce::Colour (0xff7f0080) : juce::Colour (0xff000080);
        juce::Colour shown;
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return near (shown = screenPixel (centre), expected); }, 5000))
            << shown.toDisplayString (false);
    }
}
