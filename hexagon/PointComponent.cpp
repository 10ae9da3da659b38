/*
 * A square marker on the drawing surface, painted as a handle (circle) or an anchor (rounded
 * square). It keeps an exact float position next to its integer bounds: getCurrentPosition returns
 * the float while the bounds centre still matches it, else the centre, as after a drag. moveTo
 * records the previous position in the component's properties before placing the marker. Drags go
 * through a ComponentDragger with a constrainer, and clicks, double-clicks and moves go to the
 * first parent implementing DrawingSurfaceInterface.
 */
#include "hexagon/PointComponent.h"

#include "framework/zod_gui/Colours.h"

namespace
{
const juce::Identifier lastXIdentifier { "lastX" }, lastYIdentifier { "lastY" };
constexpr float markerCorner = 2.0f, markerOutline = 2.0f;
} // namespace

PointComponent::PointComponent (bool isHandle) : handle (isHandle)
{
    setRepaintsOnMouseActivity (true);
    setSize (size, size);
}

juce::Point<float> PointComponent::getCurrentPosition() const noexcept
{
    // Example: placed at (10.7, 4.2), the centre is (10,4) and the float is returned; dragged to
    // centre (15,4), (15,4) is returned.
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
    // The loaded position is cleared only when the marker actually moves.
    if (p != getCurrentPosition())
        loadedPosition.reset();

    // Storing before placing makes the last position the one before this move.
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
    // -1 on both axes when no position was stored.
    return { (float) (double) getProperties().getWithDefault (lastXIdentifier, -1.0),
             (float) (double) getProperties().getWithDefault (lastYIdentifier, -1.0) };
}

void PointComponent::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);

    // The marker shrinks by 2 px unless hovered; setRepaintsOnMouseActivity keeps this current.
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

    // Cleared on each press, so mouseUp can tell a click from a drag.
    wasDragged = false;
}

void PointComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggable)
        return;

    dragger.dragComponent (this, e, &constrainer);
    wasDragged = true;
    // A dragged marker no longer stands at its loaded position.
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
    // Set only once, from the first parent that implements the interface; later reparenting keeps
    // it.
    if (listener == nullptr)
        listener = dynamic_cast<DrawingSurfaceInterface*> (getParentComponent());
}
