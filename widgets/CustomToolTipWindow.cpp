#include "widgets/CustomToolTipWindow.h"
#include "framework/zod_gui/ComponentProperties.h"

namespace
{
juce::Component* findEditorArea (juce::Component& control)
{
    for (auto* c = control.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c->getComponentID() == CustomToolTipWindow::editorAreaID)
            return c;
    return nullptr;
}

bool isDisabledItself (juce::Component& control)
{
    auto* parent = control.getParentComponent();
    return ! control.isEnabled() && (parent == nullptr || parent->isEnabled());
}
} // namespace

CustomToolTipWindow::CustomToolTipWindow (juce::Component* parent, int millisecondsBeforeTipAppears)
    : juce::TooltipWindow (parent, millisecondsBeforeTipAppears)
{
}

bool CustomToolTipWindow::servesControl (juce::Component& control) const
{
    bool leftOfSplit = false;

    if (auto* area = findEditorArea (control))
    {
        // Logical pixels of the area: the editor's transform sits above it, so the scale drops out.
        leftOfSplit = area->getLocalPoint (&control, juce::Point<float>()).x < (float) splitX;
    }
    else
    {
        const auto dx = control.getScreenX() - getTopLevelComponent()->getScreenX();
        leftOfSplit = dx < splitX;
    }

    return leftOfSplit == (getComponentID() == mainPanelID);
}

juce::String CustomToolTipWindow::decorateTip (juce::Component& control, const juce::String& text)
{
    auto title = control.getName();

    if (! zod::gui::isEnabled (control))
        title << " (Disabled)";
    else if (isDisabledItself (control))
        title << " (Mapped to Hexagon)";

    return title + "\r\n" + text;
}

juce::String CustomToolTipWindow::getTipFor (juce::Component& control)
{
    if (! isEnabled() || ! servesControl (control))
        return {};

    const auto text = juce::TooltipWindow::getTipFor (control);
    if (text.isEmpty())
        return {};

    return decorateTip (control, text);
}
