#pragma once

#include <JuceHeader.h>

// The hexagon's box in pixels of the hexagon component and the transforms between those pixels and
// the normalised hexagon coordinates: the box centre is (0, 0), its edges lie at +-1 on both axes
// and y grows downwards. Shared by the hexagon page and the surfaces drawn over it.
class HexagonCoordinatesUtility
{
public:
    // Takes a square box; the transforms follow it.
    void setHexagonBounds (juce::Rectangle<int> box);

    // True once a box with area is set. Nothing is converted before, which would divide by zero.
    bool hasBounds() const noexcept { return ! bounds.isEmpty(); }

    // Converts p in place from pixels to normalised coordinates and returns true; while the box is
    // empty p is left as it is and the result is false.
    bool scalePositionToNormOld (juce::Point<float>& p) const;

    juce::Rectangle<int> bounds;
    juce::AffineTransform pixelsToNorm;
    juce::AffineTransform normToPixels;
};

inline bool isFinite (juce::Point<float> p) noexcept { return std::isfinite (p.x) && std::isfinite (p.y); }
