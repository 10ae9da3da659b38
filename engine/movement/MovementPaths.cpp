/*
 * Holds the path maths the engine plays from. A drawn curve is rebuilt from its anchor and handle
 * points, then flattened into line segments that each carry their starting distance, so the audio
 * thread finds a point by distance with a binary search and no juce::Path call. Timeline speed
 * curves are checked, clamped, sorted and, when unusable, replaced by the flat default in place;
 * getTimelineDistance then integrates speed up to a time fraction. Recorded gestures are looked up
 * by sample position or by distance fraction, interpolating linearly between neighbouring samples.
 */
#include "engine/movement/MovementPaths.h"

#include <algorithm>
#include <cmath>

namespace movement
{
namespace
{
// Shared by the distance sums in rebuildFromPoints and the segments of prepareForPlayback, so a
// point's stored distance and the segment distances come from the same flattening.
constexpr float flatteningTolerance = 0.001f;

bool isFinite (float v) noexcept { return std::isfinite (v); }

bool isWithinDrawingBounds (float v) noexcept
{
    return isFinite (v) && std::abs (v) <= DrawnPath::maximumCoordinate;
}

float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

// Interpolation factor of value between a and b; a zero span yields the nearer end.
double fractionBetween (double a, double b, double value) noexcept
{
    const auto span = b - a;

    // With a = b = 100 and value 90 the result is 0, the first end; a non-finite span gets the
    // same nearer-end rule.
    if (span == 0.0 || ! std::isfinite (span))
        return std::abs (value - a) <= std::abs (value - b) ? 0.0 : 1.0;

    return juce::jlimit (0.0, 1.0, (value - a) / span);
}

RecordedPoint interpolate (const TimestampedPosition& a, const TimestampedPosition& b, double t) noexcept
{
    const auto tf = (float) t;
    // The mouse flag is not blended: it comes from b only when t is above one half, otherwise from
    // a.
    return { { a.x * (1.0f - tf) + b.x * tf, a.y * (1.0f - tf) + b.y * tf }, tf > 0.5f ? b.mouseClicked : a.mouseClicked };
}

RecordedPoint pointOf (const TimestampedPosition& p) noexcept
{
    return { { p.x, p.y }, p.mouseClicked };
}

// The search range [lo, hi] of a lookup, inside the recording.
std::pair<int, int> clampRange (int size, int startIndex, int endIndex) noexcept
{
    // Callers return early on an empty recording, since size - 1 would be negative here.
    const auto lo = juce::jlimit (0, size - 1, startIndex);
    // hi is never below lo, so the range is never reversed: startIndex 5 and endIndex 2 on 10
    // samples give [5, 5].
    const auto hi = juce::jlimit (lo, size - 1, endIndex);
    return { lo, hi };
}
} // namespace

//==============================================================================
bool DrawnPath::hasDrawableCoordinates() const noexcept
{
    for (const auto& p : points)
        if (! (isWithinDrawingBounds (p.x) && isWithinDrawingBounds (p.y) && isWithinDrawingBounds (p.handleX)
               && isWithinDrawingBounds (p.handleY)))
            return false;
    return true;
}

void DrawnPath::rebuildFromPoints()
{
    path.clear();
    float total = 0.0f;

    for (size_t i = 0; i < points.size(); ++i)
    {
        auto& p = points[i];

        if (i == 0)
        {
            path.startNewSubPath (p.x, p.y);
        }
        else
        {
            const auto& previous = points[i - 1];
            // Example: previous anchor (0, 0), anchor (2, 0), handle (1, 1) give control (1, 2);
            // the quadratic's midpoint (A0 + 2C + A1) / 4 is then (1, 1), the handle.
            const auto controlX = 2.0f * p.handleX - (previous.x + p.x) * 0.5f;
            const auto controlY = 2.0f * p.handleY - (previous.y + p.y) * 0.5f;
            path.quadraticTo (controlX, controlY, p.x, p.y);

            // Summing each segment's flattened lines in order gives exactly the length of the curve so far.
            juce::Path segment;
            segment.startNewSubPath (previous.x, previous.y);
            segment.quadraticTo (controlX, controlY, p.x, p.y);
            juce::PathFlatteningIterator it (segment, juce::AffineTransform(), flatteningTolerance);

            while (it.next())
                total += juce::Line<float> (it.x1, it.y1, it.x2, it.y2).getLength();
        }

        // The first point keeps 0 and each later one the summed length up to its anchor, so
        // distances never decrease, which the binary search in isClickedAt needs.
        p.distanceFromStart = total;
    }

    // Flattening right after the rebuild keeps the stored segments from describing an older curve.
    prepareForPlayback();
}

void DrawnPath::prepareForPlayback()
{
    segments.clear();
    length = 0.0f;
    // Set before any early return, so a rejected path still counts as prepared, with no segments
    // and length 0.
    prepared = true;

    if (path.isEmpty())
        return;

    const auto bounds = path.getBounds();

    // Checked before flattening, since far-off coordinates would make the iterator produce a huge
    // number of lines.
    if (! (isWithinDrawingBounds (bounds.getX()) && isWithinDrawingBounds (bounds.getY())
           && isWithinDrawingBounds (bounds.getRight()) && isWithinDrawingBounds (bounds.getBottom())))
        return;

    for (const auto& p : points)
        if (! (isWithinDrawingBounds (p.x) && isWithinDrawingBounds (p.y) && isWithinDrawingBounds (p.handleX)
               && isWithinDrawingBounds (p.handleY) && isFinite (p.distanceFromStart)))
            return;

    juce::PathFlatteningIterator it (path, juce::AffineTransform(), flatteningTolerance);
    float total = 0.0f;

    while (it.next())
    {
        const juce::Line<float> line (it.x1, it.y1, it.x2, it.y2);
        // Each segment stores the distance at its start; these never decrease, which the
        // partition_point in getPointAlongPath relies on.
        segments.push_back ({ line.getStart(), line.getEnd(), total });
        total += line.getLength();
    }

    // An overflowing sum drops the whole path instead of keeping a partial one.
    if (! isFinite (total))
    {
        segments.clear();
        total = 0.0f;
    }

    length = total;
}

juce::Point<float> DrawnPath::getPointAlongPath (float distance) const noexcept
{
    // An unprepared or rejected path gives (0, 0).
    if (segments.empty())
        return {};

    if (! isFinite (distance))
        distance = 0.0f;

    // The last segment that starts at or before the distance.
    auto it = std::partition_point (segments.begin(), segments.end(),
                                    [distance] (const Segment& s) { return s.startDistance <= distance; });

    // A negative distance falls on the first segment, and the jmax below returns its start.
    if (it != segments.begin())
        --it;

    const juce::Line<float> line (it->start, it->end);
    const auto along = distance - it->startDistance;

    // Only the last segment stops at its end, so distances beyond the length give the path's final
    // point.
    if (along >= line.getLength())
        return std::next (it) == segments.end() ? it->end : line.getPointAlongLine (along);

    return line.getPointAlongLine (juce::jmax (0.0f, along));
}

bool DrawnPath::isClickedAt (float distance) const noexcept
{
    // Example: point distances 0, 3 and 7 with distance 4 pick the point at 7, whose segment
    // contains 4; distance 0 picks the first point.
    const auto it = std::partition_point (points.begin(), points.end(),
                                          [distance] (const Point& p) { return p.distanceFromStart < distance; });
    return it != points.end() && it->mouseClicked;
}

void DrawnPath::clear() noexcept
{
    points.clear();
    path.clear();
    segments.clear();
    length = 0.0f;
    // An emptied path counts as prepared, so lookups give the origin instead of waiting for
    // preparation.
    prepared = true;
}

//==============================================================================
namespace
{
// Speed 0.5 throughout, so the area up to x = 1, the last point's distanceFromStart, is 0.5.
constexpr TimelinePoint flatTimelineCurve[] = { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.5f } };
}

TimelineCurve makeDefaultTimelineCurve()
{
    return { std::begin (flatTimelineCurve), std::end (flatTimelineCurve) };
}

bool sanitiseTimelineCurve (TimelineCurve& curve, bool* replacedByDefault)
{
    if (replacedByDefault != nullptr)
        *replacedByDefault = false;

    // Every point is checked before anything changes, so a false return leaves the curve
    // untouched.
    for (const auto& p : curve)
        if (! (isFinite (p.x) && isFinite (p.y) && isFinite (p.distanceFromStart)))
            return false;

    for (auto& p : curve)
    {
        p.x = clamp01 (p.x);
        p.y = clamp01 (p.y);
    }

    // Insertion sort: stable, allocation-free and linear for the already ordered curves editors hand over.
    for (size_t i = 1; i < curve.size(); ++i)
        for (size_t j = i; j > 0 && curve[j].x < curve[j - 1].x; --j)
            std::swap (curve[j], curve[j - 1]);

    // Catches an empty curve and a last area of zero or below; NaN was already rejected above.
    if (curve.empty() || ! (curve.back().distanceFromStart > 0.0f))
    {
        // Within the curve's capacity: no allocation on the audio thread.
        curve.assign (std::begin (flatTimelineCurve), std::end (flatTimelineCurve));

        if (replacedByDefault != nullptr)
            *replacedByDefault = true;
    }

    return true;
}

float getTimelineDistance (const TimelineCurve* curve, float t) noexcept
{
    if (! isFinite (t))
        t = 0.0f;

    if (curve == nullptr || curve->empty())
        return clamp01 (t);

    // The last point's area is the whole area, so results are fractions of it.
    const auto total = curve->back().distanceFromStart;

    if (! (total > 0.0f) || ! isFinite (total))
        return clamp01 (t);

    const auto it = std::partition_point (curve->begin(), curve->end(),
                                          [t] (const TimelinePoint& p) { return p.x < t; });

    // Past the last point the whole area has been covered.
    if (it == curve->end())
        return 1.0f;

    // A t at or before the first point's x gives that point's own area, 0 for a curve starting at
    // x = 0.
    if (it == curve->begin())
        return clamp01 (it->distanceFromStart);

    const auto& a = *std::prev (it);
    const auto& b = *it;
    auto qx = a.x;
    auto qy = a.y;

    // When a and b share x the trapezoid has zero width and the area is a's own.
    if (b.x != a.x)
    {
        qx = t;
        qy = a.y + (b.y - a.y) * (t - a.x) / (b.x - a.x);
    }

    // Trapezoid from a to the speed at t. Default curve, t = 0.5: a = (0, 0.5, 0), qx = qy = 0.5,
    // area = 0.5 * 1.0 * 0.5 = 0.25, divided by total 0.5 gives 0.5.
    const auto area = (qx - a.x) * (qy + a.y) * 0.5f + a.distanceFromStart;
    const auto result = area / total;
    // A non-finite result falls back to distance equal to time.
    return isFinite (result) ? clamp01 (result) : clamp01 (t);
}

//==============================================================================
bool isPlayableRecording (RecordedPositions recording) noexcept
{
    for (size_t i = 0; i < recording.size(); ++i)
    {
        const auto& p = recording[i];

        if (! (isFinite (p.x) && isFinite (p.y) && isFinite (p.distanceFromStart)))
            return false;

        // Equal sample positions pass; only a decrease is refused, since the lookups binary-search
        // by sample position.
        if (i > 0 && p.samplePosition < recording[i - 1].samplePosition)
            return false;
    }

    return true;
}

RecordedPoint getRecordedPointAtSamplePosition (RecordedPositions recording,
                                                int startIndex, int endIndex, double samplePosition) noexcept
{
    const auto size = (int) recording.size();

    if (size == 0)
        return {};

    if (! std::isfinite (samplePosition))
        samplePosition = 0.0;

    const auto [lo, hi] = clampRange (size, startIndex, endIndex);
    const auto first = recording.begin() + lo;
    const auto last = recording.begin() + hi + 1;
    // Finds the first sample in the range lying after samplePosition. Samples at 0, 128 and 256,
    // position 200: index 2, the one before is 1, t = 72 / 128 = 0.5625.
    const auto found = std::partition_point (first, last, [samplePosition] (const TimestampedPosition& p) {
        return (double) p.samplePosition <= samplePosition;
    });

    // A position past the range clamps to the last sample, and fractionBetween's clamp to 1 then
    // returns it.
    const auto i = juce::jmin ((int) (found - recording.begin()), size - 1);
    // With i = 0 there is no earlier sample, so the first one is returned unblended.
    const auto j = i > 0 ? i - 1 : 0;

    if (i == j)
        return pointOf (recording[(size_t) i]);

    const auto& a = recording[(size_t) j];
    const auto& b = recording[(size_t) i];
    return interpolate (a, b, fractionBetween (a.samplePosition, b.samplePosition, samplePosition));
}

RecordedPoint getRecordedPointAtDistance (RecordedPositions recording,
                                          int startIndex, int endIndex, float u) noexcept
{
    const auto size = (int) recording.size();

    if (size == 0)
        return {};

    const auto [lo, hi] = clampRange (size, startIndex, endIndex);

    // A u at or below 0, or NaN, gives the start sample.
    if (! (u > 0.0f))
        return pointOf (recording[(size_t) lo]);

    const auto startDistance = recording[(size_t) lo].distanceFromStart;
    // The end is the sample after endIndex, clamped to the last one. Distances 0, 10 and 30 with
    // lo = hi = 0 and u = 0.5: d = 5, the search passes sample 0, i = 1, t = 0.5.
    const auto endDistance = recording[(size_t) juce::jmin (hi + 1, size - 1)].distanceFromStart;
    const auto d = startDistance + juce::jmin (u, 1.0f) * (endDistance - startDistance);

    const auto first = recording.begin() + lo;
    const auto last = recording.begin() + hi + 1;
    const auto found = std::partition_point (first, last, [d] (const TimestampedPosition& p) {
        return p.distanceFromStart < d;
    });

    const auto i = juce::jmin ((int) (found - recording.begin()), size - 1);

    // Only reached when d does not exceed the first sample's distance with lo at 0.
    if (i == 0)
        return pointOf (recording[0]);

    const auto& a = recording[(size_t) (i - 1)];
    const auto& b = recording[(size_t) i];
    return interpolate (a, b, fractionBetween (a.distanceFromStart, b.distanceFromStart, d));
}
} // namespace movement
