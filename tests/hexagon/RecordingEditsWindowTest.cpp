// A recorded gesture edited with the display's real pointer while Play is off: after each drag of
// a trim handle and each click of the scissors, the screen over the gesture's track shows what the
// magnet surface now draws, the part cut off gone at once and nothing of it left behind.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "hexagon/HexagonParametersPanel.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <vector>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
// The gesture: a straight stroke across the upper hexagon, clear of the handles at the centre.
constexpr int gestureY = 300, gestureFromX = 250, gestureToX = 550;

bool isStrokeWhite (juce::Colour c) { return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235; }

struct RecordingEditsRig : hexagon_test::PageRig
{
    bool show()
    {
        inner().getOnboarding().setVisible (false);
        auto& window = *editor;
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        if (! test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }))
            return false;
        clickPageToggle (general::hexPanel);
        return test_support::pumpMessagesUntil ([&] { return movementPage().isShowing(); }, 5000);
    }

    juce::Point<int> onScreen (juce::Point<int> pagePoint) { return page().localPointToGlobal (pagePoint); }

    // Blocks run while the pointer moves, as an audio device would run them.
    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            processBlock();
        test_support::pumpMessages (5);
    }

    // Drags with the real pointer between two screen points, in steps.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        movePointerTo (from);
        test_support::pumpMessages (50);
        xdotool ({ "mousedown", "1" });
        for (int step = 1; step <= 10; ++step)
        {
            movePointerTo (from + (to - from) * step / 10);
            runBlocks (2);
        }
        xdotool ({ "mouseup", "1" });
        runBlocks (4);
    }

    void clickAt (juce::Point<int> screenPoint)
    {
        movePointerTo (screenPoint);
        test_support::pumpMessages (50);
        xdotool ({ "click", "1" });
        runBlocks (4);
    }

    // A trim handle dragged from where it is to a fraction of the slider's range.
    void dragTrim (bool start, double to)
    {
        auto& slider = movementPage().trimSlider;
        const auto y = slider.getHeight() / 2;
        const auto at = [&] (double value) { return slider.localPointToGlobal (juce::Point<int> ((int) slider.getPositionOfValue (value), y)); };
        drag (at (start ? slider.getMinValue() : slider.getMaxValue()), at (to));
    }

    // Where the screen disagrees with the surface's own drawing along the gesture's track: where
    // the surface draws the white stroke the screen must show it, and where it draws nothing, the
    // screen must not. Empty once they agree.
    juce::String mismatchAlongTheTrack()
    {
        auto& surface = this->surface();
        const auto drawn = surface.createComponentSnapshot (surface.getLocalBounds(), true, 1.0f);
        const auto shown = editor_test::readScreen (page().getScreenBounds());
        if (! shown.isValid())
            return "no screen";
        int strokePoints = 0;
        for (int x = gestureFromX - 20; x <= gestureToX + 20; ++x)
        {
            const auto own = drawn.getPixelAt (x, gestureY);
            const auto screen = shown.at (x, gestureY);
            if (own.getAlpha() > 240 && isStrokeWhite (own))
            {
                ++strokePoints;
                if (! isStrokeWhite (screen))
                    return "the stroke is missing at x " + juce::String (x);
            }
            else if (own.getAlpha() == 0 && isStrokeWhite (screen))
            {
                return "a stroke is left at x " + juce::String (x);
            }
        }
        return strokePoints > 0 ? juce::String() : juce::String ("the surface draws no stroke");
    }

    // Waits for the screen to agree; returns the last disagreement when it does not within the time.
    // With the stroke gone, the expected answer is that the surface draws none.
    juce::String awaitAgreement (const juce::String& agreed = {})
    {
        juce::String mismatch;
        test_support::pumpMessagesUntil ([&]
        {
            runBlocks (1);
            mismatch = mismatchAlongTheTrack();
            return mismatch == agreed;
        }, 5000);
        return mismatch == agreed ? juce::String() : mismatch;
    }

    // How much of the track the surface draws, as a span of x.
    juce::Range<int> drawnSpan()
    {
        const auto drawn = surface().createComponentSnapshot (surface().getLocalBounds(), true, 1.0f);
        int first = -1, last = -1;
        for (int x = gestureFromX - 20; x <= gestureToX + 20; ++x)
            if (drawn.getPixelAt (x, gestureY).getAlpha() > 240)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        return { first, last };
    }
};
} // namespace

TEST (RecordingEditsWindow, TrimsAndCutsShowAtOnceWithPlayOff)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    RecordingEditsRig rig;
    ASSERT_TRUE (rig.show());
    rig.chooseRecord (true);
    rig.chooseTool (timeline::drawToolMagnet);
    rig.set ("hexconstantMagnet", 1.0f);
    ASSERT_FALSE (rig.timelineButton (timeline::play).getToggleState());

    // Recorded with the pointer across the hexagon.
    auto& arm = rig.timelineButton (timeline::armRecord);
    ASSERT_TRUE (arm.isEnabled());
    movePointerTo (rig.onScreen ({ gestureFromX, gestureY }));
    rig.runBlocks (20);
    arm.setToggleState (true, juce::sendNotification);
    rig.runBlocks (4);
    for (int x = gestureFromX; x <= gestureToX; x += 10)
    {
        movePointerTo (rig.onScreen ({ x, gestureY }));
        rig.runBlocks (3);
    }
    arm.setToggleState (false, juce::sendNotification);
    rig.runBlocks (4);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { rig.runBlocks (1); return rig.engine().hasRecordedPath(); }, 5000));

    // The magnet is put down off the track and switched off (on only while clicked), so that
    // neither its image nor its rings cross the track; the pointer leaves the hexagon for the
    // movement page, where the edits are made.
    movePointerTo (rig.onScreen ({ 400, 600 }));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { rig.runBlocks (1); return rig.engine().getMagnetPosition().first.y > 0.5f; }, 5000));
    rig.set ("hexconstantMagnet", 0.0f);
    rig.set ("hexclickOnMagnet", 1.0f);
    movePointerTo (rig.movementPage().getScreenBounds().getCentre());
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { rig.runBlocks (1); return ! rig.engine().getMagnetPosition().second; }, 5000));
    EXPECT_EQ (rig.awaitAgreement(), juce::String()) << "the recording";
    const auto whole = rig.drawnSpan();
    ASSERT_GT (whole.getLength(), 250) << whole.getStart() << " to " << whole.getEnd();

    struct Edit
    {
        const char* name;
        std::function<void()> make;
    };
    auto& trims = rig.movementPage().trimSlider;
    const auto cut = [&]
    {
        rig.clickAt (rig.movementPage().cutRecordingButton.getScreenBounds().getCentre());
        // A cut hands the whole of what it kept to the trim.
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&]
        {
            rig.runBlocks (1);
            return trims.getMinValue() == 0.0 && trims.getMaxValue() == 1.0;
        }, 5000)) << trims.getMinValue() << " to " << trims.getMaxValue();
    };
    const Edit edits[] = {
        { "the start trimmed", [&] { rig.dragTrim (true, 0.3); } },
        { "the end trimmed", [&] { rig.dragTrim (false, 0.7); } },
        { "a cut", cut },
        { "the start of the cut recording trimmed", [&] { rig.dragTrim (true, 0.5); } },
        { "a second cut", cut },
    };
    auto span = whole;
    for (const auto& edit : edits)
    {
        edit.make();
        movePointerTo (rig.movementPage().getScreenBounds().getCentre());
        EXPECT_EQ (rig.awaitAgreement(), juce::String()) << edit.name;
        const auto now = rig.drawnSpan();
        EXPECT_LE (now.getLength(), span.getLength()) << edit.name;
        span = now;
    }
    // Cut to 0.3 to 0.7 of the gesture's time, then to the second half of that.
    EXPECT_NEAR (span.getStart(), whole.getStart() + whole.getLength() * 0.5, 25.0);
    EXPECT_NEAR (span.getEnd(), whole.getStart() + whole.getLength() * 0.7, 25.0);

    // A new recording, the pointer away from the hexagon: the old gesture goes at once.
    arm.setToggleState (true, juce::sendNotification);
    EXPECT_EQ (rig.awaitAgreement ("the surface draws no stroke"), juce::String()) << "a new recording";
    EXPECT_TRUE (rig.drawnSpan().isEmpty());
    arm.setToggleState (false, juce::sendNotification);

    const auto shot = editor_test::readScreen (rig.page().getScreenBounds());
    if (shot.isValid())
        editor_test::writePng (shot.toImage(), "recording-trimmed-and-cut-twice");
    rig.closeEditor();
}
