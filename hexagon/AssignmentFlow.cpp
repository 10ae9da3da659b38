#include "hexagon/Virodudi.h"

void VirodudiComponent::updateSliderOverlay()
{
    const bool takesClicks = assignFlowIdle && slidersActive;
    sliderOverlay.setInterceptsMouseClicks (takesClicks, takesClicks);
    sliderOverlay.setVisible (slidersActive);

    if (auto* arm = timelineGui.buttonWidgets[timeline::armRecord])
        arm->setEnabled (! slidersActive);
}

void VirodudiComponent::setAssignFlowState (CornerState state, int assignation)
{
    flowState = state;
    flowAssignation = assignation;
    assignFlowIdle = state == None;

    for (auto* target : mappingMatrix.assignButtons)
        target->setVisible (state == Dragging);

    // The control's own corner shows where it belongs; the others take the step under way.
    const auto own = state == KnobHovered ? KnobHovered : Assigned;
    for (int i = 0; i < corners.size(); ++i)
    {
        auto* corner = corners.getUnchecked (i);
        const bool isOwn = i + 1 == assignation;

        if (state == None || state == KnobHovered)
        {
            if (isOwn && state != None)
            {
                corner->toFront (false);
                corner->state = own;
            }
            else
            {
                corner->toBack();
                corner->state = None;
            }
        }
        else
        {
            corner->toFront (false);
            corner->state = isOwn ? own : state;
        }
        corner->repaint();
    }

    updateSliderOverlay();

    // From the pointer on a handle through the drag to the drop or cancel, the magnet stays where
    // it is while the user aims at a corner.
    magnetSurface.suspendMouseInput (state == DragSourceHovered || state == Dragging || state == DragOver
                                     || state == Assigned);

    // A hover or drag that ends gives an open panel its marks back.
    if (state == None)
        for (int j = 0; j < ModulationPanels::numPanels; ++j)
            if (modulationPanels.isVisible (j))
                modulationPanelOpened (j + 1);
}

void VirodudiComponent::modulationPanelOpened (int macro)
{
    for (auto* corner : corners)
    {
        corner->toFront (false);
        corner->state = Dragging;
        corner->repaint();
    }

    if (macro < 1 || macro > corners.size())
    {
        jassertfalse; // panels are numbered 1 to 7
        return;
    }
    auto* corner = corners.getUnchecked (macro - 1);
    corner->toFront (false);
    corner->state = DragOver;
    corner->repaint();
    hidePanelOpenButtonsUnderOpenPanels();
}

void VirodudiComponent::modulationPanelClosed()
{
    for (auto* corner : corners)
    {
        corner->toBack();
        corner->state = None;
        corner->repaint();
    }
    hidePanelOpenButtonsUnderOpenPanels();
}

void VirodudiComponent::hidePanelOpenButtonsUnderOpenPanels()
{
    // Hidden by its alpha: a hidden button would close its panel. The panel above takes its clicks.
    for (auto* button : panelOpenButtons)
    {
        const auto area = getLocalArea (&sliderOverlay, button->getBoundsInParent());
        bool covered = false;
        for (int i = 0; i < ModulationPanels::numPanels && ! covered; ++i)
            covered = modulationPanels.isVisible (i) && modulationPanels[i].getBounds().intersects (area);
        button->setAlpha (covered ? 0.0f : 1.0f);
    }
}

void VirodudiComponent::openAssignmentWindow (int index)
{
    if (index < 0 || index >= modulationPanels.panels.size())
        return;

    // Showing one hides the panel open before; the panels tell the corners either way.
    auto& panel = modulationPanels[index];
    panel.setVisible (! panel.isVisible());
}

//==============================================================================
VirodudiComponent::PanelOpenButton::PanelOpenButton (const juce::String& name, juce::DrawableButton::ButtonStyle buttonStyle,
                                                     juce::Component& p)
    : juce::DrawableButton (name, buttonStyle), panel (p)
{
    panel.addComponentListener (this);
}

VirodudiComponent::PanelOpenButton::~PanelOpenButton()
{
    panel.removeComponentListener (this);
}

void VirodudiComponent::PanelOpenButton::visibilityChanged()
{
    juce::DrawableButton::visibilityChanged();
    if (! isVisible())
        panel.setVisible (false);
}

void VirodudiComponent::PanelOpenButton::buttonStateChanged()
{
    juce::DrawableButton::buttonStateChanged();
    panel.setVisible (getToggleState());
}

void VirodudiComponent::PanelOpenButton::componentVisibilityChanged (juce::Component& c)
{
    if (&c == &panel)
        setToggleState (panel.isVisible(), juce::sendNotification);
}
