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

namespace
{
// What juce::TooltipWindow polls with: a timer of its own (its private base, at this interval) and
// the desktop's global mouse listeners, whose timer asks the display for the pointer.
constexpr int tooltipPollMilliseconds = 123;

juce::Timer& pollTimerOf (juce::TooltipWindow& window)
{
    return (juce::Timer&) window; // NOLINT: the base is private; the cast names it as the header declares it
}
} // namespace

CustomToolTipWindow::CustomToolTipWindow (juce::Component* parent, int millisecondsBeforeTipAppears)
    : juce::TooltipWindow (parent, millisecondsBeforeTipAppears)
{
    pointerPresence.onChange = [this] (bool inside) { pollPointer (inside); };
    parentHierarchyChanged();
}

CustomToolTipWindow::~CustomToolTipWindow()
{
    pointerPresence.onChange = nullptr;
    pointerPresence.watch (nullptr);
}

void CustomToolTipWindow::parentHierarchyChanged()
{
    juce::TooltipWindow::parentHierarchyChanged();

    // A tooltip window of its own on the desktop serves every window: it always polls.
    auto* window = getParentComponent() != nullptr ? getTopLevelComponent() : nullptr;
    pointerPresence.watch (window);
    pollPointer (window == nullptr || pointerPresence.isInside());
}

bool CustomToolTipWindow::isPollingPointer() const
{
    return pollTimerOf (const_cast<CustomToolTipWindow&> (*this)).isTimerRunning();
}

void CustomToolTipWindow::pollPointer (bool shouldPoll)
{
    if (! juce::Desktop::getInstance().getMainMouseSource().canHover())
        return;

    auto& timer = pollTimerOf (*this);
    if (shouldPoll)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        if (! timer.isTimerRunning())
            timer.startTimer (tooltipPollMilliseconds);
        return;
    }

    timer.stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    hideTip();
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
