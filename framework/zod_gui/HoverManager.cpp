/*
 * Tracks hovering as component properties. HoverManager, added as a mouse listener, sets "Hovered"
 * and "DragHovered" on the component each event came from, writing and repainting only when a flag
 * changes. HoverGroupManager polls on a timer, treats its members plus a margin as one zone,
 * writes the result into every member's "Hovered" and calls onHoverChanged on each tick. Given an
 * area, a PointerPresence reports entry and exit; the timer restarts on entry and stops once the
 * group reads as unhovered with the pointer outside.
 */
#include "framework/zod_gui/HoverManager.h"
#include "framework/zod_gui/ComponentProperties.h"

namespace zod::gui
{
namespace
{
void setFlag (juce::Component* component, const juce::Identifier& key, bool on)
{
    if (component == nullptr)
        return;
    auto& properties = component->getProperties();
    // An absent property reads as false, so setting false on an untagged component causes no
    // repaint.
    if (static_cast<bool> (properties.getWithDefault (key, false)) == on)
        return;
    properties.set (key, on);
    component->repaint();
}
} // namespace

void HoverManager::setHover (juce::Component* component, bool on)
{
    setFlag (component, sHoveredIdentifier, on);
}

void HoverManager::setDragHover (juce::Component* component, bool on)
{
    setFlag (component, sDragHoveredIdentifier, on);
}

void HoverManager::mouseEnter (const juce::MouseEvent& event)
{
    setHover (event.eventComponent, true);
    // A drag that began on another component marks this one drag-hovered as soon as it enters.
    setDragHover (event.eventComponent, event.mouseWasDraggedSinceMouseDown());
}

void HoverManager::mouseMove (const juce::MouseEvent& event)
{
    setDragHover (event.eventComponent, event.mouseWasDraggedSinceMouseDown());
}

void HoverManager::mouseExit (const juce::MouseEvent& event)
{
    setHover (event.eventComponent, false);
    setDragHover (event.eventComponent, false);
}

void HoverManager::mouseDrag (const juce::MouseEvent& event)
{
    setDragHover (event.eventComponent, true);
}

void HoverManager::mouseUp (const juce::MouseEvent& event)
{
    setDragHover (event.eventComponent, false);
}

HoverGroupManager::HoverGroupManager()
{
    // Polls from construction; without an area the timer never stops.
    startTimerHz (pollHz);
}

HoverGroupManager::~HoverGroupManager()
{
    // Cleared first, so no late presence change can call pointerMoved during destruction.
    presence.onChange = nullptr;
    stopTimer();
}

void HoverGroupManager::addComponent (juce::Component* component)
{
    components.push_back (component);
}

void HoverGroupManager::pollWhilePointerOver (juce::Component* area)
{
    // A null area leaves watchingArea false, which keeps polling unconditional.
    watchingArea = area != nullptr;
    presence.onChange = [this] (bool inside) { pointerMoved (inside); };
    presence.watch (area);
    pointerMoved (presence.isInside());
}

void HoverGroupManager::pointerMoved (bool inside)
{
    // Inside the area, or with no area, the timer must run; outside, one more poll lets
    // timerCallback stop it once the group is unhovered.
    if (inside || ! watchingArea)
    {
        if (! isTimerRunning())
            startTimerHz (pollHz);
        return;
    }

    // Once more now, so the group reads as left at once; the timer stops once it does.
    timerCallback();
}

bool HoverGroupManager::isGroupHovered() const
{
    if (! enabled)
        return false;

    if (isCoveredAt != nullptr && (! watchingArea || presence.isInside()))
    {
        // With an area, the position comes from the last event seen there rather than from the
        // desktop.
        const auto screenPosition = watchingArea && presence.getArea() != nullptr
                                        ? presence.getArea()->localPointToGlobal (presence.getLastPosition().toInt())
                                        : juce::Desktop::getMousePosition();
        if (isCoveredAt (screenPosition))
            return false;
    }

    for (auto* component : components)
    {
        if (component == nullptr)
            continue;
        auto* parent = component->getParentComponent();
        // A member with no parent has no coordinate space for the margin test.
        if (parent == nullptr)
            continue;

        // Watching an area, the pointer is where its last event there left it: the display is not asked.
        if (watchingArea ? PointerPresence::isUnderPointer (*component) : component->isMouseOverOrDragging (true))
            return true;

        // Half-open rectangle: left and top edges inside, right and bottom outside. A pointer that
        // has left the watched area is in no margin.
        const auto zone = component->getBounds().expanded (margin);
        if (watchingArea && ! presence.isInside())
            continue;
        const auto pointer = watchingArea ? parent->getLocalPoint (presence.getArea(), presence.getLastPosition().toInt())
                                          : parent->getMouseXYRelative();
        // Example: a 100x20 member at (10,10) grows to a 124x44 zone at (-2,-2), so a pointer at
        // (115,15) in the parent still counts as hovering it.
        if (zone.contains (pointer) && component->isVisible())
            return true;
    }
    return false;
}

void HoverGroupManager::timerCallback()
{
    const bool nowHovered = isGroupHovered();

    for (auto* component : components)
        if (component != nullptr)
            component->getProperties().set (sHoveredIdentifier, nowHovered);

    // Called on every tick, whether the result changed or not.
    if (onHoverChanged)
        onHoverChanged (nowHovered);

    if (nowHovered != hovered)
        for (auto* component : components)
            if (component != nullptr)
                component->repaint();

    hovered = nowHovered;

    // Stops only with an area; the next entry restarts the timer through pointerMoved.
    if (watchingArea && ! hovered && ! presence.isInside())
        stopTimer();
}
} // namespace zod::gui
