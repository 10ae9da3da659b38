/*
 * Keeps the path's points in order and edits them: creating, inserting, splitting segments,
 * renumbering and transforming. createPoint and sort leave each point's index and both markers'
 * component IDs equal to its array position, which lets other code find a point from a marker.
 * Each transform moves markers through moveTo, so they also record their last position.
 */
#include "hexagon/PathPoints.h"

PathPoint::PathPoint (juce::Point<float> anchorPosition)
{
    anchor.moveTo (anchorPosition);
    // moveTo records the position from before the move, so a second store makes the last position
    // the anchor's own.
    anchor.storeLastPosition();
}

PathPoint* PathPoints::createPoint (juce::Point<float> position, int index, float t)
{
    // With an empty array, any index falls through to the insert branch below.
    if (index < 0 || (index >= size() && ! isEmpty()))
    {
        auto* created = add (new PathPoint (position));

        // A handle at the midpoint gives a straight segment: previous (0,0) and new (10,0) put the
        // handle at (5,0), and controlPoint also gives (5,0).
        if (size() > 1)
            created->handle.moveTo ((getUnchecked (size() - 2)->anchor.getCurrentPosition() + position) * 0.5f);

        // Appending renumbers nothing else.
        created->index = size() - 1;
        created->anchor.setComponentID (juce::String (created->index));
        created->handle.setComponentID (juce::String (created->index));
        return created;
    }

    if (index == 0 || isEmpty())
    {
        auto* created = insert (0, new PathPoint (position));
        // Every later point shifts by one, so all of them are renumbered; the new point's handle
        // stays where its constructor left it.
        sort();
        return created;
    }

    // de Casteljau split of the quadratic segment ending at point index: both halves keep the curve.
    auto& next = *getUnchecked (index);
    const auto p0 = getUnchecked (index - 1)->anchor.getCurrentPosition();
    const auto p1 = next.anchor.getCurrentPosition();
    const auto q = controlPoint (p0, next.handle.getCurrentPosition(), p1);
    const auto u = 1.0f - t;
    const auto q0 = p0 * u + q * t;
    const auto q1 = q * u + p1 * t;
    const auto b = q0 * u + q1 * t;

    auto* created = insert (index, new PathPoint (b));
    // Each new handle is its half's midpoint. Example: p0 (0,0), q (10,10), p1 (20,0), t 0.5 give
    // b (10,5) and a new handle (5,3.75), whose controlPoint is q0 (5,5).
    created->handle.moveTo (p0 * 0.25f + q0 * 0.5f + b * 0.25f);
    next.handle.moveTo (b * 0.25f + q1 * 0.5f + p1 * 0.25f);
    // The new first half takes over the magnet state of the segment it splits.
    created->mouseClicked = next.mouseClicked;
    sort();
    return created;
}

void PathPoints::sort()
{
    for (int i = 0; i < size(); ++i)
    {
        auto& p = *getUnchecked (i);
        p.index = i;
        p.anchor.setComponentID (juce::String (i));
        p.handle.setComponentID (juce::String (i));
    }
}

void PathPoints::applyTransform (const juce::AffineTransform& transform)
{
    for (auto* p : *this)
    {
        p->anchor.moveTo (p->anchor.getCurrentPosition().transformedBy (transform));
        p->handle.moveTo (p->handle.getCurrentPosition().transformedBy (transform));
    }
}
