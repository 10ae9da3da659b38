// What the surface paints: the path by its segments' magnet state, the Add tool's preview and the timeline's
// breakpoints along the path.
#include "hexagon/DrawingSurface.h"

#include "framework/zod_gui/Colours.h"

#include <cmath>

namespace
{
constexpr float previewOuter = 16.0f, previewInner = 12.0f, previewCorner = 2.0f;
constexpr float rubberBandWidth = 4.0f, rubberBandLineWidth = 1.0f;
constexpr float timelineMarkerCorner = 1.0f;
const juce::Colour pathShadow = juce::Colours::black.withAlpha (0.3f);
const juce::Colour rubberBandShadow = juce::Colours::white.withAlpha (0.3f);
} // namespace

// Paints in layers: first the whole path as a shadow, then each group of segments over it, so
// every segment shows on top of the shadow of the full path.
void DrawingSurface::paint (juce::Graphics& g)
{
    g.setColour (pathShadow);
    g.strokePath (path, juce::PathStrokeType (pathWidth));

    g.setColour (juce::Colours::white);
    g.strokePath (mouseOnPath, juce::PathStrokeType (mouseOnWidth));

    // Already the outlines of 1 px dashes.
    for (const auto& segment : mouseOffSegments)
        g.fillPath (segment);

    g.setColour (colors::sidebarBlue);
    g.strokePath (highlightPath, juce::PathStrokeType (highlightWidth));

    if (showAddPreview)
    {
        const auto p = previewPosition;

        // Near the path the preview is a round dot on the spot. Elsewhere it is a square, with a
        // band back to the path's end.
        if (previewNearPath)
        {
            g.setColour (juce::Colours::white);
            g.fillEllipse (p.x - previewOuter / 2, p.y - previewOuter / 2, previewOuter, previewOuter);
            g.setColour (colors::sidebarAccent);
            g.fillEllipse (p.x - previewInner / 2, p.y - previewInner / 2, previewInner, previewInner);
        }
        else
        {
            if (! path.isEmpty() && getLocalBounds().toFloat().contains (p))
            {
                // getPointAlongPath at pathLength returns the end of the last flattened piece,
                // which is the end a new point would extend. The band is drawn only while the
                // mouse is inside the surface.
                const juce::Line<float> band (getPointAlongPath (pathLength), p);
                g.setColour (rubberBandShadow);
                g.drawLine (band, rubberBandWidth);
                g.setColour (colors::sidebarBlue);
                g.drawLine (band, rubberBandLineWidth);
            }

            // Over an existing point the square is left out, but the band is still drawn.
            if (! previewOverPoint)
            {
                g.setColour (juce::Colours::white);
                g.fillRoundedRectangle (p.x - previewOuter / 2, p.y - previewOuter / 2, previewOuter, previewOuter, previewCorner);
                g.setColour (colors::sidebarBlue);
                g.fillRect (p.x - previewInner / 2, p.y - previewInner / 2, previewInner, previewInner);
            }
        }
    }

    if (timelinePath != nullptr && ! path.isEmpty())
    {
        g.setColour (juce::Colours::white);

        for (const auto& record : *timelinePath)
        {
            if (! std::isfinite (record.distanceFromStart))
                continue;

            // Records hold fractions from setNewTimelinePath, so multiplying by pathLength gives
            // pixels: 0.25 on a 400 px path marks the spot 100 px along. Non-finite records are
            // skipped above.
            const auto p = getPointAlongPath (record.distanceFromStart * pathLength);
            g.fillRoundedRectangle (juce::Rectangle<float> (timelineMarkerSize, timelineMarkerSize).withCentre (p),
                                    timelineMarkerCorner);
        }
    }
}
