#pragma once

#include <JuceHeader.h>

/** A panel that follows a scale factor of its own, on top of a base rectangle in unscaled pixels.

    The owner sets the base rectangle and gives the panel `getScaledBounds()` as its bounds; the
    panel lays its children out for `getScaleFactor()`. A new factor reaches every direct child
    that is itself Scalable (and, through them, theirs) before the panel's own `resized()`, so a
    panel always lays out children that already know the factor.

    The factor starts at 1.0. The editor scales as a whole through its transform, so nothing in
    the product changes it. */
class Scalable
{
public:
    virtual ~Scalable() = default;

    /** Same factor: nothing. Otherwise stores it, passes it to the direct Scalable children and
        calls `resized()` when this is a component. Requests no repaint. */
    virtual void setScaleFactor (float newFactor);

    float getScaleFactor() const noexcept { return scaleFactor; }

    void setBaseBounds (juce::Rectangle<float> newBase) noexcept { baseBounds = newBase; }
    juce::Rectangle<float> getBaseBounds() const noexcept { return baseBounds; }

    /** The base rectangle times the factor, each of x, y, width and height to the nearest integer. */
    juce::Rectangle<int> getScaledBounds() const noexcept;

protected:
    float scaleFactor = 1.0f;
    juce::Rectangle<float> baseBounds;
};
