// What the timeline publishes: the area under the curve as each breakpoint's distance, one hand-over of the newest
// curve per reader, loads refused while the timeline cannot show them, and loaded values handed back unchanged.
#include <gtest/gtest.h>

#include "tests/hexagon/TimelineRig.h"

#include <cmath>
#include <cstring>
#include <limits>

using timeline_test::centres;
using timeline_test::doubleClick;
using timeline_test::dragPoint;
using timeline_test::makeTimeline;
using timeline_test::OpenTimeline;
using P = juce::Point<int>;

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

void expectCurve (const Timeline::Curve* curve, const Timeline::Curve& expected, const char* what)
{
    ASSERT_NE (curve, nullptr) << what;
    ASSERT_EQ (curve->size(), expected.size()) << what;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ ((*curve)[i].x, expected[i].x) << what << ", point " << i;
        EXPECT_FLOAT_EQ ((*curve)[i].y, expected[i].y) << what << ", point " << i;
        EXPECT_FLOAT_EQ ((*curve)[i].distanceFromStart, expected[i].distanceFromStart) << what << ", point " << i;
    }
}
} // namespace

TEST (TimelineCurve, DistancesAreTheAreaUnderTheCurve)
{
    // 110 x 110: 100 px each way, so the breakpoints fall on whole pixels.
    auto timeline = makeTimeline (110, 110);
    dragPoint (*timeline, 0, { 5, 5 });
    dragPoint (*timeline, 1, { 105, 5 });
    timeline->getPathForDraw();
    expectCurve (timeline->getPath().get(), { { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } }, "full speed");

    doubleClick (*timeline, { 55, 105 });
    expectCurve (timeline->getPath().get(), { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.0f, 0.25f }, { 1.0f, 1.0f, 0.5f } },
                 "a dip to 0 half-way");
}

TEST (TimelineCurve, EachReaderTakesTheNewestCurveOnce)
{
    auto timeline = makeTimeline<OpenTimeline> (110, 110);
    EXPECT_EQ (timeline->getPath(), nullptr) << "nothing new since the load was taken";

    doubleClick (*timeline, { 30, 30 });
    const auto forEngine = timeline->getPath();
    ASSERT_NE (forEngine, nullptr);
    EXPECT_EQ (forEngine->size(), 3u);
    EXPECT_EQ (timeline->getPath(), nullptr);

    // The drawing surface's copy waits independently of the engine's.
    const auto forDrawing = timeline->getPathForDraw();
    ASSERT_NE (forDrawing, nullptr);
    EXPECT_EQ (forDrawing->size(), 3u);
    EXPECT_NE (forDrawing.get(), forEngine.get());
    EXPECT_EQ (timeline->getPathForDraw(), nullptr);

    // Two edits before a read: only the newest is handed over.
    doubleClick (*timeline, { 60, 60 });
    doubleClick (*timeline, { 80, 80 });
    const auto newest = timeline->getPath();
    ASSERT_NE (newest, nullptr);
    EXPECT_EQ (newest->size(), 5u);
    EXPECT_EQ (timeline->getPath(), nullptr);

    // A busy lock gives nothing at once; the curve waits for the next try.
    dragPoint (*timeline, 1, { 20, 40 });
    {
        const juce::SpinLock::ScopedLockType held (timeline->lock);
        EXPECT_EQ (timeline->getPath(), nullptr);
        EXPECT_EQ (timeline->getPathForDraw(), nullptr);
    }
    EXPECT_NE (timeline->getPath(), nullptr);
    EXPECT_NE (timeline->getPathForDraw(), nullptr);
}

TEST (TimelineCurve, LoadsWaitForALayoutAndAFreeLock)
{
    const Timeline::Curve curve { { 0.0f, 0.2f, 0.0f }, { 0.5f, 0.8f, 0.25f }, { 1.0f, 0.2f, 0.5f } };
    OpenTimeline timeline;

    // Sizes whose inner area is empty: nothing to map onto.
    for (const auto& size : { P (0, 0), P (347, 0), P (347, 10), P (10, 68) })
    {
        timeline.setSize (size.x, size.y);
        EXPECT_FALSE (timeline.loadPath (curve)) << size.toString();
        EXPECT_EQ (timeline.getNumPoints(), 0);
    }

    timeline.setSize (110, 110);
    {
        const juce::SpinLock::ScopedLockType held (timeline.lock);
        EXPECT_FALSE (timeline.loadPath (curve));
    }
    EXPECT_EQ (timeline.getNumPoints(), 0);

    EXPECT_TRUE (timeline.loadPath (curve));
    // 5 + (1 - 0.8f) * 100 is just below 25 in floats; the published value stays 0.8 all the same.
    EXPECT_EQ (centres (timeline), (std::vector<P> { { 5, 85 }, { 55, 24 }, { 105, 85 } }));
    expectCurve (timeline.getPath().get(), curve, "engine");
    expectCurve (timeline.getPathForDraw().get(), curve, "drawing surface");
}

TEST (TimelineCurve, CurvesThatCannotBeShownAreDroppedAndTheCurrentOneStays)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    const Timeline::Curve bad[] = {
        {},
        { { 0.0f, 0.5f, 0.0f } },
        { { 0.0f, nan, 0.0f }, { 1.0f, 0.5f, 0.5f } },
        { { 0.0f, 0.5f, 0.0f }, { inf, 0.5f, 0.5f } },
        { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, -inf } },
    };

    auto timeline = makeTimeline (110, 110);
    doubleClick (*timeline, { 30, 30 });
    timeline->getPath();
    timeline->getPathForDraw();
    const auto before = centres (*timeline);

    for (const auto& curve : bad)
    {
        EXPECT_TRUE (timeline->loadPath (curve)) << "taken, so that the engine does not retry it";
        EXPECT_EQ (centres (*timeline), before);
        EXPECT_EQ (timeline->getPath(), nullptr);
        EXPECT_EQ (timeline->getPathForDraw(), nullptr);
    }
}

TEST (TimelineCurve, NothingIsPublishedWhileTheInnerAreaIsEmpty)
{
    auto timeline = makeTimeline (110, 110);
    timeline->setSize (10, 110);
    timeline->createPoint (1, { 5, 40 });
    timeline->pathChanged();
    EXPECT_EQ (timeline->getPath(), nullptr);
    EXPECT_EQ (timeline->getPathForDraw(), nullptr);

    // Laid out again, the next edit publishes finite numbers.
    timeline->setSize (110, 110);
    doubleClick (*timeline, { 50, 50 });
    const auto curve = timeline->getPath();
    ASSERT_NE (curve, nullptr);

    for (const auto& p : *curve)
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.distanceFromStart));
}

TEST (TimelineCurve, ViewingALoadedCurveChangesNoBit)
{
    // Values no pixel grid holds, distances not as this editor would sum them.
    const Timeline::Curve loaded { { 0.0f, 0.333333343f, 0.0f },
                                   { 0.123456791f, 0.777777791f, 0.0685871f },
                                   { 0.654321015f, 0.1f, 0.3018213f },
                                   { 1.0f, 0.999f, 0.4918f } };

    auto timeline = makeTimeline (347, 68);
    ASSERT_TRUE (timeline->loadPath (loaded));
    timeline->tick();

    auto curve = timeline->getPath();
    ASSERT_NE (curve, nullptr);
    ASSERT_EQ (curve->size(), loaded.size());

    for (size_t i = 0; i < loaded.size(); ++i)
    {
        EXPECT_TRUE (sameBits ((*curve)[i].x, loaded[i].x)) << i;
        EXPECT_TRUE (sameBits ((*curve)[i].y, loaded[i].y)) << i;
        EXPECT_TRUE (sameBits ((*curve)[i].distanceFromStart, loaded[i].distanceFromStart)) << i;
    }

    // Moving one breakpoint leaves the others' values alone; the distances follow the new shape.
    dragPoint (*timeline, 2, { 250, 20 });
    curve = timeline->getPath();
    ASSERT_NE (curve, nullptr);

    for (const size_t i : { 0u, 1u, 3u })
    {
        EXPECT_TRUE (sameBits ((*curve)[i].x, loaded[i].x)) << i;
        EXPECT_TRUE (sameBits ((*curve)[i].y, loaded[i].y)) << i;
    }

    EXPECT_FLOAT_EQ ((*curve)[2].x, 245.0f / 337.0f);
    EXPECT_FLOAT_EQ ((*curve)[2].y, 1.0f - 15.0f / 58.0f);
    EXPECT_FLOAT_EQ ((*curve)[3].distanceFromStart,
                     0.123456791f * (0.333333343f + 0.777777791f) / 2.0f
                         + (245.0f / 337.0f - 0.123456791f) * (0.777777791f + 1.0f - 15.0f / 58.0f) / 2.0f
                         + (1.0f - 245.0f / 337.0f) * (1.0f - 15.0f / 58.0f + 0.999f) / 2.0f);
}

TEST (TimelineCurve, LoadedEndsArePinnedToTheEdges)
{
    auto timeline = makeTimeline (110, 110);
    ASSERT_TRUE (timeline->loadPath ({ { 0.2f, 1.0f, 0.0f }, { 0.6f, 1.0f, 0.4f } }));
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 5 }, { 105, 5 } }));
    expectCurve (timeline->getPath().get(), { { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } }, "pinned");
}

TEST (TimelineCurve, ABreakpointMovedOntoALoadedNeighboursPixelStaysRightOfIt)
{
    // A loaded breakpoint shows on the pixel its x rounds down to; at this width 0.4 falls inside a
    // pixel, so that pixel maps back left of 0.4.
    auto timeline = makeTimeline (347, 68);
    ASSERT_TRUE (timeline->loadPath ({ { 0.0f, 0.1f, 0.0f }, { 0.4f, 0.9f, 0.2f }, { 1.0f, 0.3f, 0.56f } }));
    timeline->getPath();
    const auto loaded = centres (*timeline)[1];

    doubleClick (*timeline, { loaded.x + 20, 40 });
    ASSERT_EQ (centres (*timeline).size(), 3u + 1u);
    dragPoint (*timeline, 2, { loaded.x - 30, 40 });
    ASSERT_EQ (centres (*timeline)[2].x, loaded.x) << "held at its left neighbour";

    const auto curve = timeline->getPath();
    ASSERT_NE (curve, nullptr);
    ASSERT_EQ (curve->size(), 4u);
    EXPECT_FLOAT_EQ ((*curve)[1].x, 0.4f) << "the loaded breakpoint keeps its x";
    EXPECT_GE ((*curve)[2].x, (*curve)[1].x) << "the curve never runs backwards";
    for (size_t i = 1; i < curve->size(); ++i)
        EXPECT_GE ((*curve)[i].distanceFromStart, (*curve)[i - 1].distanceFromStart) << "point " << i;
}
