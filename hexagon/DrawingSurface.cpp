#include "hexagon/DrawingSurface.h"

#include "framework/zod_gui/Colours.h"

#include <algorithm>
#include <cmath>

namespace
{
// Pixel lengths and nearest points are measured on the curve flattened to within a twentieth of a pixel: finer
// flattening only multiplies the pieces every edit has to measure.
constexpr float measuringTolerance = 0.05f;
const juce::Identifier lastXIdentifier { "lastX" }, lastYIdentifier { "lastY" };
constexpr float dashPattern[] = { 3.0f, 6.0f };
constexpr float markerCorner = 2.0f, markerOutline = 2.0f;
constexpr float previewOuter = 16.0f, previewInner = 12.0f, previewCorner = 2.0f;
constexpr float rubberBandWidth = 4.0f, rubberBandLineWidth = 1.0f;
constexpr float timelineMarkerCorner = 1.0f;
const juce::Colour pathShadow = juce::Colours::black.withAlpha (0.3f);
const juce::Colour rubberBandShadow = juce::Colours::white.withAlpha (0.3f);

// Plain Euclidean length: std::hypot's overflow care is not needed for pixels and costs most of a rebuild.
float lengthOf (const juce::Line<float>& line) noexcept
{
    const auto d = line.getEnd() - line.getStart();
    return std::sqrt (d.x * d.x + d.y * d.y);
}

// The curve's control point that makes it pass through the handle half-way between the anchors.
juce::Point<float> controlPoint (juce::Point<float> previous, juce::Point<float> handle, juce::Point<float> anchor) noexcept
{
    return handle * 2.0f - previous * 0.5f - anchor * 0.5f;
}

// Rotation by a multiple of 90 degrees, exact; y grows downwards, so +90 turns clockwise on screen.
juce::Point<float> quarterTurns (juce::Point<float> v, int turns) noexcept
{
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
    const auto a = juce::degreesToRadians (degrees);
    const auto c = std::cos (a), s = std::sin (a);
    return { v.x * c - v.y * s, v.x * s + v.y * c };
}
} // namespace

//==============================================================================
PointComponent::PointComponent (bool isHandle) : handle (isHandle)
{
    setRepaintsOnMouseActivity (true);
    setSize (size, size);
}

juce::Point<float> PointComponent::getCurrentPosition() const noexcept
{
    const juce::Point<int> centre { getX() + getWidth() / 2, getY() + getHeight() / 2 };

    if (centre == juce::Point<int> ((int) position.x, (int) position.y))
        return position;

    return centre.toFloat();
}

void PointComponent::placeAt (juce::Point<float> p)
{
    position = p;
    setCentrePosition ((int) p.x, (int) p.y);
}

void PointComponent::moveTo (juce::Point<float> p)
{
    if (p != getCurrentPosition())
        loadedPosition.reset();

    storeLastPosition();
    placeAt (p);
}

void PointComponent::storeLastPosition()
{
    const auto p = getCurrentPosition();
    getProperties().set (lastXIdentifier, (double) p.x);
    getProperties().set (lastYIdentifier, (double) p.y);
}

juce::Point<float> PointComponent::getLastPosition() const
{
    return { (float) (double) getProperties().getWithDefault (lastXIdentifier, -1.0),
             (float) (double) getProperties().getWithDefault (lastYIdentifier, -1.0) };
}

void PointComponent::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);

    if (! isMouseOverOrDragging())
        area = area.reduced (2.0f);

    const bool pressed = isMouseButtonDown();

    if (handle)
    {
        g.setColour (pressed ? colors::mainControl : juce::Colours::white);
        g.fillEllipse (area);
        g.setColour (pressed ? juce::Colours::white : colors::mainControl);
        g.drawEllipse (area, markerOutline);
    }
    else
    {
        g.setColour (pressed ? colors::sidebarBlue : juce::Colours::white);
        g.fillRoundedRectangle (area, markerCorner);
        g.setColour (pressed ? juce::Colours::white : colors::sidebarBlue);
        g.drawRoundedRectangle (area, markerCorner, markerOutline);
    }
}

void PointComponent::mouseDown (const juce::MouseEvent& e)
{
    if (draggable)
        dragger.startDraggingComponent (this, e);

    wasDragged = false;
}

void PointComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggable)
        return;

    dragger.dragComponent (this, e, &constrainer);
    wasDragged = true;
    loadedPosition.reset();

    if (listener != nullptr)
        listener->pointMoved (e, this);
}

void PointComponent::mouseUp (const juce::MouseEvent& e)
{
    // The listener may delete this marker: nothing may touch it afterwards.
    if (e.originalComponent == this && ! wasDragged && listener != nullptr)
        listener->pointClicked (e, this);
}

void PointComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.originalComponent == this && listener != nullptr)
        listener->pointDoubleClicked (e, this);
}

void PointComponent::parentHierarchyChanged()
{
    if (listener == nullptr)
        listener = dynamic_cast<DrawingSurfaceInterface*> (getParentComponent());
}

//==============================================================================
PathPoint::PathPoint (juce::Point<float> anchorPosition)
{
    anchor.moveTo (anchorPosition);
    anchor.storeLastPosition();
}

PathPoint* PathPoints::createPoint (juce::Point<float> position, int index, float t)
{
    if (index < 0 || (index >= size() && ! isEmpty()))
    {
        auto* created = add (new PathPoint (position));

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
    created->handle.moveTo (p0 * 0.25f + q0 * 0.5f + b * 0.25f);
    next.handle.moveTo (b * 0.25f + q1 * 0.5f + p1 * 0.25f);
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

//==============================================================================
DrawingSurface::DrawingSurface (std::shared_ptr<HexagonCoordinatesUtility>& c, DrawableHolder* drawableHolder)
    : coordinates (c)
{
    menuLookAndFeel = std::make_unique<DrawPopUpMenuLnF> (drawableHolder);
    addChildComponent (resizeRectangle);
    resizeRectangle.setAlwaysOnTop (true);
    startTimerHz (timerHz);
}

DrawingSurface::~DrawingSurface()
{
    stopTimer();

    if (segmentMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

void DrawingSurface::detachFromEditor()
{
    if (segmentMenuOpen)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        segmentMenuOpen = false;
    }

    // The icon set belongs to the editor.
    menuLookAndFeel = std::make_unique<DrawPopUpMenuLnF> (nullptr);
    stopTimer();
}

void DrawingSurface::timerCallback()
{
    tool->externalTimerCallback();
}

void DrawingSurface::requestRepaint()
{
    ++repaints;
    repaint();
}

//==============================================================================
void DrawingSurface::selectTool (int t)
{
    if (t < NoTool || t > ResizePath)
    {
        jassertfalse;
        return;
    }

    const bool showAnchors = t != NoTool && t != ResizePath;
    const bool draggable = t == SelectPoints;
    const auto anchorCursor = t == RemovePoints ? removeTool.getMouseCursor() : juce::MouseCursor (juce::MouseCursor::NormalCursor);

    for (auto* p : points)
    {
        p->anchor.setVisible (showAnchors);
        p->anchor.setDraggable (draggable);
        p->handle.setDraggable (draggable);
        p->anchor.setMouseCursor (anchorCursor);
    }

    if (t == currentTool)
        return;

    Tool* const tools[] = { &noneTool, &selectionTool, &addTool, &removeTool, &resizeTool };
    tool = tools[t];
    addTool.enable (t == AddPoints);
    resizeTool.enable (t == ResizePath);
    setMouseCursor (tool->getMouseCursor());
    currentTool = t;
    pathChanged (false);
}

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
            const auto q = controlPoint (previous, h, a);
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

bool DrawingSurface::updateInternalPath()
{
    if (! coordinates->hasBounds())
        return false;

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

        if (! (isFinite (a) && isFinite (h)))
            return false;

        fresh->points.push_back ({ a.x, a.y, h.x, h.y, 0.0f, p->mouseClicked });
    }

    // Curve, distances and the flattened copy the engine plays are all made here, on the message thread.
    fresh->rebuildFromPoints();

    {
        const juce::SpinLock::ScopedLockType scope (lock);
        std::swap (internalPath, fresh);
    }

    // A path the engine never took is freed here, outside the lock.
    return true;
}

std::unique_ptr<DrawingSurface::InternalPath> DrawingSurface::getPath()
{
    const juce::SpinLock::ScopedTryLockType scope (lock);

    if (! scope.isLocked())
        return {};

    const bool changed = pathChangedFlag.exchange (false);

    if (changed && internalPath != nullptr)
        return std::move (internalPath);

    return {};
}

bool DrawingSurface::loadPath (const InternalPath& stored)
{
    if (getHeight() == 0 || ! coordinates->hasBounds())
        return false;

    for (const auto& p : stored.points)
        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.handleX) && std::isfinite (p.handleY)))
            return false;

    {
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
            point->anchor.loadedPosition = juce::Point<float> (p.x, p.y);
            point->handle.loadedPosition = juce::Point<float> (p.handleX, p.handleY);
        }

        hoveredSegment = -1;
    }

    pathChanged (true);
    return true;
}

void DrawingSurface::setNewTimelinePath (std::unique_ptr<movement::TimelineCurve> newPath)
{
    if (newPath == nullptr)
        return;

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

//==============================================================================
void DrawingSurface::createPointAlongPath (float distance)
{
    const auto i = getSegmentAt (distance);

    if (i <= 0)
        return;

    const auto start = points.getUnchecked (i - 1)->distanceFromStart;
    const auto span = points.getUnchecked (i)->distanceFromStart - start;

    // A segment without length has no curve parameter to split at.
    if (! (span > 0.0f))
        return;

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
        const auto anchor = centre + quarterTurns (v, k);

        if (k < points.size())
        {
            points.getUnchecked (k)->anchor.moveTo (anchor);
        }
        else
        {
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

    if (i < 0)
        return;

    auto& point = *points.getUnchecked (i);
    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel.get());
    menu.addItem (1, "Mouse On", true, point.mouseClicked);
    menu.addItem (2, "Mouse Off", true, ! point.mouseClicked);

    segmentMenuOpen = true;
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
    if (index < 1 || index >= points.size())
        return;

    const auto start = points.getUnchecked (index - 1)->anchor.getCurrentPosition();
    const auto end = points.getUnchecked (index)->anchor.getCurrentPosition();
    points.getUnchecked (index)->handle.moveTo ((start + end) * 0.5f);
    pathChanged (true);
}

void DrawingSurface::pointClicked (const juce::MouseEvent& e, PointComponent* marker)
{
    tool->pointClicked (e, marker);
}

void DrawingSurface::pointDoubleClicked (const juce::MouseEvent& e, PointComponent* marker)
{
    tool->pointDoubleClicked (e, marker);
}

void DrawingSurface::pointMoved (const juce::MouseEvent&, PointComponent* marker)
{
    if (marker == nullptr)
        return;

    if (marker->isHandle())
    {
        marker->storeLastPosition();
        pathChanged (true);
        return;
    }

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
        const auto first = segmentFirstLine[(size_t) j];
        const auto end = j + 1 < (int) segmentFirstLine.size() ? segmentFirstLine[(size_t) j + 1] : lines.size();

        if (! (span > 0.0f) || first >= end)
            return 0.5f;

        const auto target = points.getUnchecked (j)->handle.getCurrentPosition();
        auto best = std::numeric_limits<float>::max();
        auto along = start;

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

        return (along - start) / span;
    };

    if (i > 0)
    {
        auto& h = points.getUnchecked (i)->handle;
        h.moveTo (h.getCurrentPosition() + delta * fractionOfHandle (i));
    }

    if (i + 1 < points.size())
    {
        auto& h = points.getUnchecked (i + 1)->handle;
        h.moveTo (h.getCurrentPosition() + delta * fractionOfHandle (i + 1));
    }

    marker->storeLastPosition();
    pathChanged (true);
}

//==============================================================================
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
                const juce::Line<float> band (getPointAlongPath (pathLength), p);
                g.setColour (rubberBandShadow);
                g.drawLine (band, rubberBandWidth);
                g.setColour (colors::sidebarBlue);
                g.drawLine (band, rubberBandLineWidth);
            }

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

            const auto p = getPointAlongPath (record.distanceFromStart * pathLength);
            g.fillRoundedRectangle (juce::Rectangle<float> (timelineMarkerSize, timelineMarkerSize).withCentre (p),
                                    timelineMarkerCorner);
        }
    }
}

void DrawingSurface::mouseDown (const juce::MouseEvent& e) { tool->mouseDown (e); }
void DrawingSurface::mouseDrag (const juce::MouseEvent& e) { tool->mouseDrag (e); }
void DrawingSurface::mouseMove (const juce::MouseEvent& e) { tool->mouseMove (e); }
void DrawingSurface::mouseDoubleClick (const juce::MouseEvent& e) { tool->mouseDoubleClick (e); }
