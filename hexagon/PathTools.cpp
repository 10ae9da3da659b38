/*
 * Carries out the drawing tools' gestures on a DrawingSurface and drives the resize rectangle.
 * Helpers build cursors from embedded PNG images and map a marker back to its point through its
 * component ID. SelectTool, AddTool and RemoveTool turn clicks, drags, hover and timer ticks into
 * surface calls. ResizeRectangle turns each bounds change its border proposes into an affine
 * transform applied to every point, then reports the edit with pathChanged (true).
 */
#include "hexagon/PathTools.h"

#include "hexagon/DrawingSurface.h"

#include <BinaryData.h>
#include <tuple>

namespace
{
constexpr int cursorHotSpot = 5;

juce::MouseCursor makeCursor (const char* data, int size)
{
    const auto image = juce::ImageCache::getFromMemory (data, size);

    if (! image.isValid())
        return juce::MouseCursor::NormalCursor;

    // The hot spot sits 5 px right of and below the image's top-left corner.
    return { image, cursorHotSpot, cursorHotSpot };
}

juce::MouseCursor makePenCursor() { return makeCursor (BinaryData::penTool_png, BinaryData::penTool_pngSize); }
juce::MouseCursor makeAddPenCursor() { return makeCursor (BinaryData::addPenTool_png, BinaryData::addPenTool_pngSize); }

// The point a marker belongs to, by the index its component ID holds.
int indexOf (DrawingSurface& surface, const PointComponent* marker)
{
    if (marker == nullptr)
        return -1;

    // A non-numeric ID reads as 0, so the identity check below decides.
    const auto i = marker->getComponentID().getIntValue();
    auto& points = surface.getPoints();

    if (! juce::isPositiveAndBelow (i, points.size()))
        return -1;

    const auto* p = points.getUnchecked (i);
    // Example: ID "3" on a marker that is neither point 3's anchor nor its handle gives -1.
    return (&p->anchor == marker || &p->handle == marker) ? i : -1;
}
} // namespace

//==============================================================================
void SelectTool::pointDoubleClicked (const juce::MouseEvent&, PointComponent* marker)
{
    // Double-clicking an anchor does nothing here.
    if (marker != nullptr && marker->isHandle())
        surface.straightenSegment (indexOf (surface, marker));
}

void SelectTool::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    // Right-clicks away from the path open nothing.
    if (const auto nearest = surface.getNearestPointIfOnPath (e.getPosition()))
        surface.openSegmentMouseStateMenu (nearest->distanceAlongPath);
}

void SelectTool::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (const auto nearest = surface.getNearestPointIfOnPath (e.getPosition()))
        surface.createPointAlongPath (nearest->distanceAlongPath);
}

void SelectTool::mouseMove (const juce::MouseEvent& e)
{
    auto& points = surface.getPoints();
    int segment = -1;

    if (const auto nearest = surface.getNearestPointIfOnPath (e.getPosition()))
    {
        segment = surface.getSegmentAt (nearest->distanceAlongPath);

        // Segment 0 and the segment already hovered return early and leave the hover state
        // unchanged.
        if (segment == 0 || segment == surface.getHoveredSegment())
            return;
    }
    else if (surface.getHoveredSegment() == -1)
    {
        // Off the path with nothing hovered, there is nothing to clear.
        return;
    }

    for (int j = 0; j < points.size(); ++j)
    {
        auto& p = *points.getUnchecked (j);
        // A handle the mouse is over or dragging stays shown, even outside the hovered segment;
        // segment -1 hides all the others.
        const bool show = j == segment || p.handle.isMouseOverOrDragging();
        p.handle.setVisible (show);
        p.showHandle = show;
    }

    surface.setHoveredSegment (segment);
    // false marks this as hover feedback, not an edit.
    surface.pathChanged (false);
}

//==============================================================================
AddTool::AddTool (DrawingSurface& s) : Tool (s), penCursor (makePenCursor()), addPenCursor (makeAddPenCursor()) {}

void AddTool::pointClicked (const juce::MouseEvent&, PointComponent* marker)
{
    // Clicking an anchor appends a new point at that anchor's position.
    if (marker != nullptr && ! marker->isHandle())
        surface.appendPoint (marker->getCurrentPosition());
}

void AddTool::mouseDown (const juce::MouseEvent& e)
{
    if (circleMode)
    {
        // Circle mode starts over: the old points are discarded and the press fixes the centre.
        surface.getPoints().clear();
        surface.pathChanged (true);
        circleCentre = e.getPosition();
        return;
    }

    if (const auto nearest = surface.getNearestPointIfOnPath (e.getPosition()))
        surface.createPointAlongPath (nearest->distanceAlongPath);
    else
        surface.appendPoint (e.position);
}

void AddTool::mouseDrag (const juce::MouseEvent& e)
{
    if (circleMode)
        surface.createCircleCentred (circleCentre.toFloat(), e.getPosition().toFloat());
}

void AddTool::enable (bool enabled)
{
    // Enabling changes nothing; the next timer tick turns the preview on.
    if (! enabled)
        surface.showAddPreview = false;
}

void AddTool::externalTimerCallback()
{
    // Polled from the surface's timer, so the preview also follows the pointer when no mouse event
    // reaches the tool.
    updatePreview (surface.isPointerOver(), surface.getPointerPosition());
}

void AddTool::updatePreview (bool mouseOverSurface, juce::Point<int> mouse)
{
    if (circleMode)
    {
        surface.showAddPreview = false;
        return;
    }

    // Snapshot compared at the end to decide on a repaint.
    const auto before = std::make_tuple (surface.showAddPreview, surface.previewOverPoint, surface.previewNearPath,
                                         surface.previewPosition);
    surface.showAddPreview = mouseOverSurface;

    const PointComponent* hoveredAnchor = nullptr;

    for (auto* p : surface.getPoints())
    {
        // The first visible anchor under the mouse wins; hidden anchors are ignored.
        if (p->anchor.isVisible() && p->anchor.getBounds().contains (mouse))
        {
            hoveredAnchor = &p->anchor;
            break;
        }
    }

    surface.previewOverPoint = hoveredAnchor != nullptr;
    const auto nearest = surface.getNearestPointIfOnPath (mouse);

    // The preview snaps onto the path, onto a hovered anchor, or else follows the mouse.
    if (nearest.has_value() && hoveredAnchor == nullptr)
    {
        surface.previewNearPath = true;
        surface.previewPosition = surface.getPointAlongPath (nearest->distanceAlongPath);
    }
    else
    {
        surface.previewNearPath = false;
        surface.previewPosition = hoveredAnchor != nullptr ? hoveredAnchor->getCurrentPosition() : mouse.toFloat();
    }

    surface.setMouseCursor (getMouseCursor());

    // A pointer at rest changes nothing on the surface.
    if (before != std::make_tuple (surface.showAddPreview, surface.previewOverPoint, surface.previewNearPath, surface.previewPosition))
        surface.repaint();
}

juce::MouseCursor AddTool::getMouseCursor()
{
    // The add-pen cursor appears only where a click would insert on the path.
    return surface.previewNearPath ? addPenCursor : penCursor;
}

//==============================================================================
void RemoveTool::pointClicked (const juce::MouseEvent&, PointComponent* marker)
{
    // Only anchors delete; clicking a handle does nothing.
    if (marker != nullptr && ! marker->isHandle())
        surface.removePoint (indexOf (surface, marker));
}

RemoveTool::RemoveTool (DrawingSurface& s) : Tool (s), penCursor (makePenCursor()) {}

juce::MouseCursor RemoveTool::getMouseCursor()
{
    return penCursor;
}

void ResizeTool::enable (bool enabled)
{
    surface.getResizeRectangle().setVisible (enabled);
}

//==============================================================================
ResizeRectangle::ResizableBorder::ResizableBorder (juce::Component& rectangle, juce::ComponentBoundsConstrainer& constrainer)
    : juce::ResizableBorderComponent (&rectangle, &constrainer)
{
    // 20 px on every side respond as edges or corners.
    setBorderThickness (juce::BorderSize<int> (borderThickness));
}

ResizeRectangle::ResizeRectangle (DrawingSurface& s) : surface (s)
{
    constrainer.setMinimumSize (minimumSize, minimumSize);
    addAndMakeVisible (border);
    // The constrainer hands bounds to a component's positioner when it has one, so the border's
    // drags arrive in applyNewBounds instead of setBounds.
    setPositioner (new ResizableRectanglePositioner (*this));
}

ResizeRectangle::~ResizeRectangle()
{
    setPositioner (nullptr);
}

void ResizeRectangle::resized()
{
    // The border covers the whole rectangle and its hitTest accepts every point, so inner drags
    // reach it too, with no zone flags set.
    border.setBounds (getLocalBounds());
}

void ResizeRectangle::applyNewBounds (const juce::Rectangle<int>& newBounds)
{
    const auto old = getBounds();
    const auto zone = border.getCurrentZone();

    if (zone.getZoneFlags() != 0)
    {
        // Zero-sized old bounds would divide by zero.
        if (old.getWidth() <= 0 || old.getHeight() <= 0)
            return;

        // Scale about the side that is not dragged, so that it stays in place.
        const auto sx = (float) newBounds.getWidth() / (float) old.getWidth();
        const auto sy = (float) newBounds.getHeight() / (float) old.getHeight();
        // Example: old x 100 to 200, dragging the left edge to width 150 gives sx 1.5 about x 200,
        // so a point at 150 moves to 125 and the right edge stays put.
        const auto ax = (float) (zone.isDraggingLeftEdge() ? old.getRight() : old.getX());
        const auto ay = (float) (zone.isDraggingTopEdge() ? old.getBottom() : old.getY());
        const auto transform = juce::AffineTransform::scale (sx, sy, ax, ay);

        // The bounds come from the transform, rounded outward, so rectangle and points scale
        // alike.
        setBounds (old.toFloat().transformedBy (transform).getSmallestIntegerContainer());
        surface.getPoints().applyTransform (transform);
        surface.pathChanged (true);
        return;
    }

    // A move translates the points by the shift of the top-left corner.
    const auto transform = juce::AffineTransform::translation ((float) (newBounds.getX() - old.getX()),
                                                               (float) (newBounds.getY() - old.getY()));
    surface.getPoints().applyTransform (transform);
    surface.pathChanged (true);
    setBounds (newBounds);
}
