/*
 * Sets the pixel box and derives both transforms from its width alone, with the centre half a
 * width right of and below the top-left corner. scalePositionToNormOld instead scales each axis by
 * its own half-size, so the two agree only on a square box.
 */
#include "hexagon/HexagonCoordinates.h"

void HexagonCoordinatesUtility::setHexagonBounds (juce::Rectangle<int> box)
{
    bounds = box;
    if (box.isEmpty())
    {
        normToPixels = pixelsToNorm = {};
        return;
    }

    const float scale = (float) box.getWidth() * 0.5f;
    const int half = box.getWidth() / 2;
    normToPixels = juce::AffineTransform::scale (scale, scale).translated ((float) (box.getX() + half), (float) (box.getY() + half));
    pixelsToNorm = normToPixels.inverted();
}

bool HexagonCoordinatesUtility::scalePositionToNormOld (juce::Point<float>& p) const
{
    if (bounds.isEmpty())
        return false;

    const float mx = (float) (bounds.getX() + bounds.getWidth() / 2);
    const float my = (float) (bounds.getY() + bounds.getHeight() / 2);
    p = { (p.x - mx) / ((float) bounds.getWidth() * 0.5f), (p.y - my) / ((float) bounds.getHeight() * 0.5f) };
    return true;
}
