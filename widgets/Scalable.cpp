/*
 * Holds a scale factor. For a Scalable that is also a Component, it passes each change down to its
 * Scalable children before laying itself out again.
 */
#include "widgets/Scalable.h"

void Scalable::setScaleFactor (float newFactor)
{
    if (newFactor == scaleFactor)
        return;

    scaleFactor = newFactor;

    if (auto* component = dynamic_cast<juce::Component*> (this))
    {
        for (auto* child : component->getChildren())
            if (auto* scalableChild = dynamic_cast<Scalable*> (child))
                scalableChild->setScaleFactor (newFactor);

        component->resized();
    }
}

juce::Rectangle<int> Scalable::getScaledBounds() const noexcept
{
    // For example, base bounds of 100 × 40 at a factor of 1.5 give 150 × 60.
    return (baseBounds * scaleFactor).toNearestInt();
}
