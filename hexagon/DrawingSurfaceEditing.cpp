// Edits of the path: points added, removed and dragged, circles, straightened segments and the segment's magnet menu.
#include "hexagon/DrawingSurface.h"

#include <cmath>
#include <limits>

namespace
{
// Rotation by a multiple of 90 degrees, exact; y grows downwards, so +90 turns clockwise on screen.
juce::Point<float> quarterTurns (juce::Point<float> v, int turns) noexcept
{
    // Only the low two bits count, so any integer works: 4 acts as 0, and -1 acts as 3, three
    // quarter turns forward being one back. Example: (1, 0) turned once gives (0, 1), below the
    // start on screen.
    switch (turns & 3)
    {
        case 1: return { -v.y, v.x };
        case 2: return { -v.x, -v.y };
        case 3: return { v.y, -v.x };
        default: return v;
    }
}

juce::Point<float> rotated (juce::Point<float> v, float degrees) noexcept
{
    // Any angle goes through cos and sin here; quarter turns for anchors go through quarterTurns,
    // which has no rounding.
    const auto a = juce::degreesToRadians (degrees);
    const auto c = std::cos (a), s = std::sin (a);
    return { v.x * c - v.y * s, v.x * s + v.y * c };
}
} // namespace

void DrawingSurface::createPointAlongPath (float distance)
{
    const auto i = getSegmentAt (distance);

    // -1 means there are no points, and 0 a distance at or before the first point; neither has a
    // segment ending there to split.
    if (i <= 0)
        return;

    const auto start = points.getUnchecked (i - 1)->distanceFromStart;
    const auto span = points.getUnchecked (i)->distanceFromStart - start;

    // A segment without length has no curve parameter to split at.
    if (! (span > 0.0f))
        return;

    // Example: neighbours at 100 and 160 and a distance of 130 give t = 0.5; a distance past the
    // end clamps to 1.
    const auto t = juce::jlimit (0.0f, 1.0f, (distance - start) / span);
    points.createPoint (getPointAlongPath (distance), i, t);
    pathChanged (true);
}

void DrawingSurface::createCircleCentred (juce::Point<float> centre, juce::Point<float> edge)
{
    constexpr int numCirclePoints = 5;
    const auto v = edge - centre;

    for (int k = 0; k < numCirclePoints; ++k)
    {
        // For k = 4 the turn count wraps to 0, so the fifth anchor lands on the first and closes
        // the loop. Example: centre (100, 100) and edge (120, 100) give (120, 100), (100, 120),
        // (80, 100), (100, 80) and (120, 100).
        const auto anchor = centre + quarterTurns (v, k);

        // Existing points are moved into place; any point past the fifth stays where it is.
        if (k < points.size())
        {
            points.getUnchecked (k)->anchor.moveTo (anchor);
        }
        else
        {
            // Index -1 appends, as in appendPoint.
            points.createPoint (anchor, -1, 0.0f);
            pathChanged (true);
        }
    }

    for (int k = 0; k < numCirclePoints && k < points.size(); ++k)
        points.getUnchecked (k)->handle.moveTo (centre + rotated (v, (float) k * 90.0f - 45.0f));

    pathChanged (true);
}

void DrawingSurface::openSegmentMouseStateMenu (float distance)
{
    const auto i = getSegmentAt (distance);

    // Only an empty path is refused; point 0 can take the setting too.
    if (i < 0)
        return;

    auto& point = *points.getUnchecked (i);
    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel.get());
    // The ticks show the point's current state.
    menu.addItem (1, "Mouse On", true, point.mouseClicked);
    menu.addItem (2, "Mouse Off", true, ! point.mouseClicked);

    segmentMenuOpen = true;
    // The menu answers later, so both the surface and the point are held by SafePointer. If the
    // surface is gone, the result is skipped; a point that is gone arrives as null, which
    // applySegmentMenuChoice ignores.
    juce::Component::SafePointer<DrawingSurface> self (this);
    juce::Component::SafePointer<PointComponent> anchor (&point.anchor);

    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (this),
                        [self, anchor] (int result)
                        {
                            if (self == nullptr)
                                return;

                            self->segmentMenuOpen = false;
                            self->applySegmentMenuChoice (anchor.getComponent(), result);
                        });
}

void DrawingSurface::applySegmentMenuChoice (PointComponent* anchor, int choice)
{
    if (anchor == nullptr || (choice != 1 && choice != 2))
        return;

    // The point is found by its anchor, not its index, because points can be added or removed
    // while the menu is open.
    for (auto* p : points)
    {
        if (&p->anchor == anchor)
        {
            p->mouseClicked = choice == 1;
            pathChanged (true);
            return;
        }
    }
}

void DrawingSurface::removePoint (int index)
{
    if (! juce::isPositiveAndBelow (index, points.size()))
        return;

    points.remove (index);
    points.sort();
    pathChanged (true);
}

void DrawingSurface::appendPoint (juce::Point<float> position)
{
    points.createPoint (position, -1, 0.0f);
    pathChanged (true);
}

void DrawingSurface::straightenSegment (int index)
{
    // Point 0 ends no segment, so it has no handle to move.
    if (index < 1 || index >= points.size())
        return;

    const auto start = points.getUnchecked (index - 1)->anchor.getCurrentPosition();
    const auto end = points.getUnchecked (index)->anchor.getCurrentPosition();
    points.getUnchecked (index)->handle.moveTo ((start + end) * 0.5f);
    pathChanged (true);
}

void DrawingSurface::pointMoved (const juce::MouseEvent&, PointComponent* marker)
{
    if (marker == nullptr)
        return;

    if (marker->isHandle())
    {
        // A handle shapes only its own segment, so nothing else is adjusted.
        marker->storeLastPosition();
        pathChanged (true);
        return;
    }

    // The anchor's component ID holds its index; the check below drops a marker whose ID no longer
    // matches its slot.
    const auto i = marker->getComponentID().getIntValue();

    if (! juce::isPositiveAndBelow (i, points.size()) || &points.getUnchecked (i)->anchor != marker)
        return;

    const auto delta = marker->getCurrentPosition() - marker->getLastPosition();

    // Where along its segment the point nearest to the handle lies, as a fraction of the segment's length; a
    // segment without length keeps its handle half-way.
    auto fractionOfHandle = [this] (int j)
    {
        const auto start = points.getUnchecked (j - 1)->distanceFromStart;
        const auto span = points.getUnchecked (j)->distanceFromStart - start;
        // Segment j's pieces run from its first line to the next point's first line, or to the end
        // of lines for the last segment.
        const auto first = segmentFirstLine[(size_t) j];
        const auto end = j + 1 < (int) segmentFirstLine.size() ? segmentFirstLine[(size_t) j + 1] : lines.size();

        if (! (span > 0.0f) || first >= end)
            return 0.5f;

        const auto target = points.getUnchecked (j)->handle.getCurrentPosition();
        auto best = std::numeric_limits<float>::max();
        auto along = start;

        // Finds the piece nearest the handle and turns the foot point on it into a distance along
        // the path.
        for (auto n = first; n < end; ++n)
        {
            juce::Point<float> onLine;
            const auto gap = lines[n].line.getDistanceFromPoint (target, onLine);

            if (gap < best)
            {
                best = gap;
                along = lines[n].startDistance + onLine.getDistanceFrom (lines[n].line.getStart());
            }
        }

        // Example: a segment from 100 to 200 with its nearest point at 125 gives 0.25.
        return (along - start) / span;
    };

    // Fractions are measured on the geometry of the last pathChanged, before this move is built
    // into it.
    if (i > 0)
    {
        auto& h = points.getUnchecked (i)->handle;
        // Example: a delta of (8, 0) and a fraction of 0.25 move the handle by (2, 0).
        h.moveTo (h.getCurrentPosition() + delta * fractionOfHandle (i));
    }

    if (i + 1 < points.size())
    {
        auto& h = points.getUnchecked (i + 1)->handle;
        h.moveTo (h.getCurrentPosition() + delta * fractionOfHandle (i + 1));
    }

    // Storing the position now makes the next drag event measure only its own step.
    marker->storeLastPosition();
    pathChanged (true);
}
