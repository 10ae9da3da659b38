/*
 * Draws a path's soft shadow by filling the shifted path white into a single-channel mask,
 * blurring the mask and drawing it in the caller's colour.
 */
#include "panels/PathShadow.h"
#include "panels/StackBlur.h"

void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset)
{
    if (radius <= 0)
        return;

    // The blur stops at its largest radius; a wider margin would only grow the mask.
    radius = std::min (radius, maxStackBlurRadius);
    // Radius 14 gives a 15 px margin around the shifted path, room for the blur to spread.
    const int margin = radius + 1;

    const auto shadowBounds = path.getBounds().getSmallestIntegerContainer() + offset;
    const auto area = shadowBounds.expanded (margin).getIntersection (g.getClipBounds().expanded (margin));
    if (area.getWidth() < 2 || area.getHeight() < 2)
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics maskGraphics (mask);
        maskGraphics.setColour (juce::Colours::white);
        // Maps the area's top-left corner to the mask's origin while applying the offset.
        maskGraphics.fillPath (path, juce::AffineTransform::translation ((float) (offset.x - area.getX()),
                                                                         (float) (offset.y - area.getY())));
    }
    applyStackBlur (mask, radius);

    g.setColour (colour);
    // Passing true fills the mask's alpha with the current colour instead of drawing the mask as
    // grey.
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}
