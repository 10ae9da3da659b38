// The path rebuilt from its points: the drawn paths, the flattened copy its lengths and nearest points are measured
// on, and the lookups along it.
#include "hexagon/DrawingSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Pixel lengths and nearest points are measured on the curve flattened to within a twentieth of a pixel: finer
// flattening only multiplies the pieces every edit has to measure.
constexpr float measuringTolerance = 0.05f;
constexpr float dashPattern[] = { 3.0f, 6.0f };

// Plain Euclidean length: std::hypot's overflow care is not needed for pixels and costs most of a rebuild.
float lengthOf (const juce::Line<float>& line) noexcept
{
    const auto d = line.getEnd() - line.getStart();
    return std::sqrt (d.x * d.x + d.y * d.y);
}
} // namespace

void DrawingSurface::pathChanged (bool publish)
{
    path.clear();
    mouseOnPath.clear();
    highlightPath.clear();
    mouseOffSegments.clear();
    lines.clear();
    segmentFirstLine.clear();

    float total = 0.0f;
    juce::Point<float> low, high;
    auto include = [&low, &high] (juce::Point<float> p)
    {
        low = { juce::jmin (low.x, p.x), juce::jmin (low.y, p.y) };
        high = { juce::jmax (high.x, p.x), juce::jmax (high.y, p.y) };
    };

    for (int i = 0; i < points.size(); ++i)
    {
        auto& point = *points.getUnchecked (i);
        addChildComponent (point.anchor);
        addChildComponent (point.handle);
        segmentFirstLine.push_back (lines.size());
        const auto a = point.anchor.getCurrentPosition();

        if (i == 0)
        {
            path.startNewSubPath (a);
            low = high = a;
            point.handle.setVisible (false);
        }
        else
        {
            const auto previous = points.getUnchecked (i - 1)->anchor.getCurrentPosition();
            const auto h = point.handle.getCurrentPosition();
            const auto q = PathPoints::controlPoint (previous, h, a);
            path.quadraticTo (q, a);

            juce::Path* display = nullptr;

            if (point.showHandle)
                display = &highlightPath;
            else if (point.mouseClicked)
                display = &mouseOnPath;
            else
                display = &mouseOffSegments.emplace_back();

            display->startNewSubPath (previous);
            display->quadraticTo (q, a);

            // Each segment flattened on its own gives the same pieces as the whole path, so the running sum is the
            // path's length up to each anchor, and one pass gives the distances, the lookups and the bounds.
            juce::Path segment;
            segment.startNewSubPath (previous);
            segment.quadraticTo (q, a);
            juce::PathFlatteningIterator it (segment, {}, measuringTolerance);

            while (it.next())
            {
                const juce::Line<float> line (it.x1, it.y1, it.x2, it.y2);
                lines.push_back ({ line, total });
                total += lengthOf (line);
                include (line.getEnd());
            }

            include (h);
            include (a);
        }

        point.distanceFromStart = total;
    }

    pathLength = total;

    for (auto& segment : mouseOffSegments)
    {
        juce::Path dashed;
        juce::PathStrokeType (mouseOffWidth).createDashedStroke (dashed, segment, dashPattern, (int) std::size (dashPattern));
        segment = std::move (dashed);
    }

    if (points.isEmpty())
    {
        resizeRectangle.setBounds ({});
    }
    else
    {
        const auto m = (float) ResizeRectangle::margin;
        resizeRectangle.setBounds (juce::roundToInt (low.x - m), juce::roundToInt (low.y - m),
                                   juce::jmax (0, juce::roundToInt (high.x - low.x + 2.0f * m)),
                                   juce::jmax (0, juce::roundToInt (high.y - low.y + 2.0f * m)));
    }

    requestRepaint();

    if (publish && updateInternalPath())
        pathChangedFlag.exchange (true);

    selectTool (currentTool);
}

//==============================================================================
std::optional<DrawingSurface::NearestPoint> DrawingSurface::getNearestPoint (juce::Point<float> target) const
{
    if (lines.empty())
        return std::nullopt;

    NearestPoint best;
    best.distanceFromMouse = std::numeric_limits<float>::max();

    for (const auto& piece : lines)
    {
        juce::Point<float> onLine;
        const auto gap = piece.line.getDistanceFromPoint (target, onLine);

        if (gap < best.distanceFromMouse)
            best = { onLine, piece.startDistance + onLine.getDistanceFrom (piece.line.getStart()), gap };
    }

    return best;
}

std::optional<DrawingSurface::NearestPoint> DrawingSurface::getNearestPointIfOnPath (juce::Point<int> m) const
{
    const auto mouse = m.toFloat();
    auto nearest = getNearestPoint (mouse);

    if (nearest.has_value() && nearest->point.getDistanceFrom (mouse) < onPathDistance)
        return nearest;

    return std::nullopt;
}

int DrawingSurface::getSegmentAt (float distance) const noexcept
{
    if (points.isEmpty())
        return -1;

    const auto it = std::partition_point (points.begin(), points.end(),
                                          [distance] (const PathPoint* p) { return p->distanceFromStart < distance; });

    // Past the last point through rounding: the last segment.
    return it == points.end() ? points.size() - 1 : (int) (it - points.begin());
}

juce::Point<float> DrawingSurface::getPointAlongPath (float distance) const noexcept
{
    if (lines.empty())
        return points.isEmpty() ? juce::Point<float>() : points.getFirst()->anchor.getCurrentPosition();

    auto it = std::partition_point (lines.begin(), lines.end(),
                                    [distance] (const Line& l) { return l.startDistance <= distance; });

    if (it != lines.begin())
        --it;

    const auto along = distance - it->startDistance;

    if (along >= it->line.getLength())
        return it->line.getEnd();

    return it->line.getPointAlongLine (juce::jmax (0.0f, along));
}
