// The tutorial's box stays under the pointer: in "Setting Min & Max Values" (step 16) the box has
// moved aside for Slider 1's modulation panel; the user closes the panel with its cross, then
// clicks where the box's forward arrow was, with the display's real pointer. The arrow is still
// there. Pictures of the step before and after the panel closes go to
// artefacts/tutorial-step16-panel-open.png and -closed.png.
#include "editor/EditorPictures.h"
#include "support/PointerEvents.h"
#include "support/Xdotool.h"
#include "tests/hexagon/PageModes.h"

namespace
{
using hexagon_test::PageRig;

constexpr int minMaxStep = 15;

bool displayShowsPointer()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() && test_support::haveXdotool();
}

// The pointer moved onto a screen point until the editor finds it over the component; false when
// it never does there.
bool pointOnto (juce::Component& target, juce::Point<int> screen)
{
    int attempt = 0;
    return test_support::pumpPointerEventsUntil (
        [&]
        {
            // The editor learns where the pointer is only from its motion, so each try moves it.
            test_support::movePointerTo (screen + juce::Point<int> (attempt++ % 2, 0));
            return test_support::pumpPointerEventsUntil ([&] { return target.isShowing() && target.isMouseOver (false); }, 300);
        },
        30000);
}

juce::Rectangle<int> areaInEditor (VirodudiAudioProcessorEditorComponent& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}

void keepPicture (PageRig& rig, const juce::String& name)
{
    // Drawn through the editor's context: the screen shows it after a few frames.
    test_support::pumpPointerEvents (300);
    const auto screen = editor_test::readScreen (rig.editor->getScreenBounds());
    if (screen.isValid())
        editor_test::writePng (screen.toImage(), name);
}
} // namespace

TEST (TutorialStepBoxWindow, ClosingTheMinMaxPanelLeavesTheForwardArrowUnderThePointer)
{
    if (! displayShowsPointer())
        GTEST_SKIP() << "needs a display and xdotool: the test command runs this under Xvfb with them";

    PageRig rig;
    page_modes::showTutorialAt (rig, minMaxStep);
    ASSERT_TRUE (test_support::showAtTopLeftOnDisplay (*rig.editor));
    auto& editor = rig.inner();
    auto& tutorial = editor.getOnboarding();
    auto& step = tutorial.getStep (minMaxStep);
    ASSERT_EQ (step.getTitle(), "Your Turn! - Setting Min & Max Values");
    const auto tableBox = step.getShownBox();

    // The panel the previous step's drop opens; the box makes way for it on the editor's timer.
    auto& panel = rig.page().modulationPanels[0];
    rig.page().openAssignmentWindow (0);
    ASSERT_TRUE (panel.isShowing());
    ASSERT_TRUE (test_support::pumpPointerEventsUntil ([&] { return ! step.getShownBox().intersects (areaInEditor (editor, panel)); }, 30000))
        << "the box " << step.getShownBox().toString() << " covers the panel " << areaInEditor (editor, panel).toString();
    const auto aside = step.getShownBox();
    EXPECT_NE (aside, tableBox) << "the table's place covers the panel: the box has moved";
    keepPicture (rig, "tutorial-step16-panel-open");

    const auto arrow = step.getNextButton().getScreenBounds().getCentre();

    // The cross, clicked as the user would.
    ASSERT_TRUE (pointOnto (panel.closeButton, panel.closeButton.getScreenBounds().getCentre())) << "the panel's cross was not reached";
    test_support::xdotool ({ "click", "1" });
    ASSERT_TRUE (test_support::pumpPointerEventsUntil ([&] { return ! panel.isVisible(); }, 30000)) << "the panel did not close";

    // What the editor's timer does while the step shows, however often it runs.
    for (int i = 0; i < 3; ++i)
    {
        tutorial.updatePlacement();
        test_support::pumpPointerEvents (120);
    }
    EXPECT_TRUE (step.getShownBox() == aside) << "the box moved from " << aside.toString() << " to " << step.getShownBox().toString();
    EXPECT_TRUE (rig.processor->overlayBounds == aside.toFloat()) << "the eye blurs behind the box where it is, not at "
                                                                  << rig.processor->overlayBounds.toString();
    keepPicture (rig, "tutorial-step16-panel-closed");

    // A click where the arrow was moves the tutorial on.
    EXPECT_TRUE (pointOnto (step.getNextButton(), arrow)) << "nothing of the arrow is under the pointer any more";
    test_support::xdotool ({ "click", "1" });
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return tutorial.getCurrentStep() == minMaxStep + 1; }, 30000));

    test_support::xdotool ({ "mouseup", "1" });
    rig.closeEditor();
}
