// The page under the display's real pointer, in an editor window at two scales: a press and a drag
// reach the movement engine at the page's coordinates, a click gives the page the keyboard focus
// for `r`, and clean mode follows the pointer leaving and coming back. The window manager may still
// be settling a window, so a step is retried until the page agrees. The magnet's rings under a
// pointer at rest follow the field's strength and range on the screen.
#include "support/Xdotool.h"
#include "tests/hexagon/HexagonPageRig.h"
#include "support/TestClock.h"
#include "editor/EditorPictures.h"

#include <cstdlib>
#include <thread>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
// The test command runs the window tests one at a time, so the whole page can be on the display.
const juce::Point<int> windowPosition { 0, 0 };
// A point of the page's magnet surface.
const juce::Point<int> visiblePagePoint { 250, 200 };
// Over no window of these tests at either scale.
const juce::Point<int> awayPoint { 1900, 1190 };

// The editor as a window at the display's top left, the tutorial box out of the way.
bool showOnDisplay (hexagon_test::PageRig& rig)
{
    auto& editor = *rig.editor;
    rig.inner().getOnboarding().setVisible (false);
    editor.setTopLeftPosition (windowPosition);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    return test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; });
}

class MagnetPointerWindow : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
        if (! haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

        rig.closeEditor();
        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, GetParam(), false, false));
        rig.open();
        ASSERT_TRUE (showOnDisplay (rig));
        test_support::pumpMessages (200);
        ASSERT_TRUE (rig.page().isMagnetActive());
        // On only while the button is held.
        rig.set ("hexconstantMagnet", 0.0f);
        rig.set ("hexclickOnMagnet", 1.0f);
    }

    void TearDown() override
    {
        xdotool ({ "mouseup", "1" });
        rig.closeEditor();
    }

    juce::Point<int> onScreen (juce::Point<int> pagePoint) { return rig.page().localPointToGlobal (pagePoint); }

    hexagon_test::PageRig rig;
};
} // namespace

TEST_P (MagnetPointerWindow, AClickGivesThePageTheKeyboardForR)
{
    rig.page().displayPaths (true);
    rig.chooseRecord (true);
    rig.chooseTool (timeline::drawToolMagnet);
    auto& arm = rig.timelineButton (timeline::armRecord);
    ASSERT_TRUE (arm.isEnabled());

    const bool focused = test_support::pumpMessagesUntil ([&]
    {
        movePointerTo (onScreen (visiblePagePoint));
        xdotool ({ "click", "1" });
        return test_support::pumpMessagesUntil ([&] { return rig.page().hasKeyboardFocus (true); }, 300);
    }, 30000);
    ASSERT_TRUE (focused);

    const bool before = arm.getToggleState();
    ASSERT_NE (rig.editor->getPeer(), nullptr);
    EXPECT_TRUE (rig.editor->getPeer()->handleKeyPress (juce::KeyPress ('r')));
    EXPECT_NE (arm.getToggleState(), before);
}

// The surface ignores mouseDrag: while the button is held its 100 Hz timer reads the pointer.
TEST_P (MagnetPointerWindow, APressAndADragReachTheEngineAtThePagesCoordinates)
{
    const auto reaches = [this] (juce::Point<float> expected, bool pressed)
    {
        return test_support::pumpMessagesUntil ([&]
        {
            rig.processBlock();
            const auto [position, down] = rig.engine().getMagnetPosition();
            return down == pressed && std::abs (position.x - expected.x) < 0.01f && std::abs (position.y - expected.y) < 0.01f;
        }, 30000);
    };

    const bool pressed = test_support::pumpMessagesUntil ([&]
    {
        xdotool ({ "mouseup", "1" });
        movePointerTo (onScreen ({ 540, 400 }));
        xdotool ({ "mousedown", "1" });
        return reaches ({ 0.5f, 0.0f }, true);
    }, 30000);
    ASSERT_TRUE (pressed);

    ASSERT_TRUE (movePointerTo (onScreen ({ 400, 540 })));
    EXPECT_TRUE (reaches ({ 0.0f, 0.5f }, true));

    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (reaches ({ 0.0f, 0.5f }, false));
}

INSTANTIATE_TEST_SUITE_P (Scales, MagnetPointerWindow, ::testing::Values (1.0, 1.25));

// Clean mode with the real pointer: away for more than 5 s hides the controls, back shows them on
// the next tick.
TEST (MagnetPointerCleanMode, LeavingAndComingBack)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    hexagon_test::PageRig rig;
    ASSERT_TRUE (showOnDisplay (rig));
    auto& page = rig.page();
    page.cleanModeUtility.setClock (&test_support::TestClock::now);
    auto* inputGain = rig.inner().getGeneralGui().sliderWidgets[general::inputGain];

    const bool entered = test_support::pumpMessagesUntil ([&]
    {
        movePointerTo (awayPoint);
        test_support::pumpMessages (60);
        test_support::TestClock::advance (5001);
        return test_support::pumpMessagesUntil ([&] { return page.isInCleanMode(); }, 200);
    }, 30000);
    ASSERT_TRUE (entered);
    EXPECT_FALSE (inputGain->isVisible());
    EXPECT_FALSE (page.magnetSurface.isVisible());

    const bool left = test_support::pumpMessagesUntil ([&]
    {
        movePointerTo (page.localPointToGlobal (visiblePagePoint));
        return test_support::pumpMessagesUntil ([&] { return ! page.isInCleanMode(); }, 300);
    }, 30000);
    EXPECT_TRUE (left);
    EXPECT_TRUE (inputGain->isVisible());
    EXPECT_TRUE (page.magnetSurface.isVisible());
    rig.closeEditor();
}

namespace
{
// Where the pointer rests on the page, and where the magnet is then: its widest rings stay clear of
// the page's buttons, whose hover and clean-mode states change on their own.
const juce::Point<int> magnetPagePoint { 400, 288 };
const juce::Point<float> magnetPosition { 0.0f, -0.4f };

// Pixels whose channels differ by more than `tolerance` levels. JUCE rasterises a shape that crosses
// the edge of a repainted region a level apart from a full repaint now and then, so what the frames
// left is held against a full repaint within two levels: a ring left behind differs by far more.
bool differs (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) > tolerance || std::abs ((int) a.getGreen() - (int) b.getGreen()) > tolerance
        || std::abs ((int) a.getBlue() - (int) b.getBlue()) > tolerance;
}

int differingPixels (const editor_test::ScreenPixels& a, const editor_test::ScreenPixels& b, int tolerance = 0)
{
    if (! a.isValid() || ! b.isValid() || a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (differs (a.at (x, y), b.at (x, y), tolerance))
                ++n;
    return n;
}
juce::Rectangle<int> differingArea (const editor_test::ScreenPixels& a, const editor_test::ScreenPixels& b, int tolerance)
{
    juce::Rectangle<int> area;
    if (a.isValid() && b.isValid() && a.width == b.width && a.height == b.height)
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (differs (a.at (x, y), b.at (x, y), tolerance))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}
} // namespace

// The rings under a pointer at rest: a change of the field's strength or range reaches the screen on
// the editor's next frames, with nothing of the old rings left behind, as a full repaint shows them.
TEST (MagnetPointerRings, FollowStrengthAndRangeWhileTheMagnetStandsStill)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! haveXdotool())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    hexagon_test::PageRig rig;
    // The clock stands still: the page never takes the audio for stopped, which would hide the magnet.
    rig.processor->setMillisecondClock (&test_support::TestClock::now);
    rig.set ("hexconstantMagnet", 1.0f);
    rig.set ("hexstrength", 1.0f);
    rig.set ("hexrange", 0.3f);
    ASSERT_TRUE (rig.showOnScreen());
    auto& page = rig.page();
    auto& surface = rig.surface();

    // The pointer on the page, the magnet on under it.
    const auto pointer = page.localPointToGlobal (magnetPagePoint);
    const bool magnetOn = test_support::pumpMessagesUntil ([&]
    {
        movePointerTo (pointer);
        return test_support::pumpMessagesUntil ([&]
        {
            rig.processBlock();
            const auto [position, on] = rig.engine().getMagnetPosition();
            return on && surface.cursorInside && position.getDistanceFrom (magnetPosition) < 0.01f;
        }, 300);
    }, 30000);
    ASSERT_TRUE (magnetOn);

    // No more blocks from here: the engine holds the handles and the magnet where they are, so the
    // screen changes only by what the test changes. The area holds the widest rings of the steps.
    const float widest = (float) surface.getWidth() * 0.45f * VirodudiComponent::MagnetSurface::ringRangeFactor + 4.0f;
    const auto centre = surface.localPointToGlobal (surface.toPixels (magnetPosition));
    const auto area = juce::Rectangle<float> (2.0f * widest, 2.0f * widest).withCentre (centre).getSmallestIntegerContainer()
                          .getIntersection (rig.editor->getScreenBounds());
    test_support::pumpMessages (300);

    // Set on the message thread (a knob, a preset) or on another one (a host's automation, which
    // the knobs of the closed Path & Cursor page do not follow while they do not show).
    struct Step
    {
        const char* parameter;
        float value;
        bool hostThread;
    };
    const Step steps[] = {
        { "hexstrength", 0.3f, false }, // ten rings down to three
        { "hexstrength", 0.9f, true },
        { "hexrange", 0.15f, false },   // the rings drawn closer in: the old outer ones must go
        { "hexrange", 0.45f, true },
        { "hexrange", 0.2f, true },
        { "hexstrength", 0.5f, true },
    };
    int shot = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.parameter) + " " + juce::String (step.value) + (step.hostThread ? " off" : " on")
                      + " the message thread");
        const auto before = editor_test::readScreen (area);
        ASSERT_TRUE (before.isValid());

        auto* parameter = rig.processor->parameters.getParameter (step.parameter);
        ASSERT_NE (parameter, nullptr);
        const float normalised = parameter->convertTo0to1 (step.value);
        if (step.hostThread)
            std::thread ([parameter, normalised] { parameter->setValueNotifyingHost (normalised); }).join();
        else
            parameter->setValueNotifyingHost (normalised);
        const auto changedAt = juce::Time::getMillisecondCounterHiRes();
        const bool followed = test_support::pumpMessagesUntil ([&] { return differingPixels (editor_test::readScreen (area), before) > 0; },
                                                               2000);
        EXPECT_TRUE (followed) << "the screen kept the rings of before the change";
        if (followed)
            std::cout << "[ info ] the screen followed " << step.parameter << " after "
                      << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - changedAt) << " ms\n";

        // What the editor's own frames left on the screen, once they are at rest (a loaded machine may
        // hold a frame back), against a full repaint of the window.
        auto followedPixels = editor_test::readScreen (area);
        for (int settled = 0; settled < 3;)
        {
            test_support::pumpMessages (100);
            auto now = editor_test::readScreen (area);
            settled = differingPixels (now, followedPixels) == 0 ? settled + 1 : 0;
            followedPixels = std::move (now);
            if (juce::Time::getMillisecondCounterHiRes() - changedAt > 5000)
                break;
        }
        rig.editor->repaint();
        test_support::pumpMessages (300);
        const auto repainted = editor_test::readScreen (area);
        ASSERT_TRUE (surface.cursorInside && ! surface.bypassed) << "the magnet no longer shows";
        EXPECT_EQ (differingPixels (followedPixels, repainted, 2), 0) << differingArea (followedPixels, repainted, 2).toString();
        EXPECT_GT (differingPixels (repainted, before), 0);
        editor_test::writePng (followedPixels.toImage(), "magnet-rings-followed-" + juce::String (++shot));
    }
    rig.closeEditor();
}
