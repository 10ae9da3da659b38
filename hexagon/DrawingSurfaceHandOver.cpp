// The path handed to the movement engine and taken back from it, and the timeline curve marked along it.
#include "hexagon/DrawingSurface.h"

#include <cmath>

// Builds a fresh InternalPath in normalised coordinates from every point and swaps it in under the
// lock. It returns false, leaving internalPath as it was, when no box is set or when any anchor or
// handle is not finite. When pathChanged publishes, a true result here raises pathChangedFlag for
// getPath.
bool DrawingSurface::updateInternalPath()
{
    if (! coordinates->hasBounds())
        return false;

    // A point loaded from a stored path hands back its stored normalised position unchanged
    // instead of being converted back from pixels. Any other point is converted from its pixel
    // position.
    auto toNormalised = [this] (const PointComponent& marker)
    {
        if (marker.loadedPosition.has_value())
            return *marker.loadedPosition;

        auto p = marker.getCurrentPosition();
        coordinates->scalePositionToNormOld (p);
        return p;
    };

    auto fresh = std::make_unique<InternalPath>();
    fresh->points.reserve ((size_t) points.size());

    for (auto* p : points)
    {
        const auto a = toNormalised (p->anchor);
        const auto h = toNormalised (p->handle);

        // A single non-finite coordinate abandons the whole rebuild, and the previous internalPath
        // stays in place.
        if (! (isFinite (a) && isFinite (h)))
            return false;

        fresh->points.push_back ({ a.x, a.y, h.x, h.y, 0.0f, p->mouseClicked });
    }

    // Curve, distances and the flattened copy the engine plays are all made here, on the message thread.
    fresh->rebuildFromPoints();

    {
        const juce::SpinLock::ScopedLockType scope (lock);
        // After the swap, fresh holds the previous path, or nullptr if getPath already moved it
        // out, and it is destroyed when the function returns.
        std::swap (internalPath, fresh);
    }

    // A path the engine never took is freed here, outside the lock.
    return true;
}

std::unique_ptr<DrawingSurface::InternalPath> DrawingSurface::getPath()
{
    // Only tries the lock and never waits. While updateInternalPath or loadPath holds it, the
    // result is empty and the flag stays set, so a later call can still collect the path.
    const juce::SpinLock::ScopedTryLockType scope (lock);

    if (! scope.isLocked())
        return {};

    // Clearing the flag and moving internalPath out hands each published path over at most once;
    // internalPath stays null until the next update. A raised flag with no path is cleared and
    // returns nothing.
    const bool changed = pathChangedFlag.exchange (false);

    if (changed && internalPath != nullptr)
        return std::move (internalPath);

    return {};
}

bool DrawingSurface::loadPath (const InternalPath& stored)
{
    // Every coordinate of every stored point is checked before anything is cleared, so a bad
    // stored path leaves the current points untouched.
    if (getHeight() == 0 || ! coordinates->hasBounds())
        return false;

    for (const auto& p : stored.points)
        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.handleX) && std::isfinite (p.handleY)))
            return false;

    {
        // While getPath holds the lock, the load is refused instead of waiting for it.
        const juce::SpinLock::ScopedTryLockType scope (lock);

        if (! scope.isLocked())
            return false;

        points.clear();
        const auto& toPixels = coordinates->normToPixels;

        for (const auto& p : stored.points)
        {
            auto* point = points.createPoint (juce::Point<float> (p.x, p.y).transformedBy (toPixels), -1, 0.0f);
            point->handle.moveTo (juce::Point<float> (p.handleX, p.handleY).transformedBy (toPixels));
            point->mouseClicked = p.mouseClicked;
            // These keep the stored values, so updateInternalPath publishes exactly what was
            // loaded and not its pixel round trip.
            point->anchor.loadedPosition = juce::Point<float> (p.x, p.y);
            point->handle.loadedPosition = juce::Point<float> (p.handleX, p.handleY);
        }

        // Segment indices of the old points no longer apply to the new ones.
        hoveredSegment = -1;
    }

    // Called after the scope closes, because pathChanged reaches updateInternalPath, which takes
    // the same spin lock, and a spin lock cannot be taken twice by one thread.
    pathChanged (true);
    return true;
}

void DrawingSurface::setNewTimelinePath (std::unique_ptr<movement::TimelineCurve> newPath)
{
    if (newPath == nullptr)
        return;

    // Distances are divided by the last record's distance so they run from 0 to 1, and paint
    // scales them back by pathLength. For example, records at 0, 50 and 200 become 0, 0.25 and 1.
    // An empty curve, or a last distance that is zero, negative or not finite, clears timelinePath
    // instead, while a null argument keeps the current one.
    const auto last = newPath->empty() ? 0.0f : newPath->back().distanceFromStart;

    if (! (std::isfinite (last) && last > 0.0f))
    {
        timelinePath.reset();
        return;
    }

    for (auto& record : *newPath)
        record.distanceFromStart /= last;

    timelinePath = std::move (newPath);
}
