// The timeline's pixel mapping and its mouse editing: double-clicks add and delete breakpoints, drags move them
// within their neighbours and the inner area, the ends never leave the edges, and "Enabled" false locks it all.
#include <gtest/gtest.h>

#include "framework/zod_gui/ComponentProperties.h"
#include "tests/hexagon/TimelineRig.h"

using timeline_test::centres;
using timeline_test::doubleClick;
using timeline_test::doubleClickPoint;
using timeline_test::dragPoint;
using timeline_test::makeTimeline;
using P = juce::Point<int>;

TEST (TimelineMapping, CentresAndCurveValuesMapThroughTheInnerArea)
{
    struct Case
    {
        int width, height;
        P centre;
        float x, y;
    };

    // Inner area: 5 px in from every edge.
    const Case cases[] = {
        { 347, 68, { 5, 34 }, 0.0f, 0.5f },
        { 347, 68, { 342, 5 }, 1.0f, 1.0f },
        { 347, 68, { 342, 63 }, 1.0f, 0.0f },
        { 110, 110, { 55, 30 }, 0.5f, 0.75f },
        { 110, 110, { 30, 105 }, 0.25f, 0.0f },
    };

    for (const auto& c : cases)
    {
        Timeline timeline;
        timeline.setSize (c.width, c.height);
        const auto p = timeline.toCurvePoint (c.centre);
        EXPECT_FLOAT_EQ (p.x, c.x) << c.width << " x " << c.height << " at " << c.centre.toString();
        EXPECT_FLOAT_EQ (p.y, c.y) << c.width << " x " << c.height << " at " << c.centre.toString();
        EXPECT_EQ (timeline.toCentre (c.x, c.y), c.centre);
    }
}

TEST (TimelineMapping, PlacementTruncatesTowardZero)
{
    struct Case
    {
        float x, y;
        P centre;
    };

    // 347 x 68: 337 px of time, 58 px of speed.
    const Case cases[] = {
        { 0.5f, 0.25f, { 173, 48 } },    // 173.5 and 48.5
        { 0.999f, 0.001f, { 341, 62 } }, // 341.66 and 62.94
        { 0.001f, 0.999f, { 5, 5 } },    // 5.34 and 5.06
    };

    Timeline timeline;
    timeline.setSize (347, 68);

    for (const auto& c : cases)
        EXPECT_EQ (timeline.toCentre (c.x, c.y), c.centre) << c.x << ", " << c.y;
}

TEST (TimelineEditing, TheDefaultCurveSitsOnTheEdgesAtMidHeight)
{
    auto timeline = makeTimeline (347, 68);
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 34 }, { 342, 34 } }));
    EXPECT_EQ (timeline->getPoint (0)->getWidth(), 10);
    EXPECT_EQ (timeline->getPoint (1)->getHeight(), 10);
    EXPECT_EQ (timeline->getPoint (1)->getComponentID(), "1");
}

TEST (TimelineEditing, DoubleClicksInsertBeforeTheFirstBreakpointAtOrRightOfTheMouse)
{
    auto timeline = makeTimeline (110, 110); // ends at (5, 55) and (105, 55)

    doubleClick (*timeline, { 55, 30 });
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 55 }, { 55, 30 }, { 105, 55 } }));

    // At the same x as a breakpoint: the new one goes in front of it.
    doubleClick (*timeline, { 55, 80 });
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 55 }, { 55, 80 }, { 55, 30 }, { 105, 55 } }));

    // Left of the first: a new first breakpoint pinned to the left edge; the old first one stays put.
    doubleClick (*timeline, { 2, 20 });
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 20 }, { 5, 55 }, { 55, 80 }, { 55, 30 }, { 105, 55 } }));

    // Right of the last, and beyond the bottom: pinned to the right edge and kept inside.
    doubleClick (*timeline, { 109, 109 });
    EXPECT_EQ (centres (*timeline).back(), P (105, 105));

    // Above the inner area between two breakpoints: kept inside vertically.
    doubleClick (*timeline, { 80, 1 });
    EXPECT_EQ (centres (*timeline)[4], P (80, 5));

    for (int i = 0; i < timeline->getNumPoints(); ++i)
    {
        EXPECT_EQ (timeline->getPoint (i)->index, i);
        EXPECT_EQ (timeline->getPoint (i)->getComponentID(), juce::String (i));
        EXPECT_EQ (timeline->getPoint (i)->getParentComponent(), timeline.get());
    }
}

TEST (TimelineEditing, DragsStayBetweenNeighboursAndInsideTheInnerArea)
{
    auto timeline = makeTimeline (110, 110);
    doubleClick (*timeline, { 40, 55 });
    doubleClick (*timeline, { 70, 55 }); // breakpoints at x 5, 40, 70, 105

    struct Case
    {
        const char* what;
        int index;
        P to, expected;
    };

    const Case cases[] = {
        { "middle, freely", 1, { 30, 20 }, { 30, 20 } },
        { "middle, left past its neighbour", 2, { 10, 60 }, { 30, 60 } },
        { "middle, right past its neighbour", 1, { 90, 60 }, { 30, 60 } },
        { "middle, above the area", 1, { 20, -40 }, { 20, 5 } },
        { "middle, below the area", 2, { 50, 300 }, { 50, 105 } },
        { "first, sideways", 0, { 60, 70 }, { 5, 70 } },
        { "first, beyond the top", 0, { -10, -10 }, { 5, 5 } },
        { "last, sideways", 3, { 40, 25 }, { 105, 25 } },
        { "last, beyond the bottom", 3, { 200, 200 }, { 105, 105 } },
    };

    for (const auto& c : cases)
    {
        dragPoint (*timeline, c.index, c.to);
        EXPECT_EQ (centres (*timeline)[(size_t) c.index], c.expected) << c.what;
    }

    EXPECT_EQ (timeline->getNumPoints(), 4);
}

TEST (TimelineEditing, OnlyMiddleBreakpointsCanBeDeleted)
{
    auto timeline = makeTimeline (110, 110);
    doubleClick (*timeline, { 30, 30 });
    doubleClick (*timeline, { 60, 80 });
    timeline->getPath();
    timeline->getPathForDraw();

    for (const auto end : { 0, 3 })
    {
        doubleClickPoint (*timeline, end);
        EXPECT_EQ (timeline->getNumPoints(), 4);
        EXPECT_EQ (timeline->getPath(), nullptr) << "nothing changed, nothing republished";
    }

    doubleClickPoint (*timeline, 1);
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 55 }, { 60, 80 }, { 105, 55 } }));

    std::unique_ptr<Timeline::Curve> curves[] = { timeline->getPath(), timeline->getPathForDraw() };

    for (const auto& curve : curves)
    {
        ASSERT_NE (curve, nullptr);
        ASSERT_EQ (curve->size(), 3u);
        EXPECT_FLOAT_EQ ((*curve)[1].x, 0.55f);
        EXPECT_FLOAT_EQ ((*curve)[1].y, 0.25f);
    }

    EXPECT_EQ (timeline->getPoint (1)->getComponentID(), "1");
    EXPECT_EQ (timeline->getPoint (2)->index, 2);
}

TEST (TimelineEditing, NothingIsAddedDeletedOrPickedUpWhileNotEnabled)
{
    auto timeline = makeTimeline (110, 110);
    doubleClick (*timeline, { 50, 50 });
    timeline->getPath();

    timeline->getProperties().set (zod::gui::sEnabledIdentifier, false);
    timeline->tick(); // hands "Enabled" on to the breakpoints
    const auto before = centres (*timeline);

    doubleClick (*timeline, { 80, 20 });
    doubleClickPoint (*timeline, 1);
    dragPoint (*timeline, 1, { 20, 20 });
    dragPoint (*timeline, 2, { 105, 90 });

    EXPECT_EQ (centres (*timeline), before);
    EXPECT_EQ (timeline->getPath(), nullptr);

    // Enabled again: the same gestures work.
    timeline->getProperties().set (zod::gui::sEnabledIdentifier, true);
    timeline->tick();
    dragPoint (*timeline, 1, { 20, 20 });
    EXPECT_EQ (centres (*timeline)[1], P (20, 20));
    EXPECT_NE (timeline->getPath(), nullptr);
}

TEST (TimelineEditing, ADragThatStartedElsewhereMovesNothing)
{
    auto timeline = makeTimeline (110, 110);
    doubleClick (*timeline, { 50, 50 });
    auto* point = timeline->getPoint (1);
    const P grip { 5, 5 };

    // No mouse-down on this breakpoint: a drag passing over it leaves it alone.
    point->mouseDrag (timeline_test::timelineMouseEvent (*point, P (30, 30) - point->getPosition(), true, grip));
    EXPECT_EQ (centres (*timeline)[1], P (50, 50));
}
