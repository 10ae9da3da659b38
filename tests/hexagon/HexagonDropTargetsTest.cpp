// The mapping matrix's drop targets on the hexagon: one across each spoke's tip and one over the
// centre for the follower, shown only while a control is being dragged.
#include "editor/EditorRig.h"

using editor_test::EditorRig;

TEST (HexagonDropTargets, LieAcrossTheSpokeTipsAndOverTheCentre)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();
    auto& buttons = rig.inner().getMappingMatrixGui().assignButtons;
    ASSERT_EQ (hexagon.getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    ASSERT_EQ (buttons.size(), 7);

    // Macros 1 to 6 at -120, -60, 0, 60, 120 and 180 degrees, 280 px out; 80 deep, 240 across.
    struct Expected
    {
        juce::Point<float> centre;
        bool across; // the long side runs vertically on screen
    };
    const Expected spokes[] = {
        { { 260.0f, 157.5f }, false }, { { 540.0f, 157.5f }, false }, { { 680.0f, 400.0f }, true },
        { { 540.0f, 642.5f }, false }, { { 260.0f, 642.5f }, false }, { { 120.0f, 400.0f }, true },
    };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        auto* button = buttons[i];
        EXPECT_EQ (button->getParentComponent(), &hexagon);
        EXPECT_EQ (button->getComponentID(), juce::String (i));
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (640, 280, 80, 240));
        const auto shown = hexagon.getLocalArea (button, button->getLocalBounds().toFloat());
        EXPECT_NEAR (shown.getCentreX(), spokes[i].centre.x, 1.0f);
        EXPECT_NEAR (shown.getCentreY(), spokes[i].centre.y, 1.0f);
        if (spokes[i].across)
            EXPECT_NEAR (shown.getHeight(), 240.0f, 1.0f);
        // The tip's own point takes the drop.
        const auto tip = button->getLocalPoint (&hexagon, spokes[i].centre);
        EXPECT_TRUE (button->getLocalBounds().toFloat().contains (tip));
    }

    EXPECT_EQ (buttons[6]->getBounds(), juce::Rectangle<int> (330, 330, 140, 140));
    EXPECT_TRUE (buttons[6]->getTransform().isIdentity());
}

TEST (HexagonDropTargets, ShowOnlyWhileAControlIsDragged)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();

    using State = VirodudiComponent::CornerState;
    for (auto state : { State::Dragging, State::None, State::Assigned, State::KnobHovered, State::DragSourceHovered,
                        State::Dragging, State::DragOver })
    {
        SCOPED_TRACE ((int) state);
        hexagon.setAssignFlowState (state, 3);
        for (auto* button : rig.inner().getMappingMatrixGui().assignButtons)
            EXPECT_EQ (button->isVisible(), state == State::Dragging);
    }
}
