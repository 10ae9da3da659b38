#include "framework/zod_gui/PointerPresence.h"

namespace zod::gui
{
PointerPresence::~PointerPresence()
{
    onChange = nullptr;
    watch (nullptr);
}

void PointerPresence::watch (juce::Component* newArea)
{
    if (auto* old = area.getComponent())
        old->removeMouseListener (this);

    area = newArea;
    if (newArea != nullptr)
        newArea->addMouseListener (this, true);
    update();
}

bool PointerPresence::isUnderPointer (const juce::Component& component)
{
    // Leaving one child for another, the framework already names the new one while the old one
    // hears of the exit. During a drag it names the component the drag began on.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse())
            if (under == &component || component.isParentOf (under))
                return true;
    return false;
}

bool PointerPresence::isInside() const
{
    auto* watched = area.getComponent();
    return watched != nullptr && RefreshTick::shows (*watched) && isUnderPointer (*watched);
}

juce::Point<float> PointerPresence::getLastPosition() const
{
    auto* watched = area.getComponent();
    return watched != nullptr ? watched->getLocalPoint (nullptr, lastScreenPosition) : juce::Point<float>();
}

void PointerPresence::active (const juce::MouseEvent& e)
{
    update (e);
    if (onActivity && inside)
        onActivity();
}

void PointerPresence::update (const juce::MouseEvent& e)
{
    lastScreenPosition = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position) : e.position;
    update();
}

void PointerPresence::update()
{
    const bool now = isInside();
    if (now == inside)
        return;

    inside = now;
    // No event comes when the window stops showing: the tick looks while the pointer is inside.
    if (inside)
        joinRefreshTick (nullptr);
    else
        leaveRefreshTick();

    if (onChange)
        onChange (now);
}
} // namespace zod::gui
