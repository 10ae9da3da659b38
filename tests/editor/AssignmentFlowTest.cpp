// The editor between the Effects page and the hexagon during an assignment: hovering knobs and
// drag handles sets the hexagon's flow state and marks the Effects page's knobs, a press on a knob
// toggles its source's modulation panel, and assigned sliders show their modulation ring.
#include "editor/EditorRig.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/MeterManager.h"
#include "framework/zod_synth/ModulationManager.h"

#include <climits>
#include <cmath>

using editor_test::EditorRig;

namespace
{
// Assignation values on the 1-to-7 scale that assign() takes; the follower, 7, lands on channel 6,
// which is why its panel is index 6 below.
constexpr int macro3 = 3, follower = 7;

// Each test gets a fresh rig with the editor open, and the helpers reach its inner component, the
// hexagon and the mapping matrix.
class AssignmentFlow : public ::testing::Test
{
protected:
    void SetUp() override { rig.openEditor(); }

    VirodudiAudioProcessorEditorComponent& inner() { return rig.inner(); }
    VirodudiComponent& hexagon() { return inner().getHexagon(); }
    zod::synth::MappingMatrixGui& matrix() { return inner().getMappingMatrixGui(); }

    // Assignation k (1 to 7) follows macro k, whose channel is k - 1; 0 removes the assignment.
    void assign (int destination, int assignation) { matrix().assignGuis[destination]->makeAssignation (assignation - 1); }

    // The Effects page's slider of a destination (its component ID is the destination + 1).
    juce::Slider& effectSlider (int destination)
    {
        // Searches delay one, delay two and reverb in that order and returns the first slider
        // whose ID matches.
        auto& page = inner().getEffectsPage();
        for (auto* set : { &page.delayOneGui.sliderWidgets, &page.delayTwoGui.sliderWidgets, &page.reverbGui.sliderWidgets })
            for (auto* slider : *set)
                if (slider->getComponentID() == juce::String (destination + 1))
                    return *slider;
        // The failure is recorded, but the caller still gets a real slider (the first of delay
        // one), so a missing slider never leaves a dangling reference.
        ADD_FAILURE() << "no slider for destination " << destination;
        return *page.delayOneGui.sliderWidgets[0];
    }

    // "SelectedModulator" of every effect slider, when they all agree; -1 otherwise.
    int selectedModulator()
    {
        auto& page = inner().getEffectsPage();
        // INT_MIN means no slider read yet, so a page with no sliders at all yields INT_MIN, not
        // -1.
        int common = INT_MIN;
        for (auto* set : { &page.delayOneGui.sliderWidgets, &page.delayTwoGui.sliderWidgets, &page.reverbGui.sliderWidgets })
            for (auto* slider : *set)
            {
                // A slider without the property counts as 0. With values 3, 3, 0, the third
                // differs from 3 and -1 is returned.
                const int value = (int) slider->getProperties().getWithDefault (sSelectedModulatorIdentifier, 0.0);
                if (common != INT_MIN && value != common)
                    return -1;
                common = value;
            }
        return common;
    }

    EditorRig rig;
};

const int delayFeedback = 3;   // a delay A control
const int reverbControl = 40;  // a reverb control
} // namespace

TEST_F (AssignmentFlow, KnobHoverShowsItsSourceOnTheHexagonAndMarksTheKnobsThatShareIt)
{
    // Gives the delay feedback knob a source, so hovering it has an assignation (3) to show.
    assign (delayFeedback, macro3);

    struct Case
    {
        VirodudiComponent::CornerState state;
        bool on;
        VirodudiComponent::CornerState expectedState;
        int expectedMarks;
    };
    // Only a knob hover marks the sliders, with the hovered knob's assignation. A handle hover
    // sets the state but marks nothing. Either exit returns the state to None.
    const Case cases[] = {
        { VirodudiComponent::KnobHovered, true, VirodudiComponent::KnobHovered, macro3 },
        { VirodudiComponent::KnobHovered, false, VirodudiComponent::None, 0 },
        { VirodudiComponent::DragSourceHovered, true, VirodudiComponent::DragSourceHovered, 0 },
        { VirodudiComponent::DragSourceHovered, false, VirodudiComponent::None, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "state " << (int) c.state << (c.on ? " enter" : " exit"));
        inner().setHoverFlow (c.state, delayFeedback, c.on);
        EXPECT_EQ (hexagon().getAssignFlowState(), c.expectedState);
        // The assignation survives every exit; only the state goes back to None.
        EXPECT_EQ (hexagon().getAssignFlowAssignation(), macro3);
        EXPECT_EQ (selectedModulator(), c.expectedMarks);
    }

    // A handle's enter and exit leave the knob marks as they are.
    inner().getEffectsPage().setHoveredSlider (5);
    // Marking slider 5 first makes any change by the handle's enter or exit show up in
    // selectedModulator().
    inner().setHoverFlow (VirodudiComponent::DragSourceHovered, delayFeedback, true);
    EXPECT_EQ (selectedModulator(), 5);
    inner().setHoverFlow (VirodudiComponent::DragSourceHovered, delayFeedback, false);
    EXPECT_EQ (selectedModulator(), 5);
}

TEST_F (AssignmentFlow, HoveringAnUnassignedKnobShowsNoSource)
{
    // The reverb control has no source here, so the state changes but the assignation stays 0 and
    // no knob is marked.
    inner().setHoverFlow (VirodudiComponent::KnobHovered, reverbControl, true);
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::KnobHovered);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), 0);
    EXPECT_EQ (selectedModulator(), 0);
}

TEST_F (AssignmentFlow, PressOnAKnobTogglesThePanelOfItsSource)
{
    auto& panels = hexagon().modulationPanels;

    // The follower is channel 6, so that panel opens while its neighbour stays shut. A second
    // press on the same knob closes it again.
    assign (reverbControl, follower);
    inner().parameterRightClicked (reverbControl);
    EXPECT_TRUE (panels.isVisible (6));
    EXPECT_FALSE (panels.isVisible (5));
    inner().parameterRightClicked (reverbControl);
    EXPECT_FALSE (panels.anyVisible());

    // Unassigned: nothing opens, and an open panel stays open.
    inner().parameterRightClicked (delayFeedback);
    EXPECT_FALSE (panels.anyVisible());
    // Opens macro 3's panel (channel 2), then removes the assignment. The press on the now
    // unassigned knob must leave that panel open.
    assign (delayFeedback, macro3);
    inner().parameterRightClicked (delayFeedback);
    assign (delayFeedback, 0);
    inner().parameterRightClicked (delayFeedback);
    EXPECT_TRUE (panels.isVisible (2));
}

TEST_F (AssignmentFlow, IndicesOutsideTheDestinationsChangeNothing)
{
#if JUCE_DEBUG
    // Runs only in release builds, where these indices must be ignored quietly.
    GTEST_SKIP() << "debug builds assert on a destination outside the list";
#endif
    // Every destination follows the follower, and a handle hover is set at destination 0. An
    // out-of-range index that slipped through would change the panels, state, assignation or marks
    // checked below.
    for (int i = 0; i < matrix().assignGuis.size(); ++i)
        assign (i, follower);
    inner().setHoverFlow (VirodudiComponent::DragSourceHovered, 0, true);

    // Below the range, one past its end, and both int extremes. None may open a panel, change the
    // hover, mark a knob or start a drag (the dragged index stays -1 and no image is made).
    for (int index : { -1, (int) matrix().assignGuis.size(), INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        inner().parameterRightClicked (index);
        inner().setHoverFlow (VirodudiComponent::KnobHovered, index, true);
        inner().setHoverFlow (VirodudiComponent::KnobHovered, index, false);
        inner().startDraggingFlow ("Feedback", index, &effectSlider (0));

        EXPECT_FALSE (hexagon().modulationPanels.anyVisible());
        EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::DragSourceHovered);
        EXPECT_EQ (hexagon().getAssignFlowAssignation(), follower);
        EXPECT_EQ (selectedModulator(), 0);
        EXPECT_EQ (inner().getDraggedAssignationIndex(), -1);
        EXPECT_FALSE (inner().getDragImage().isValid());
    }
}

TEST_F (AssignmentFlow, TargetHoverWithoutADragChangesNothing)
{
    // Hovering a drop target with no drag running must neither make a drag image nor start a drag.
    inner().itemDragHover (true);
    inner().itemDragHover (false);
    EXPECT_FALSE (inner().getDragImage().isValid());
    EXPECT_FALSE (inner().isDragAndDropActive());
}

TEST_F (AssignmentFlow, RepelStateSwitchesThePathCursorToggleWithNotification)
{
    auto& repel = inner().getPathCursorPage().repelButton;
    int clicks = 0;
    // Counting clicks shows that setRepelState notifies on each change, not only sets the toggle.
    repel.onClick = [&] { ++clicks; };

    inner().setRepelState (true);
    EXPECT_TRUE (repel.getToggleState());
    EXPECT_EQ (clicks, 1);
    inner().setRepelState (false);
    EXPECT_FALSE (repel.getToggleState());
    EXPECT_EQ (clicks, 2);
}

TEST_F (AssignmentFlow, AssignedSlidersShowTheirSourceOnTheModulationRing)
{
    // The two slider properties behind the ring: whether it is shown, and its level.
    const auto& hasRing = ModulationMeterManager::sModMeterIdentifier;
    const auto& ringValue = RotaryKnobMeterManager::sMeterValueIdentifier;
    auto& slider = effectSlider (delayFeedback);
    auto& other = effectSlider (reverbControl);
    auto* source = rig.processor->getModulationManager().getDataSource (delayFeedback);
    ASSERT_NE (source, nullptr);
    // The audio thread's last level, left from before the assignment.
    const_cast<MeterDataSource*> (source)->value.store (0.8f);

    EXPECT_FALSE ((bool) slider.getProperties().getWithDefault (hasRing, false));

    // Assigning shows the ring at 0, not at the stale 0.8 the source still holds.
    assign (delayFeedback, macro3);
    EXPECT_TRUE ((bool) slider.getProperties()[hasRing]);
    EXPECT_EQ ((double) slider.getProperties()[ringValue], 0.0);

    // New levels reach the ring through the message loop, so the test pumps until it reads 0.4.
    const_cast<MeterDataSource*> (source)->value.store (0.4f);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return std::abs ((double) slider.getProperties()[ringValue] - 0.4) < 1.0e-6; },
                                                  30000));

    // An unassigned slider never shows a ring, whatever its source reads.
    test_support::pumpMessages (100);
    EXPECT_FALSE ((bool) other.getProperties().getWithDefault (hasRing, false));

    // Unassigning hides the ring and stops its updates. The 0.1 stored afterwards never arrives,
    // and the ring keeps 0.4.
    assign (delayFeedback, 0);
    EXPECT_FALSE ((bool) slider.getProperties()[hasRing]);
    const_cast<MeterDataSource*> (source)->value.store (0.1f);
    test_support::pumpMessages (150);
    EXPECT_NEAR ((double) slider.getProperties()[ringValue], 0.4, 1.0e-6);

    // An assignment made through the host reaches the ring on the widget's next tick.
    auto* parameter = matrix().assignGuis[reverbControl]->assignParameter;
    // Sets the assignment through the parameter, as a host would, without makeAssignation. The
    // test therefore waits for the ring instead of checking at once.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) follower));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return (bool) other.getProperties().getWithDefault (hasRing, false); }, 30000));
    // As with a direct assignment, the ring starts at 0.
    EXPECT_EQ ((double) other.getProperties()[ringValue], 0.0);
}
