// The drawing tools on an 800 x 800 surface: Select (insert, straighten, hover highlight, anchor drags, segment
// menu), Add (append, insert, close the loop, circle), Remove, Resize, and what choosing a tool does to the markers.
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "tests/hexagon/DrawingSurfaceRig.h"

#include <cmath>

using namespace drawing_test;
using F = juce::Point<float>;

namespace
{
// Finds the largest distance between points at the same index across the common prefix of both
// lists; lists of different lengths return the largest float, so any tolerance check against it
// fails.
float maximumDistance (const std::vector<F>& a, const std::vector<F>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = juce::jmax (worst, a[i].getDistanceFrom (b[i]));
    // A size mismatch counts as the worst possible difference, not as the prefix's worst, so an
    // inserted or lost sample cannot pass as a small deviation.
    return a.size() == b.size() ? worst : std::numeric_limits<float>::max();
}

// Pixels to normalised coordinates of the rig's hexagon box.
float nx (float x) { return (x - 400.0f) / 280.0f; }

// An arch from (200, 400) to (600, 400) through (400, 300), then a straight segment down to (600, 600).
std::shared_ptr<OpenSurface> archSurface()
{
    // y goes through nx as well, so the same 400 centre and 280 scale apply on both axes; the
    // arch's handle at (400, 300) and the straight segment's handle at its midpoint (600, 500)
    // follow from that.
    auto surface = makeSurface();
    surface->loadPath (storedPath ({ { nx (200), nx (400), 0.0f, 0.0f, 0.0f, true },
                                     { nx (600), nx (400), nx (400), nx (300), 0.0f, true },
                                     { nx (600), nx (600), nx (600), nx (500), 0.0f, true } }));
    // Takes the publication the load produced, so the tests' later getPath calls return non-null
    // only for what they do themselves.
    surface->getPath();
    return surface;
}

// Rotates v by the given angle about centre with the usual rotation matrix; with y pointing down
// on screen, positive angles turn clockwise. Example: centre (400, 300), v (100, 0), 45 degrees
// gives about (470.7, 370.7).
F expectedOnCircle (F centre, F v, float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return centre + F (v.x * std::cos (a) - v.y * std::sin (a), v.x * std::sin (a) + v.y * std::cos (a));
}
} // namespace

// Three clicks in empty space append three anchors; a click on the first anchor appends a fourth
// point on top of it instead of selecting it.
TEST (PathTools, AddAppendsStraightSegmentsAndClosesTheLoopOnTheFirstAnchor)
{
    auto surface = makeSurface();
    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 300 });
    click (*surface, { 500, 300 });
    click (*surface, { 500, 500 });
    ASSERT_EQ (surface->getPoints().size(), 3);

    clickMarker (surface->getPoints()[0]->anchor);
    ASSERT_EQ (surface->getPoints().size(), 4);
    EXPECT_EQ (anchors (*surface).back(), F (300, 300));
    // (400, 400) is the midpoint of (500, 500) and (300, 300), which is where a straight segment's
    // handle sits.
    EXPECT_EQ (handles (*surface).back(), F (400, 400)) << "a straight closing segment";

    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    // The loop is closed in the published, normalised path too: its last point equals its first.
    EXPECT_EQ (path->points.back().x, path->points.front().x);
    EXPECT_EQ (path->points.back().y, path->points.front().y);
}

TEST (PathTools, AddOnThePathInsertsWithoutChangingTheCurveAndKeepsTheFlag)
{
    auto surface = archSurface();
    // Choice 2 clears point 1's flag, so the check below can show that the inserted point copies
    // the flag of the segment it splits.
    surface->applySegmentMenuChoice (&surface->getPoints()[1]->anchor, 2);
    surface->getPath();
    // A hundred samples of the pixel path before the insert; after it the curve must match them
    // within 0.01 pixels.
    const auto before = samples (surface->getPixelPath(), 100);

    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 327 }); // the arch passes (300, 325)
    ASSERT_EQ (surface->getPoints().size(), 4);
    EXPECT_LT (maximumDistance (before, samples (surface->getPixelPath(), 100)), 0.01f);

    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    ASSERT_EQ (path->points.size(), 4u);
    // The new point goes in at index 1 and the old point 1 moves to index 2; both carry the
    // cleared flag, while point 3 keeps its set one.
    EXPECT_FALSE (path->points[1].mouseClicked);
    EXPECT_FALSE (path->points[2].mouseClicked);
    EXPECT_TRUE (path->points[3].mouseClicked);
}

TEST (PathTools, SelectDoubleClickInsertsOnlyCloserThanSixPixels)
{
    // The arch's apex is (400, 300); double-clicks straight above it.
    struct Case { float y; int pointsAfter; };
    // Distances from the apex are 5, 6 and 0 pixels: 5 inserts, 6 is already too far and leaves
    // three points.
    for (const auto c : { Case { 295.0f, 4 }, Case { 294.0f, 3 }, Case { 300.0f, 4 } })
    {
        auto surface = archSurface();
        const auto before = samples (surface->getPixelPath(), 100);
        doubleClick (*surface, { 400, c.y });
        EXPECT_EQ (surface->getPoints().size(), c.pointsAfter) << c.y;

        if (c.pointsAfter == 4)
        {
            EXPECT_LT (maximumDistance (before, samples (surface->getPixelPath(), 100)), 0.01f) << c.y;
            // The new anchor lands on the curve at the apex, not at the clicked y.
            EXPECT_LT (anchors (*surface)[1].getDistanceFrom ({ 400, 300 }), 0.5f) << c.y;
            EXPECT_NE (surface->getPath(), nullptr);
        }
        else
        {
            EXPECT_EQ (surface->getPath(), nullptr) << "nothing published";
        }
    }
}

// A double-click on the anchor of point 2 leaves handle 1 at (400, 300) and publishes nothing; one
// on handle 1 moves it to (400, 400), the midpoint of (200, 400) and (600, 400).
TEST (PathTools, DoubleClickOnAHandleStraightensItsSegmentAndOnAnAnchorDoesNothing)
{
    auto surface = archSurface();
    doubleClickMarker (surface->getPoints()[2]->anchor);
    EXPECT_EQ (surface->getPath(), nullptr);
    EXPECT_EQ (handles (*surface)[1], F (400, 300));

    doubleClickMarker (surface->getPoints()[1]->handle);
    EXPECT_EQ (handles (*surface)[1], F (400, 400));
    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    // The straightened segment is 400 pixels long, which in units of the 280-pixel scale is 400 /
    // 280, about 1.4286.
    EXPECT_NEAR (path->points[1].distanceFromStart, 400.0f / 280.0f, 1.0e-5f);
}

// Segments are numbered by the point that ends them: (600, 450) lies on the straight run from
// (600, 400) to (600, 600), so segment 2 is hovered and point 2's handle is shown.
TEST (PathTools, HoverHighlightsASegmentOnceAndClearsOnce)
{
    auto surface = archSurface();
    const auto start = surface->getRepaintCount();

    move (*surface, { 600, 450 });
    EXPECT_EQ (surface->getHoveredSegment(), 2);
    EXPECT_TRUE (surface->getPoints()[2]->showHandle);
    EXPECT_TRUE (surface->getPoints()[2]->handle.isVisible());
    // Each change of hovered segment costs exactly one repaint; the counts below rise by one per
    // change and not per mouse move.
    EXPECT_EQ (surface->getRepaintCount(), start + 1);

    // Along the same segment: nothing.
    for (float y = 460; y < 560; y += 10)
        move (*surface, { 603, y });
    EXPECT_EQ (surface->getRepaintCount(), start + 1);

    // Another segment takes the highlight over.
    move (*surface, { 400, 302 });
    EXPECT_EQ (surface->getHoveredSegment(), 1);
    EXPECT_FALSE (surface->getPoints()[2]->showHandle);
    EXPECT_EQ (surface->getRepaintCount(), start + 2);

    // Off the path: cleared once.
    move (*surface, { 100, 100 });
    move (*surface, { 120, 700 });
    EXPECT_EQ (surface->getHoveredSegment(), -1);
    EXPECT_FALSE (surface->getPoints()[1]->handle.isVisible());
    // Two moves off the path still add only one repaint, since the second one finds nothing
    // hovered already.
    EXPECT_EQ (surface->getRepaintCount(), start + 3);

    EXPECT_EQ (surface->getPath(), nullptr) << "hover publishes nothing";
}

// The handle at (260, 300) sits near the start of segment 1, so its fraction k1 differs clearly
// from the 0.5 of a symmetric curve.
TEST (PathTools, DraggingAnAnchorMovesTheNeighbouringHandlesByTheirFractions)
{
    // An asymmetric curve into point 1 (its handle is not half-way along it), a straight segment out of it.
    auto surface = makeSurface();
    surface->loadPath (storedPath ({ { nx (200), nx (400), 0.0f, 0.0f, 0.0f, true },
                                     { nx (600), nx (400), nx (260), nx (300), 0.0f, true },
                                     { nx (600), nx (600), nx (600), nx (500), 0.0f, true } }));
    const auto pixelPath = surface->getPixelPath();
    const auto d1 = surface->getPoints()[1]->distanceFromStart;
    const auto h1 = handles (*surface)[1], h2 = handles (*surface)[2];
    F onPath;
    // The distance along the pixel path to the point nearest the handle, divided by point 1's
    // distance from the start, gives the handle's fraction of the way along segment 1.
    const auto k1 = pixelPath.getNearestPoint (h1, onPath, {}, 0.001f) / d1;
    ASSERT_LT (k1, 0.45f) << "the test needs a handle away from the middle";

    // Each neighbouring handle moves by its fraction of the drag: handle 1 by k1 times (20, 10),
    // and handle 2, which sits half-way along the straight segment, by (10, 5).
    dragMarker (surface->getPoints()[1]->anchor, { 20, 10 });
    EXPECT_EQ (anchors (*surface)[1], F (620, 410));
    EXPECT_NEAR (handles (*surface)[1].x, h1.x + 20.0f * k1, 0.05f);
    EXPECT_NEAR (handles (*surface)[1].y, h1.y + 10.0f * k1, 0.05f);
    EXPECT_NEAR (handles (*surface)[2].x, h2.x + 10.0f, 0.01f);
    EXPECT_NEAR (handles (*surface)[2].y, h2.y + 5.0f, 0.01f);
    EXPECT_NE (surface->getPath(), nullptr);
}

TEST (PathTools, ZeroLengthSegmentsAndDistancesPastTheEndStayFinite)
{
    // Clicking the last anchor appends a point on top of it: a segment without length.
    auto surface = makeSurface();
    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 300 });
    click (*surface, { 500, 300 });
    clickMarker (surface->getPoints()[1]->anchor);
    ASSERT_EQ (surface->getPoints().size(), 3);
    // The path is 200 pixels long, from (300, 300) to (500, 300), and the third point adds no
    // length.
    const auto length = surface->getPathLength();

    struct Case { float distance; int segment; };
    // Distances at or below zero fall in segment 0, those up to and including the length in
    // segment 1, and any past the length in the zero-length segment 2, however far.
    for (const auto c : { Case { -1.0f, 0 }, Case { 0.0f, 0 }, Case { 100.0f, 1 }, Case { length, 1 },
                          Case { length + 0.5f, 2 }, Case { 1.0e9f, 2 } })
        EXPECT_EQ (surface->getSegmentAt (c.distance), c.segment) << c.distance;

    // Nothing to split on the zero-length segment at the end.
    surface->getPath();
    // Half a pixel past the end lies on the zero-length segment, which has no interior to split,
    // so no point is added and nothing is published.
    surface->createPointAlongPath (length + 0.5f);
    EXPECT_EQ (surface->getPoints().size(), 3);
    EXPECT_EQ (surface->getPath(), nullptr);

    // Dragging the doubled anchor: the zero-length segment's handle moves by half, all finite.
    surface->selectTool (DrawingSurface::SelectPoints);
    const auto h2 = handles (*surface)[2];
    // The zero-length segment's handle takes fraction 0.5 of the drag, so (10, 40) moves it by (5,
    // 20); handle positions and distances in the published path stay finite.
    dragMarker (surface->getPoints()[2]->anchor, { 10, 40 });
    EXPECT_EQ (handles (*surface)[2], h2 + F (5, 20));
    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    for (const auto& p : path->points)
        EXPECT_TRUE (std::isfinite (p.handleX) && std::isfinite (p.handleY) && std::isfinite (p.distanceFromStart));
}

TEST (PathTools, SegmentMenuChoiceAppliesToItsPointWhileThatPointExists)
{
    auto surface = archSurface();
    auto* anchor = &surface->getPoints()[2]->anchor;

    // Choice 2 on point 2's anchor clears that point's flag and leaves point 1's set.
    surface->applySegmentMenuChoice (anchor, 2);
    auto off = surface->getPath();
    ASSERT_NE (off, nullptr);
    EXPECT_TRUE (off->points[1].mouseClicked);
    EXPECT_FALSE (off->points[2].mouseClicked);

    // Dismissed: nothing.
    surface->applySegmentMenuChoice (anchor, 0);
    EXPECT_EQ (surface->getPath(), nullptr);

    // A point inserted before it while the menu is open: the choice still reaches the same point.
    juce::Component::SafePointer<PointComponent> captured (anchor);
    // 100 pixels along the path falls on the arch, so the new point goes in before the captured
    // one, which moves from index 2 to 3.
    surface->createPointAlongPath (100.0f);
    ASSERT_EQ (surface->getPoints().size(), 4);
    surface->getPath();
    // Choice 1 sets the flag again, this time on the point now at index 3.
    surface->applySegmentMenuChoice (captured.getComponent(), 1);
    EXPECT_TRUE (surface->getPoints()[3]->mouseClicked);
    EXPECT_NE (surface->getPath(), nullptr);

    // Its point removed while the menu is open: ignored.
    surface->removePoint (3);
    surface->getPath();
    // After the removal the choice changes no flag and publishes nothing.
    surface->applySegmentMenuChoice (captured.getComponent(), 2);
    EXPECT_EQ (surface->getPath(), nullptr);
    for (auto* p : surface->getPoints())
        EXPECT_TRUE (p->mouseClicked);
}

TEST (PathTools, RightClickOnThePathOpensTheMenuAndDetachingClosesIt)
{
    auto surface = archSurface();
    surface->selectTool (DrawingSurface::SelectPoints);
    rightClick (*surface, { 100, 100 });
    EXPECT_FALSE (surface->isSegmentMenuOpen()) << "off the path";

    // (603, 500) is 3 pixels from the straight segment, close enough to open its menu.
    rightClick (*surface, { 603, 500 });
    ASSERT_TRUE (surface->isSegmentMenuOpen());

    surface->detachFromEditor();
    EXPECT_FALSE (surface->isSegmentMenuOpen());
    // Holds once the surface's only children are point markers and the resize rectangle, that is,
    // once the menu has been taken down.
    auto onlyOwnChildren = [&surface]
    {
        for (auto* child : surface->getChildren())
            if (dynamic_cast<PointComponent*> (child) == nullptr && child != &surface->getResizeRectangle())
                return false;
        return true;
    };
    EXPECT_TRUE (test_support::pumpMessagesUntil (onlyOwnChildren)) << "the menu window is gone";
    EXPECT_EQ (surface->getPath(), nullptr) << "a dismissed menu changes nothing";
}

TEST (PathTools, CircleModeDrawsFiveAnchorsRoundThePress)
{
    auto surface = makeSurface();
    surface->selectTool (DrawingSurface::AddPoints);
    surface->setCircleMode (true);
    // These two clicks make a path that the empty press below replaces.
    click (*surface, { 300, 300 });
    click (*surface, { 500, 300 });
    surface->getPath();

    // A press without a drag publishes an empty path.
    click (*surface, { 400, 300 });
    auto empty = surface->getPath();
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->points.empty());

    // The press fixes the centre and the drag point the radius and starting angle: radius 100 at 0
    // degrees, then anchors every 90 degrees clockwise on screen, with the fifth closing on the
    // first.
    pressAndDrag (*surface, { 400, 300 }, { 500, 300 });
    const std::vector<F> expectedAnchors { { 500, 300 }, { 400, 400 }, { 300, 300 }, { 400, 200 }, { 500, 300 } };
    EXPECT_EQ (anchors (*surface), expectedAnchors);

    const auto h = handles (*surface);
    ASSERT_EQ (h.size(), 5u);
    // Each handle lies on the circle half-way between its two anchors, at k * 90 - 45 degrees;
    // handle 0 is not checked.
    for (int k = 1; k < 5; ++k)
        EXPECT_LT (h[(size_t) k].getDistanceFrom (expectedOnCircle ({ 400, 300 }, { 100, 0 }, (float) k * 90.0f - 45.0f)), 0.01f) << k;

    // A later drag moves the same five points.
    surface->mouseDrag (mouseEvent (*surface, { 400, 350 }, true, { 400, 300 }));
    EXPECT_EQ (surface->getPoints().size(), 5);
    EXPECT_EQ (anchors (*surface)[0], F (400, 350));
    EXPECT_EQ (anchors (*surface)[1], F (350, 300));
}

TEST (PathTools, RemovingAMiddlePointJoinsItsNeighboursThroughTheNextHandle)
{
    auto surface = archSurface();
    surface->selectTool (DrawingSurface::RemovePoints);
    // Point 1 goes; point 2 becomes point 1 and keeps its own handle (600, 500), so the new
    // segment runs from (200, 400) to (600, 600) through that handle.
    clickMarker (surface->getPoints()[1]->anchor);
    ASSERT_EQ (surface->getPoints().size(), 2);
    EXPECT_EQ (anchors (*surface)[1], F (600, 600));
    EXPECT_EQ (handles (*surface)[1], F (600, 500));
    // The index and the component ID are both renumbered after the removal.
    EXPECT_EQ (surface->getPoints()[1]->index, 1);
    EXPECT_EQ (surface->getPoints()[1]->anchor.getComponentID(), "1");
}

TEST (PathTools, ResizeRectangleScalesFromAnEdgeAndMovesFromInside)
{
    auto surface = makeSurface();
    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 300 });
    auto& rectangle = surface->getResizeRectangle();
    // A single point gets the minimum 20 by 20 box centred on it.
    EXPECT_EQ (rectangle.getBounds(), juce::Rectangle<int> (290, 290, 20, 20)) << "one point: the minimum";

    click (*surface, { 500, 300 });
    click (*surface, { 500, 500 });
    EXPECT_FALSE (rectangle.isVisible());
    surface->selectTool (DrawingSurface::ResizePath);
    EXPECT_TRUE (rectangle.isVisible());
    // The anchors span 300 to 500 on both axes; a margin of 10 on each side gives 290 and a size
    // of 220.
    EXPECT_EQ (rectangle.getBounds(), juce::Rectangle<int> (290, 290, 220, 220));
    surface->getPath();

    // The right edge dragged by the rectangle's width: every distance from its left edge doubles.
    const auto left = (float) rectangle.getX();
    const auto before = anchors (*surface);
    juce::Component& border = rectangle.getBorder(); // its mouse handlers are public through Component
    // In the border's own coordinates, x 215 of a 220-wide box is at its right edge.
    const F grip (215, 110);
    border.mouseDown (mouseEvent (border, grip, true, grip));
    border.mouseDrag (mouseEvent (border, grip + F (220, 0), true, grip));
    border.mouseUp (mouseEvent (border, grip + F (220, 0), false, grip));

    const auto scaled = anchors (*surface);
    for (size_t i = 0; i < before.size(); ++i)
    {
        // With left at 290, the anchor at x 500 is 210 from it and moves to 290 + 420 = 710; y
        // does not change.
        EXPECT_FLOAT_EQ (scaled[i].x - left, 2.0f * (before[i].x - left)) << i;
        EXPECT_FLOAT_EQ (scaled[i].y, before[i].y) << i;
    }
    // The anchors now span 310 to 710 in x; with the margin of 10 that makes x 300 and width 420.
    EXPECT_EQ (rectangle.getBounds(), juce::Rectangle<int> (300, 290, 420, 220)) << "refitted with its margin";
    EXPECT_NE (surface->getPath(), nullptr);

    // Dragged from inside: every point moves by the same offset.
    const F inside (200, 100);
    // A press well inside the border moves the path rather than scaling it.
    border.mouseDown (mouseEvent (border, inside, true, inside));
    border.mouseDrag (mouseEvent (border, inside + F (-30, 25), true, inside));
    const auto moved = anchors (*surface);
    for (size_t i = 0; i < scaled.size(); ++i)
        EXPECT_EQ (moved[i], scaled[i] + F (-30, 25)) << i;
}

TEST (PathTools, SelectToolSetsMarkerVisibilityDraggingAndCursors)
{
    auto surface = archSurface();
    const juce::MouseCursor normal (juce::MouseCursor::NormalCursor);

    struct Case { int tool; bool anchorsShown; bool draggable; bool penOnAnchors; };
    // Per tool: whether anchors show, whether anchors and handles drag, and whether anchors show a
    // cursor other than the normal one, which only Remove does.
    for (const auto c : { Case { DrawingSurface::NoTool, false, false, false }, Case { DrawingSurface::SelectPoints, true, true, false },
                          Case { DrawingSurface::AddPoints, true, false, false }, Case { DrawingSurface::RemovePoints, true, false, true },
                          Case { DrawingSurface::ResizePath, false, false, false } })
    {
        surface->selectTool (c.tool);
        EXPECT_EQ (surface->getCurrentTool(), c.tool);
        for (auto* p : surface->getPoints())
        {
            EXPECT_EQ (p->anchor.isVisible(), c.anchorsShown) << c.tool;
            EXPECT_EQ (p->anchor.isDraggable(), c.draggable) << c.tool;
            EXPECT_EQ (p->handle.isDraggable(), c.draggable) << c.tool;
            EXPECT_EQ (p->anchor.getMouseCursor() != normal, c.penOnAnchors) << c.tool;
        }
        EXPECT_EQ (surface->getResizeRectangle().isVisible(), c.tool == DrawingSurface::ResizePath) << c.tool;
    }

    // Choosing the current tool again re-applies the markers only: no redraw, no publication.
    surface->selectTool (DrawingSurface::SelectPoints);
    surface->getPath();
    surface->getPoints()[0]->anchor.setVisible (false);
    surface->getPoints()[0]->anchor.setDraggable (false);
    const auto repaints = surface->getRepaintCount();
    // Choosing the tool already in use restores the markers that were hidden and made undraggable
    // by hand, without a repaint or a publication.
    surface->selectTool (DrawingSurface::SelectPoints);
    EXPECT_TRUE (surface->getPoints()[0]->anchor.isVisible());
    EXPECT_TRUE (surface->getPoints()[0]->anchor.isDraggable());
    EXPECT_EQ (surface->getRepaintCount(), repaints);
    EXPECT_EQ (surface->getPath(), nullptr);

    // A number that names no tool changes nothing.
    surface->selectTool (7);
    EXPECT_EQ (surface->getCurrentTool(), DrawingSurface::SelectPoints);
}

TEST (PathTools, OnlyTheSelectToolDragsMarkers)
{
    auto surface = archSurface();
    surface->selectTool (DrawingSurface::AddPoints);
    // Under Add the drag does not move the anchor; its release counts as a click on the last
    // anchor, which appends a point on top of it as in the zero-length test.
    dragMarker (surface->getPoints()[2]->anchor, { 30, 30 });
    EXPECT_EQ (anchors (*surface)[2], F (600, 600));
    EXPECT_EQ (surface->getPoints().size(), 4) << "undragged, the release is a click: Add appends on the anchor";
}
