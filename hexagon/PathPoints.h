#pragma once

#include <JuceHeader.h>

#include "hexagon/PointComponent.h"

// One point of the drawn path: its anchor and the handle of the segment that ends at it.
struct PathPoint
{
    explicit PathPoint (juce::Point<float> anchorPosition);

    PointComponent anchor { false }, handle { true };
    float distanceFromStart = 0.0f; // pixel length of the path up to the anchor
    bool mouseClicked = true;       // the magnet is on along the segment that ends here
    int index = 0;
    bool showHandle = false;        // the handle shows and its segment is highlighted

    JUCE_DECLARE_NON_COPYABLE (PathPoint)
};

// The path's points in order.
class PathPoints : public juce::OwnedArray<PathPoint>
{
public:
    // The quadratic segment's control point that makes it pass through the handle half-way between the anchors.
    static juce::Point<float> controlPoint (juce::Point<float> previous, juce::Point<float> handle,
                                            juce::Point<float> anchor) noexcept
    {
        return handle * 2.0f - previous * 0.5f - anchor * 0.5f;
    }

    // index -1 appends a point at position with a straight segment from the last one; index 0 (or an empty array)
    // inserts it without placing its handle; 1 <= index < size splits the segment that ends at point index at curve
    // parameter t, leaving the curve as it was.
    PathPoint* createPoint (juce::Point<float> position, int index, float t);
    // Gives every point its array position as index and as its markers' component IDs.
    void sort();
    void applyTransform (const juce::AffineTransform&);
};
