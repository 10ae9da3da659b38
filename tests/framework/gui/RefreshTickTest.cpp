// The editor's shared refresh tick: which clients it calls (a display only while its window shows,
// a check always), what joining and leaving during a tick do, when its timer runs, and that what
// its displays ask for is painted in the tick itself; and the rule by which a display follows a
// moving value.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "framework/gui/GuiTestSupport.h"
#include "framework/zod_gui/RefreshTick.h"
#include "support/TimerRegistry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using zod::gui::RefreshTick;
using zod::gui::ShownValue;

struct CountingClient : RefreshTick::Client
{
    void tick() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }

    int ticks = 0;
    std::function<void()> onTick;
};

// A window the refresh tick can look at: on the desktop only with a display.
struct TickWindow : juce::Component
{
    TickWindow()
    {
        setBounds (1500, 900, 40, 30);
        addAndMakeVisible (child);
        child.setBounds (getLocalBounds());
    }

    ~TickWindow() override
    {
        if (isOnDesktop())
            removeFromDesktop();
    }

    juce::Component child;
};
} // namespace

TEST (RefreshTick, CallsADisplayOnlyWhileItsWindowShowsAndACheckAlways)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    TickWindow window;
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    window.setVisible (true);
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return RefreshTick::windowShows (window.child); }, 5000));

    CountingClient display, check;
    display.joinRefreshTick (&window.child);
    check.joinRefreshTick (nullptr);
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return display.ticks >= 3 && check.ticks >= 3; }, 5000));

    // Hidden: the check goes on, the display is left alone.
    window.setVisible (false);
    EXPECT_FALSE (RefreshTick::windowShows (window.child));
    gui_test::runMessages (50);
    const int displayTicks = display.ticks, checkTicks = check.ticks;
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return check.ticks >= checkTicks + 5; }, 5000));
    EXPECT_EQ (display.ticks, displayTicks);

    window.setVisible (true);
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return display.ticks > displayTicks; }, 5000));
}

TEST (RefreshTick, PaintsWhatItsDisplaysAskForInTheTickAndLeavesTheWindowNoFrameToRun)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    struct Display : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            ++paints;
        }
        int paints = 0;
    };
    TickWindow window;
    Display display;
    window.addAndMakeVisible (display);
    display.setBounds (0, 0, 20, 20);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    window.setVisible (true);
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return display.paints > 0 && RefreshTick::windowShows (display); }, 5000));
    gui_test::runMessages (100);

    // Looked at by a message posted from the tick: it comes once the tick's round is over, before
    // any later timer could have painted.
    int posted = 0, looked = 0, paintedInTick = 0, framesToRun = 0;
    CountingClient client;
    client.onTick = [&]
    {
        const int paintsBefore = display.paints;
        display.repaint();
        ++posted;
        juce::MessageManager::callAsync ([&, paintsBefore]
        {
            ++looked;
            paintedInTick += display.paints > paintsBefore ? 1 : 0;
            for (const auto& timer : test_support::timers::running())
                if (timer.type.find ("VBlank") != std::string::npos && timer.intervalMs < 1000)
                    ++framesToRun;
        });
    };
    client.joinRefreshTick (&display);
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return looked >= 20; }, 10000));
    client.leaveRefreshTick();
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return looked == posted; }, 5000));

    // The X server may now and then still be taking the last paint in: that one waits for a frame.
    EXPECT_GE (paintedInTick, looked - 2) << looked << " ticks";
    EXPECT_LE (framesToRun, 2) << looked << " ticks";
}

// A window's paint in the tick closes two other windows (a display that ends an overlay and its
// tooltip, say): the tick goes on with the windows still open, and paints the one left.
TEST (RefreshTick, APaintInTheTickThatClosesTwoOtherWindowsLeavesTheRestPainted)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    struct PaintedWindow : TickWindow
    {
        PaintedWindow() { setOpaque (true); }
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            ++paints;
            if (onPaint)
                onPaint (*this);
        }
        int paints = 0;
        std::function<void (PaintedWindow&)> onPaint;
    };

    constexpr int numWindows = 4;
    std::vector<std::unique_ptr<PaintedWindow>> windows;
    std::vector<std::unique_ptr<CountingClient>> displays;
    for (int i = 0; i < numWindows; ++i)
    {
        windows.push_back (std::make_unique<PaintedWindow>());
        windows.back()->setTopLeftPosition (1500 - 50 * i, 900);
        windows.back()->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        windows.back()->setVisible (true);
    }
    ASSERT_TRUE (gui_test::runMessagesUntil (
        [&]
        {
            return std::all_of (windows.begin(), windows.end(), [] (const auto& w) { return w->paints > 0 && RefreshTick::windowShows (*w); });
        },
        5000));

    // Every display asks for a paint in each tick; the first window painted in a tick closes the
    // first two others it finds open.
    bool armed = false;
    int closedInTick = 0;
    PaintedWindow* closer = nullptr;
    for (int i = 0; i < numWindows; ++i)
    {
        displays.push_back (std::make_unique<CountingClient>());
        auto* window = windows[(size_t) i].get();
        displays.back()->onTick = [window, &armed, i]
        {
            window->repaint();
            armed = armed || i == 0;
        };
        window->onPaint = [&] (PaintedWindow& painted)
        {
            if (! armed || closer != nullptr)
                return;
            closer = &painted;
            int closed = 0;
            for (auto& w : windows)
                if (w != nullptr && w.get() != &painted && closed < 2)
                {
                    w.reset();
                    ++closed;
                }
            closedInTick = closed;
        };
    }
    for (int i = 0; i < numWindows; ++i)
        displays[(size_t) i]->joinRefreshTick (windows[(size_t) i].get());

    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return closer != nullptr; }, 5000));
    EXPECT_EQ (closedInTick, 2);

    // The windows left open go on painting on the tick.
    std::vector<std::pair<PaintedWindow*, int>> left;
    for (auto& w : windows)
        if (w != nullptr)
            left.emplace_back (w.get(), w->paints);
    ASSERT_EQ (left.size(), 2u);
    EXPECT_TRUE (gui_test::runMessagesUntil (
        [&] { return std::all_of (left.begin(), left.end(), [] (const auto& l) { return l.first->paints >= l.second + 3; }); }, 5000));

    for (auto& d : displays)
        d->leaveRefreshTick();
}

TEST (RefreshTick, RestsWhileNoDisplayShowsUnlessACheckHasWorkDueAndWakesOnAPaint)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    struct Check : CountingClient
    {
        bool needsFullRate() const override { return workDue; }
        bool workDue = false;
    };

    TickWindow window;
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    window.setVisible (true);
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return RefreshTick::windowShows (window.child); }, 5000));

    CountingClient display;
    Check check;
    display.joinRefreshTick (&window.child);
    check.joinRefreshTick (nullptr);
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return display.ticks >= 2; }, 5000));
    EXPECT_FALSE (RefreshTick::isResting());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool resting;
    };
    const Step steps[] = {
        { "the window hidden", [&] { window.setVisible (false); }, true },
        { "a check with work due", [&] { check.workDue = true; }, false },
        { "the work done", [&] { check.workDue = false; }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return RefreshTick::isResting() == step.resting; }, 5000));
    }

    // The check still runs while the tick rests.
    const int checkTicks = check.ticks;
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return check.ticks > checkTicks; }, 5000));

    // A paint is a window on the screen: the full rate comes back at once, and goes again while
    // nothing shows.
    RefreshTick::windowPainted();
    EXPECT_FALSE (RefreshTick::isResting());
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return RefreshTick::isResting(); }, 5000));

    const int displayTicks = display.ticks;
    window.setVisible (true);
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return display.ticks > displayTicks; }, 5000));
    EXPECT_FALSE (RefreshTick::isResting());
}

TEST (RefreshTick, AComponentOffTheDesktopCountsAsShownAndAHiddenParentDoesNotShow)
{
    juce::Component parent, child;
    parent.addChildComponent (child);
    child.setVisible (true);

    // Nothing it asks for is painted anyway; a headless editor keeps its values in step.
    EXPECT_TRUE (RefreshTick::windowShows (child));
    EXPECT_FALSE (RefreshTick::shows (child)) << "its parent is not visible";
    parent.setVisible (true);
    EXPECT_TRUE (RefreshTick::shows (child));
}

TEST (RefreshTick, JoiningAndLeavingDuringATickAndTheTimerRunsOnlyWithClients)
{
    gui_test::runMessages (50); // clients of other tests in this process have gone
    EXPECT_FALSE (RefreshTick::isTicking());

    auto late = std::make_unique<CountingClient>();
    auto doomed = std::make_unique<CountingClient>();
    CountingClient first;
    first.onTick = [&]
    {
        // A client leaving during the tick is not called afterwards, even when it is gone; one
        // joining waits for the next tick.
        doomed.reset();
        late->joinRefreshTick (nullptr);
    };
    first.joinRefreshTick (nullptr);
    doomed->joinRefreshTick (nullptr);
    EXPECT_TRUE (RefreshTick::isTicking());

    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return first.ticks >= 1; }, 5000));
    first.onTick = nullptr;
    EXPECT_EQ (late->ticks, 0);
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return late->ticks >= 1; }, 5000));

    late->leaveRefreshTick();
    late->leaveRefreshTick(); // leaving twice is harmless
    first.leaveRefreshTick();
    EXPECT_EQ (RefreshTick::getNumClients(), 0);
    EXPECT_FALSE (RefreshTick::isTicking());
}

TEST (ShownValue, ShowsVisibleStepsAndTheValueItComesToRestAt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float resolution;
        std::vector<float> values;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        { "the first value always", 0.1f, { 0.5f }, { true } },
        { "a value that stays", 0.0f, { 0.5f, 0.5f, 0.5f }, { true, false, false } },
        { "exact follows every change", 0.0f, { 0.5f, 0.50001f, 0.5f }, { true, true, true } },
        { "a visible step at once", 0.1f, { 0.5f, 0.65f }, { true, true } },
        { "small steps wait until they add up", 0.1f, { 0.5f, 0.54f, 0.58f, 0.62f }, { true, false, false, true } },
        { "a small step shows once the value rests", 0.1f, { 0.5f, 0.52f, 0.52f, 0.52f }, { true, false, true, false } },
        { "not a number shows once", 0.1f, { 0.5f, nan, nan, 0.5f }, { true, true, false, true } },
    };

    for (const auto& c : cases)
    {
        ShownValue value (c.resolution);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ (value.update (c.values[i]), c.shown[i]) << c.name << ", value " << i;
    }

    // Forgetting shows whatever comes next.
    ShownValue value (0.1f);
    value.update (0.5f);
    value.forget();
    EXPECT_TRUE (value.update (0.5f));
    EXPECT_EQ (value.get(), 0.5f);
}
