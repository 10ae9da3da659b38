// Lookups along the timeline's speed curve, the recorded gesture and the drawn curve.
#include <gtest/gtest.h>

#include "engine/movement/MovementPaths.h"

#include <cmath>
#include <limits>

using movement::TimelineCurve;

namespace
{
// NaN and infinity fed to the lookups and to the sanitiser.
const float kLookupNaN = std::numeric_limits<float>::quiet_NaN();
const float kLookupInf = std::numeric_limits<float>::infinity();

// Trapezoid areas from x = 0, as the timeline editor stores them.
TimelineCurve curveWithAreas (std::vector<std::pair<float, float>> xy)
{
    // Cumulative trapezoid areas. {0,0}, {0.5,0}, {1,1} gives 0, 0 and 0.25.
    TimelineCurve curve;
    float area = 0.0f;

    for (size_t i = 0; i < xy.size(); ++i)
    {
        if (i > 0)
            area += (xy[i].first - xy[i - 1].first) * (xy[i].second + xy[i - 1].second) * 0.5f;
        curve.push_back ({ xy[i].first, xy[i].second, area });
    }

    return curve;
}

// Distances equal x, so distance and sample lookups can both be checked against x.
std::vector<TimestampedPosition> straightRecording()
{
    // x runs 0, 1, 2, 3 at samples 0, 100, 200, 400; the mouse is pressed on the last two samples.
    return { { 0.0f, 0.0f, 0, 0.0f, false },
             { 1.0f, 0.0f, 100, 1.0f, false },
             { 2.0f, 0.0f, 200, 2.0f, true },
             { 3.0f, 0.0f, 400, 3.0f, true } };
}
} // namespace

// A flat y of 0.5 over x from 0 to 1 has area 0.5.
TEST (TimelineDistance, DefaultCurveIsTheAreaUnderAFlatLine)
{
    const auto curve = movement::makeDefaultTimelineCurve();
    ASSERT_EQ (curve.size(), 2u);
    EXPECT_EQ (curve[0].x, 0.0f);
    EXPECT_EQ (curve[0].y, 0.5f);
    EXPECT_EQ (curve[0].distanceFromStart, 0.0f);
    EXPECT_EQ (curve[1].x, 1.0f);
    EXPECT_EQ (curve[1].y, 0.5f);
    EXPECT_EQ (curve[1].distanceFromStart, 0.5f);
}

TEST (TimelineDistance, MapsTimeToShareOfTheArea)
{
    const auto flat = movement::makeDefaultTimelineCurve();
    // At t 0.75 the area covered is 0.25 × 0.25 = 0.0625, and 0.0625 / 0.25 gives a share of 0.25.
    const auto waitsThenRuns = curveWithAreas ({ { 0.0f, 0.0f }, { 0.5f, 0.0f }, { 1.0f, 1.0f } });
    const auto rising = curveWithAreas ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } });

    struct Case { const TimelineCurve* curve; float t; float expected; };
    const Case cases[] = {
        { &flat, 0.0f, 0.0f }, { &flat, 0.25f, 0.25f }, { &flat, 0.5f, 0.5f }, { &flat, 1.0f, 1.0f },
        // The magnet waits over the flat zero half, then crosses the whole path in the second half.
        { &waitsThenRuns, 0.25f, 0.0f }, { &waitsThenRuns, 0.5f, 0.0f }, { &waitsThenRuns, 0.75f, 0.25f },
        { &waitsThenRuns, 1.0f, 1.0f },
        // A linear ramp covers area t^2.
        { &rising, 0.5f, 0.25f }, { &rising, 0.1f, 0.01f },
        // No curve: time is distance.
        { nullptr, 0.3f, 0.3f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (movement::getTimelineDistance (c.curve, c.t), c.expected, 1.0e-6f) << "t = " << c.t;
}

TEST (TimelineDistance, StaysInsideZeroToOneForCurvesThatDoNotCoverTheTimeline)
{
    // Points that stop at x = 0.5 or start at x = 0.5, a single point, and a curve whose distances overshoot.
    const TimelineCurve shortCurve = curveWithAreas ({ { 0.0f, 1.0f }, { 0.5f, 1.0f } });
    // lateStart begins at x 0.5, single has one point, and overshoot's middle distance 5 exceeds
    // its final 0.1.
    const TimelineCurve lateStart = { { 0.5f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.5f } };
    const TimelineCurve single = { { 0.5f, 0.5f, 0.2f } };
    const TimelineCurve overshoot = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 5.0f }, { 1.0f, 1.0f, 0.1f } };
    const TimelineCurve empty;

    for (const auto* curve : { &shortCurve, &lateStart, &single, &overshoot, &empty })
        for (const auto t : { -1.0f, 0.0f, 0.3f, 0.5f, 0.75f, 1.0f, 2.0f, kLookupNaN, kLookupInf })
        {
            const auto d = movement::getTimelineDistance (curve, t);
            EXPECT_TRUE (d >= 0.0f && d <= 1.0f) << "t = " << t << " gave " << d;
        }

    // Past the curve's last x the distance holds at 1.
    EXPECT_EQ (movement::getTimelineDistance (&shortCurve, 0.75f), 1.0f);
}

TEST (TimelineDistance, SanitisingOrdersClampsAndReplacesDegenerateCurves)
{
    // The points are sorted by x, and x and y are clamped to [0, 1]: -0.2 becomes 0, y -1 becomes
    // 0, and 1.5 and 2 become 1.
    TimelineCurve unordered = { { 1.5f, 2.0f, 0.5f }, { -0.2f, 0.5f, 0.0f }, { 0.5f, -1.0f, 0.25f } };
    ASSERT_TRUE (movement::sanitiseTimelineCurve (unordered));
    ASSERT_EQ (unordered.size(), 3u);
    EXPECT_EQ (unordered[0].x, 0.0f);
    EXPECT_EQ (unordered[1].x, 0.5f);
    EXPECT_EQ (unordered[1].y, 0.0f);
    EXPECT_EQ (unordered[2].x, 1.0f);
    EXPECT_EQ (unordered[2].y, 1.0f);

    // A curve whose last distance is not above 0 (a zero-length or empty curve) becomes the flat default.
    for (auto degenerate : { TimelineCurve {}, TimelineCurve { { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } },
                             TimelineCurve { { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, -3.0f } } })
    {
        // Degenerate curves still return true, but they are replaced by the default, whose final
        // distance is 0.5.
        ASSERT_TRUE (movement::sanitiseTimelineCurve (degenerate));
        ASSERT_EQ (degenerate.size(), 2u);
        EXPECT_EQ (degenerate[1].distanceFromStart, 0.5f);
    }

    for (const auto bad : { kLookupNaN, kLookupInf })
    {
        TimelineCurve withBadNumber = { { 0.0f, 0.5f, 0.0f }, { 1.0f, bad, 0.5f } };
        // A non-finite value is refused and the function returns false.
        EXPECT_FALSE (movement::sanitiseTimelineCurve (withBadNumber));
    }
}

TEST (RecordedLookup, InterpolatesBySamplePositionWithinTheSearchRange)
{
    const auto r = straightRecording();

    struct Case { double sample; float x; bool clicked; };
    // At 160 the lookup is 60% of the way from sample 100 to 200, giving x 1.6. The flag comes
    // from the later point, so it is already true; at exactly 100 it is false.
    const Case cases[] = {
        { 0.0, 0.0f, false }, { 50.0, 0.5f, false }, { 100.0, 1.0f, false }, { 160.0, 1.6f, true },
        { 300.0, 2.5f, true },
        // Past the last sample the lookup holds the end; before the first it holds the start.
        { 400.0, 3.0f, true }, { 1.0e9, 3.0f, true }, { -50.0, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        const auto p = movement::getRecordedPointAtSamplePosition (r, 0, 3, c.sample);
        EXPECT_NEAR (p.position.x, c.x, 1.0e-5f) << "sample " << c.sample;
        EXPECT_EQ (p.clicked, c.clicked) << "sample " << c.sample;
    }
}

TEST (RecordedLookup, InterpolatesByDistanceFromTheSampleBeforeStartToTheOneAfterEnd)
{
    const auto r = straightRecording();

    // Range 1..1 plays from sample 1 (x 1) to sample 2 (x 2).
    EXPECT_NEAR (movement::getRecordedPointAtDistance (r, 1, 1, 0.0f).position.x, 1.0f, 1.0e-6f);
    // u is a share of the span from point from to point to + 1. Range 0..2 spans x 0 to 3, so u
    // 0.5 gives 1.5 and u 2 holds at 3.
    EXPECT_NEAR (movement::getRecordedPointAtDistance (r, 1, 1, 0.5f).position.x, 1.5f, 1.0e-6f);
    EXPECT_NEAR (movement::getRecordedPointAtDistance (r, 1, 1, 1.0f).position.x, 2.0f, 1.0e-6f);
    EXPECT_NEAR (movement::getRecordedPointAtDistance (r, 0, 2, 0.5f).position.x, 1.5f, 1.0e-6f);
    EXPECT_NEAR (movement::getRecordedPointAtDistance (r, 0, 2, 2.0f).position.x, 3.0f, 1.0e-6f);
}

TEST (RecordedLookup, NeverReadsOutsideTheRecordingOrYieldsNaN)
{
    const std::vector<TimestampedPosition> allZero (5);
    const std::vector<TimestampedPosition> oneSample = { { 0.3f, 0.4f, 0, 0.0f, true } };
    const std::vector<TimestampedPosition> empty;
    const auto r = straightRecording();

    // The ranges are negative, past the end, inverted and fully outside. Samples are scaled from
    // u, so they include -300 and NaN.
    for (const auto* rec : { &allZero, &oneSample, &empty, &r })
        for (const auto [from, to] : { std::pair { -1, -1 }, std::pair { 0, 100 }, std::pair { 3, 1 }, std::pair { 7, 9 } })
            for (const auto u : { -1.0f, 0.0f, 0.5f, 1.0f, 3.0f, kLookupNaN })
            {
                const auto a = movement::getRecordedPointAtDistance (*rec, from, to, u);
                const auto b = movement::getRecordedPointAtSamplePosition (*rec, from, to, (double) u * 300.0);
                EXPECT_TRUE (std::isfinite (a.position.x) && std::isfinite (a.position.y));
                EXPECT_TRUE (std::isfinite (b.position.x) && std::isfinite (b.position.y));
            }

    // Coinciding samples: the zero span yields one of its ends, not a division by zero.
    EXPECT_EQ (movement::getRecordedPointAtSamplePosition (allZero, 0, 4, 0.0).position, juce::Point<float>());
}

TEST (RecordedLookup, RecordingsWithBadNumbersOrFallingSamplePositionsAreRefused)
{
    auto falling = straightRecording();
    falling[2].samplePosition = 50;
    auto withNaN = straightRecording();
    withNaN[1].y = kLookupNaN;
    auto withInfiniteDistance = straightRecording();
    withInfiniteDistance[3].distanceFromStart = kLookupInf;

    EXPECT_TRUE (movement::isPlayableRecording (straightRecording()));
    // An empty recording and five all-zero samples are playable: equal sample positions are
    // allowed and only falling ones are refused.
    EXPECT_TRUE (movement::isPlayableRecording ({}));
    EXPECT_TRUE (movement::isPlayableRecording (std::vector<TimestampedPosition> (4)));
    EXPECT_FALSE (movement::isPlayableRecording (falling));
    EXPECT_FALSE (movement::isPlayableRecording (withNaN));
    EXPECT_FALSE (movement::isPlayableRecording (withInfiniteDistance));
}

TEST (DrawnPathCurve, PassesThroughEachHandleAndMeasuresDistancesAlongTheCurve)
{
    movement::DrawnPath path;
    path.points = { { -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, false },
                    { 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, true },
                    { 0.5f, -0.5f, 0.6f, -0.25f, 0.0f, false } };
    path.rebuildFromPoints();

    // The curve's control point 2H - (A + B) / 2 makes the curve pass through H half-way.
    juce::Path expected;
    // With A (-0.5, 0), B (0.5, 0) and H (0, 0.5), the control point is 2H − (A + B) / 2 = (0, 1).
    expected.startNewSubPath (-0.5f, 0.0f);
    expected.quadraticTo (0.0f, 1.0f, 0.5f, 0.0f);
    EXPECT_NEAR (expected.getPointAlongPath (expected.getLength (juce::AffineTransform(), 0.001f) * 0.5f,
                                             juce::AffineTransform(), 0.001f).y, 0.5f, 1.0e-3f);

    EXPECT_EQ (path.points[0].distanceFromStart, 0.0f);
    // An exact match, so the stored distance at point 1 equals JUCE's length of the first segment
    // at tolerance 0.001.
    EXPECT_EQ (path.points[1].distanceFromStart, expected.getLength (juce::AffineTransform(), 0.001f));
    EXPECT_FLOAT_EQ (path.points[2].distanceFromStart, path.path.getLength (juce::AffineTransform(), 0.001f));
    EXPECT_FLOAT_EQ (path.getLength(), path.path.getLength (juce::AffineTransform(), 0.001f));

    // A share of 1.5 lies beyond the end and must match JUCE's lookup there too.
    for (const auto share : { 0.0f, 0.1f, 0.33f, 0.5f, 0.8f, 1.0f, 1.5f })
    {
        const auto d = path.getLength() * share;
        const auto ours = path.getPointAlongPath (d);
        const auto reference = path.path.getPointAlongPath (d, juce::AffineTransform(), 0.001f);
        EXPECT_NEAR (ours.x, reference.x, 1.0e-4f) << share;
        EXPECT_NEAR (ours.y, reference.y, 1.0e-4f) << share;
    }

    // The flag of the segment ending at the first point at or beyond the distance.
    EXPECT_FALSE (path.isClickedAt (0.0f));
    // Half-way along the first segment the segment ends at point 1, whose flag is true. Just past
    // it the segment ends at point 2, whose flag is false.
    EXPECT_TRUE (path.isClickedAt (path.points[1].distanceFromStart * 0.5f));
    EXPECT_FALSE (path.isClickedAt (path.points[1].distanceFromStart + 0.01f));
    // Beyond the whole length the answer is false.
    EXPECT_FALSE (path.isClickedAt (path.getLength() + 1.0f));
}

TEST (DrawnPathCurve, UnplayableCurvesHaveNoLength)
{
    movement::DrawnPath single;
    single.points = { { 0.2f, 0.2f, 0.0f, 0.0f, 0.0f, true } };
    single.rebuildFromPoints();
    EXPECT_EQ (single.getLength(), 0.0f);
    // A lone point has no length, and lookups return the origin.
    EXPECT_EQ (single.getPointAlongPath (1.0f), juce::Point<float>());

    // Garbage far outside the hexagon would take ages to flatten: it is not played.
    movement::DrawnPath huge;
    // Coordinates of 1e30 give a length of 0, so the path is not played.
    huge.points = { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false }, { 1.0e30f, 0.0f, -1.0e30f, 1.0e30f, 0.0f, false } };
    huge.rebuildFromPoints();
    EXPECT_EQ (huge.getLength(), 0.0f);

    movement::DrawnPath cleared;
    cleared.points = { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false }, { 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, false } };
    cleared.rebuildFromPoints();
    EXPECT_GT (cleared.getLength(), 0.9f);
    // clear empties both the points and the flattened path, and the length drops to 0.
    cleared.clear();
    EXPECT_TRUE (cleared.points.empty());
    EXPECT_TRUE (cleared.path.isEmpty());
    EXPECT_EQ (cleared.getLength(), 0.0f);
}
