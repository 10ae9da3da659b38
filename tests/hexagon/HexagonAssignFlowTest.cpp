// The assignment flow as the hexagon's corners show it: the state each corner takes for every flow
// step and macro, the marks of an open modulation panel, and which panel opening a control's
// assignment toggles.
#include "editor/EditorRig.h"

using editor_test::EditorRig;
using State = VirodudiComponent::CornerState;

namespace
{
// The editor is opened in SetUp, so every test starts with the hexagon page built.
struct Flow : public ::testing::Test
{
    void SetUp() override { rig.openEditor(); }

    VirodudiComponent& page() { return rig.inner().getHexagon(); }

    // Corners brought forward lie above the spokes (the layer that holds them); corners sent back
    // lie beneath everything.
    bool inFront (int corner)
    {
        // Front or back is judged by child order: a corner is in front when its index is above the
        // spoke layer's.
        return page().getIndexOfChildComponent (page().corners[corner]) > page().getIndexOfChildComponent (&page().spokeLayer);
    }

    // Every corner's state and whether it is in front, as "state/front" per corner.
    juce::String corners()
    {
        juce::StringArray parts;
        // The corners are indexed 0 to 6, while expected counts macros 1 to 7, so macro k is
        // corner k - 1. A result reads like "1f 0b ...".
        for (int i = 0; i < 7; ++i)
            parts.add (juce::String ((int) page().corners[i]->state) + (inFront (i) ? "f" : "b"));
        return parts.joinIntoString (" ");
    }

    // Macro 0 matches no position, so every corner then takes the others' state.
    static juce::String expected (State own, bool ownFront, State others, bool othersFront, int macro)
    {
        juce::StringArray parts;
        for (int i = 1; i <= 7; ++i)
            parts.add (i == macro ? juce::String ((int) own) + (ownFront ? "f" : "b")
                                  : juce::String ((int) others) + (othersFront ? "f" : "b"));
        return parts.joinIntoString (" ");
    }

    EditorRig rig;
};
} // namespace

TEST_F (Flow, EveryStateForEveryMacroGivesTheCornersTheirLook)
{
    // k = 0 covers the case with no own corner.
    for (int k = 0; k <= 7; ++k)
        for (auto state : { State::None, State::Assigned, State::KnobHovered, State::DragSourceHovered, State::Dragging, State::DragOver })
        {
            SCOPED_TRACE (testing::Message() << "state " << (int) state << ", macro " << k);
            page().setAssignFlowState (state, k);

            juce::String want;
            // In None, every corner is idle and at the back. In KnobHovered, only the own corner
            // comes forward. In every other state, the own corner shows Assigned and the others
            // show the state, all in front.
            if (state == State::None)
                want = expected (State::None, false, State::None, false, k);
            else if (state == State::KnobHovered)
                want = expected (State::KnobHovered, true, State::None, false, k);
            else
                want = expected (State::Assigned, true, state, true, k);
            EXPECT_EQ (corners(), want);

            for (auto* target : rig.inner().getMappingMatrixGui().assignButtons)
                EXPECT_EQ (target->isVisible(), state == State::Dragging);
            EXPECT_EQ (page().isAssignFlowIdle(), state == State::None);
        }
}

TEST_F (Flow, TheSpokesTakeClicksOnlyOutsideAFlowInSelectMode)
{
    auto& select = *rig.inner().getPathCursorPage().virodudiGui.buttonWidgets[virodudi::select];
    for (bool selectOn : { false, true })
    {
        select.setToggleState (selectOn, juce::sendNotification);
        // None comes last again, to check that clicks return once the flow is idle.
        for (auto state : { State::None, State::KnobHovered, State::Dragging, State::None })
        {
            SCOPED_TRACE (testing::Message() << "select " << selectOn << ", state " << (int) state);
            page().setAssignFlowState (state, 2);
            bool self = false, children = false;
            page().sliderOverlay.getInterceptsMouseClicks (self, children);
            // The overlay takes clicks only with select on and the flow idle, while its visibility
            // follows select alone.
            EXPECT_EQ (self, selectOn && state == State::None);
            EXPECT_EQ (children, selectOn && state == State::None);
            EXPECT_EQ (page().sliderOverlay.isVisible(), selectOn);
        }
    }
}

TEST_F (Flow, AnOpenPanelKeepsItsMarksWhenAHoverEnds)
{
    page().openAssignmentWindow (1);
    // Panel index i marks macro i + 1, so panel 1 marks macro 2.
    EXPECT_EQ (corners(), expected (State::DragOver, true, State::Dragging, true, 2));

    page().setAssignFlowState (State::DragSourceHovered, 5);
    // A hover overrides the panel's marks. When it ends with None, the panel's marks return
    // instead of everything going idle.
    EXPECT_EQ (corners(), expected (State::Assigned, true, State::DragSourceHovered, true, 5));
    page().setAssignFlowState (State::None, 5);
    EXPECT_EQ (corners(), expected (State::DragOver, true, State::Dragging, true, 2));

    page().modulationPanelClosed();
    EXPECT_EQ (corners(), expected (State::None, false, State::None, false, 0));
    page().modulationPanelOpened (7);
    EXPECT_EQ (corners(), expected (State::DragOver, true, State::Dragging, true, 7));
}

TEST_F (Flow, OpeningAnAssignmentTogglesOnlyPanelsThatExist)
{
    auto& panels = page().modulationPanels;
    // The index 7 and the other out-of-range values open nothing and leave the corners idle.
    for (int index : { 7, -1, 100, std::numeric_limits<int>::min() })
    {
        page().openAssignmentWindow (index);
        EXPECT_FALSE (panels.anyVisible()) << index;
        EXPECT_EQ (corners(), expected (State::None, false, State::None, false, 0));
    }

    page().openAssignmentWindow (0);
    EXPECT_TRUE (panels.isVisible (0));
    EXPECT_EQ (corners(), expected (State::DragOver, true, State::Dragging, true, 1));
    // Opening the same index again closes its panel and clears the marks.
    page().openAssignmentWindow (0);
    EXPECT_FALSE (panels.anyVisible());
    EXPECT_EQ (corners(), expected (State::None, false, State::None, false, 0));
}

TEST_F (Flow, OpeningAPanelClosesTheOneOpenBeforeAndMovesTheMarks)
{
    auto& panels = page().modulationPanels;
    auto& processor = *rig.processor;
    page().openAssignmentWindow (0);
    // The processor is given the bounds of the open panel.
    EXPECT_EQ (processor.modulationPanelBounds, panels[0].getBounds().toFloat());

    // The old panel is reported hidden once; the marks end on the new panel, so they were
    // cleared for the old one before the new one was marked.
    struct Watch : juce::ComponentListener
    {
        // Only changes to hidden are counted.
        void componentVisibilityChanged (juce::Component& c) override { closings += c.isVisible() ? 0 : 1; }
        int closings = 0;
    } watch;
    panels[0].addComponentListener (&watch);

    page().openAssignmentWindow (5);
    panels[0].removeComponentListener (&watch);

    EXPECT_EQ (watch.closings, 1);
    EXPECT_FALSE (panels.isVisible (0));
    EXPECT_TRUE (panels.isVisible (5));
    // The processor now holds panel 5's bounds.
    EXPECT_EQ (processor.modulationPanelBounds, juce::Rectangle<float> (70.0f, 428.0f, 384.0f, 236.0f));
    EXPECT_EQ (corners(), expected (State::DragOver, true, State::Dragging, true, 6));

    panels.setAllVisible (false);
    // With every panel hidden, the bounds are empty and sit at the origin.
    EXPECT_TRUE (processor.modulationPanelBounds.isEmpty());
    EXPECT_EQ (processor.modulationPanelBounds.getPosition(), juce::Point<float>());
}
