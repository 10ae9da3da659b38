// The speed curve under the display's real pointer, in every mode where it takes edits: draw (with
// and without a recording beside the drawn path), and record with a recording at the timeline's
// speed, each with Play off and on and audio flowing. A double-click adds a breakpoint, a drag
// moves it and it shows blue on the screen. Where the recording's own speed drives the cursor, the
// breakpoints are grey, the hint says why and a drag changes nothing.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <array>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
std::vector<TimestampedPosition> curveTestGesture()
{
    std::vector<TimestampedPosition> positions;
    for (int i = 0; i < 40; ++i)
        positions.push_back ({ -0.5f + (float) i / 40.0f, 0.1f, i * 256, (float) i / 40.0f, false });
    return positions;
}

std::unique_ptr<movement::DrawnPath> curveTestLine()
{
    auto path = std::make_unique<movement::DrawnPath>();
    path->points.push_back ({ -0.5f, 0.0f, -0.5f, 0.0f, 0.0f, true });
    path->points.push_back ({ 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, true });
    path->rebuildFromPoints();
    return path;
}

struct CurveMode
{
    bool record, playing, recordedSpeed;
    const char* name;
    bool recorded = true; // a recording exists besides the drawn path
};

void PrintTo (const CurveMode& mode, std::ostream* os) { *os << mode.name; }

class TimelineDragWindow : public ::testing::TestWithParam<CurveMode>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
        if (! haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

        rig.closeEditor();
        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, false, true));
        const auto mode = GetParam();
        rig.set ("timelinedraw", mode.record ? 1.0f : 0.0f);
        rig.set ("timelinespeed", mode.recordedSpeed ? 1.0f : 0.0f);
        if (mode.recorded)
            ASSERT_TRUE (rig.engine().loadRecording (curveTestGesture(), hexagon_test::PageRig::sampleRate));
        ASSERT_TRUE (rig.engine().loadDrawnPath (curveTestLine()));
        settle();
        rig.open();
        rig.inner().getOnboarding().setVisible (false);
        rig.set ("timelineplay", mode.playing ? 1.0f : 0.0f);

        auto& editor = *rig.editor;
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
        {
            settle();
            return timeline().isShowing() && timeline().isEnabled() && timeline().getNumPoints() >= 2;
        }, 30000));

        // With Play on the engine really plays: the cursor moves along the path and the channels follow it.
        if (mode.playing)
        {
            settle();
            const auto channelsBefore = channels();
            ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
            {
                settle();
                return timeline().playing.load() && channels() != channelsBefore;
            }, 30000)) << "Play did not start";
        }
    }

    void TearDown() override
    {
        xdotool ({ "mouseup", "1" });
        rig.closeEditor();
    }

    void settle()
    {
        rig.processBlock();
        rig.processBlock();
        rig.engine().timerCallback();
        test_support::pumpMessages (20);
    }

    Timeline& timeline() { return *rig.movementPage().timelineEditor; }

    std::array<float, 6> channels()
    {
        std::array<float, 6> values {};
        for (int c = 0; c < 6; ++c)
            values[(size_t) c] = rig.processor->kinoraProcessor->getChannelValue (c);
        return values;
    }

    juce::Point<int> onScreen (juce::Point<int> timelinePoint) { return timeline().localPointToGlobal (timelinePoint); }

    std::vector<juce::Point<int>> centres()
    {
        std::vector<juce::Point<int>> result;
        for (int i = 0; i < timeline().getNumPoints(); ++i)
            result.push_back (timeline().getPoint (i)->getBounds().getCentre());
        return result;
    }

    // With the pointer away from it, the breakpoint's middle on the screen: blue where it takes
    // edits, grey where it does not; nothing lies over it.
    bool looksEditable (Timeline::PointComponent& point, bool editable)
    {
        movePointerTo (onScreen ({ timeline().getWidth() / 2, -40 }));
        return test_support::pumpMessagesUntil ([&]
        {
            if (point.isMouseOver())
                return false;
            const auto pixels = editor_test::readScreen (juce::Rectangle<int> (1, 1) + point.getScreenBounds().getCentre());
            return pixels.isValid() && editor_test::near (pixels.at (0, 0), colors::sidebarBlue, 12) == editable;
        }, 5000);
    }

    hexagon_test::PageRig rig;
};
} // namespace

TEST_P (TimelineDragWindow, ABreakpointAddedWithTheMouseDragsWithIt)
{
    const auto mode = GetParam();
    const bool editable = ! (mode.record && mode.recordedSpeed);
    auto& page = rig.movementPage();

    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        return zod::gui::isEnabled (timeline()) == editable && zod::gui::isEnabled (*timeline().getPoint (0)) == editable;
    }, 30000));
    EXPECT_EQ (page.isUnusedCurveHintShown(), ! editable);

    const auto middle = juce::Point<int> (timeline().getWidth() / 2, timeline().getHeight() / 2);
    const auto before = centres();

    // Two clicks in a row with the real pointer add a breakpoint where the editor takes edits.
    movePointerTo (onScreen (middle));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return timeline().isMouseOver (true); }, 30000));
    xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
    const auto added = test_support::pumpMessagesUntil ([&] { return timeline().getNumPoints() == (int) before.size() + 1; },
                                                        editable ? 5000 : 1000);
    test_support::pumpMessages (100);
    // The timeline as the user leaves it, with the pointer away from it.
    const auto picture = [&]
    {
        editor_test::writePng (rig.inner().createComponentSnapshot (rig.inner().getLocalArea (&timeline(), timeline().getLocalBounds()).expanded (12), true, 2.0f),
                               juce::String ("timeline-") + mode.name);
    };

    // Presses, follows the pointer down the steps and releases; true when the breakpoint went with it.
    const auto drag = [&] (juce::Point<int> from, juce::Point<int> step, int steps, Timeline::PointComponent* point)
    {
        movePointerTo (onScreen (from));
        test_support::pumpMessagesUntil ([&] { return timeline().isMouseOver (true); }, 30000);
        xdotool ({ "mousedown", "1" });
        test_support::pumpMessagesUntil ([&] { return juce::Component::isMouseButtonDownAnywhere(); }, 30000);
        bool followed = true;
        for (int i = 1; i <= steps; ++i)
        {
            // Audio keeps flowing during the drag, so a playing engine reads the curve as it changes.
            rig.processBlock();
            movePointerTo (onScreen (from + step * i));
            if (point != nullptr)
                followed = test_support::pumpMessagesUntil ([&] { return point->getBounds().getCentre() == from + step * i; }, 30000)
                           && followed;
            else
                test_support::pumpMessages (30);
        }
        xdotool ({ "mouseup", "1" });
        test_support::pumpMessagesUntil ([&] { return ! juce::Component::isMouseButtonDownAnywhere(); }, 30000);
        return followed;
    };

    if (! editable)
    {
        EXPECT_FALSE (added);
        EXPECT_EQ (centres(), before);
        auto& last = *timeline().getPoint (timeline().getNumPoints() - 1);
        EXPECT_TRUE (looksEditable (last, false)) << "a breakpoint that takes no edit looks blue";
        picture();
        const auto painted = editor_test::paintComponent (last).getPixelAt (last.getWidth() / 2, last.getHeight() / 2);
        // The grey over the breakpoint's dark frame.
        const auto grey = colors::white.overlaidWith (colors::greyLinesButtons);
        EXPECT_TRUE (editor_test::near (painted, grey, 6)) << painted.toDisplayString (true) << " is not " << grey.toDisplayString (true);
        // A drag on a grey breakpoint changes nothing either.
        drag (before.back(), { 0, -4 }, 6, nullptr);
        test_support::pumpMessages (100);
        EXPECT_EQ (centres(), before);
        return;
    }

    ASSERT_TRUE (added);
    int index = -1;
    for (int i = 0; i < timeline().getNumPoints(); ++i)
        if (std::abs (timeline().getPoint (i)->getBounds().getCentreX() - middle.x) <= 2)
            index = i;
    ASSERT_GE (index, 0);
    auto* point = timeline().getPoint (index);
    const auto start = point->getBounds().getCentre();

    // The drag: press on the breakpoint, move up and right a step at a time, release. The
    // breakpoint is under the pointer at every step.
    EXPECT_TRUE (drag (start, { 1, -3 }, 8, point)) << "the breakpoint stayed at " << point->getBounds().getCentre().toString();
    EXPECT_EQ (point->getBounds().getCentre(), start + juce::Point<int> (8, -24));
    EXPECT_EQ (timeline().getNumPoints(), (int) before.size() + 1);
    EXPECT_TRUE (zod::gui::isEnabled (*point));
    EXPECT_TRUE (looksEditable (*point, true)) << "the breakpoint does not look editable";
    picture();
}

INSTANTIATE_TEST_SUITE_P (Modes, TimelineDragWindow,
                          ::testing::Values (CurveMode { false, false, false, "DrawPlayOff" },
                                             CurveMode { false, true, false, "DrawPlayOn" },
                                             // The speed source only counts for a recording.
                                             CurveMode { false, true, true, "DrawWithRecordedSpeedPlayOn" },
                                             // Only a drawn path: the engine knows no trim range.
                                             CurveMode { false, false, false, "DrawnPathOnlyPlayOff", false },
                                             CurveMode { false, true, false, "DrawnPathOnlyPlayOn", false },
                                             CurveMode { true, false, false, "RecordPlayOff" },
                                             CurveMode { true, true, false, "RecordPlayOn" },
                                             CurveMode { true, false, true, "RecordedSpeedPlayOff" },
                                             CurveMode { true, true, true, "RecordedSpeedPlayOn" }),
                          [] (const auto& info) { return std::string (info.param.name); });
