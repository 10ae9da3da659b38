#pragma once

// An 800 x 800 drawing surface over the hexagon box (120, 120, 560, 560), synthetic mouse gestures on it and on its
// markers, and readers of what it publishes.
#include <JuceHeader.h>

#include "hexagon/DrawingSurface.h"

#include <memory>
#include <vector>

namespace drawing_test
{
// Gives tests the hand-over lock, to hold it as a reader would.
struct OpenSurface : public DrawingSurface
{
    using DrawingSurface::DrawingSurface;
    using DrawingSurface::lock;
};

inline std::shared_ptr<HexagonCoordinatesUtility> makeCoordinates (juce::Rectangle<int> box = { 120, 120, 560, 560 })
{
    auto coordinates = std::make_shared<HexagonCoordinatesUtility>();
    coordinates->setHexagonBounds (box);
    return coordinates;
}

inline std::shared_ptr<OpenSurface> makeSurface (std::shared_ptr<HexagonCoordinatesUtility> coordinates = makeCoordinates())
{
    auto surface = std::make_shared<OpenSurface> (coordinates, nullptr);
    surface->setSize (800, 800);
    return surface;
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, bool buttonDown = false,
                                    juce::Point<float> downPosition = {}, int clicks = 1, bool rightButton = false)
{
    const auto now = juce::Time::getCurrentTime();
    const auto button = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    const auto mods = buttonDown || rightButton ? juce::ModifierKeys (button) : juce::ModifierKeys();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, downPosition, now, clicks, false);
}

inline void click (DrawingSurface& s, juce::Point<float> p) { s.mouseDown (mouseEvent (s, p, true, p)); }
inline void doubleClick (DrawingSurface& s, juce::Point<float> p) { s.mouseDoubleClick (mouseEvent (s, p, false, p, 2)); }
inline void move (DrawingSurface& s, juce::Point<float> p) { s.mouseMove (mouseEvent (s, p)); }
inline void rightClick (DrawingSurface& s, juce::Point<float> p) { s.mouseDown (mouseEvent (s, p, true, p, 1, true)); }

// A press at from, dragged to to.
inline void pressAndDrag (DrawingSurface& s, juce::Point<float> from, juce::Point<float> to)
{
    s.mouseDown (mouseEvent (s, from, true, from));
    s.mouseDrag (mouseEvent (s, to, true, from));
}

// Clicks a marker at its centre (press and release, no drag).
inline void clickMarker (PointComponent& marker)
{
    const juce::Point<float> centre { PointComponent::size / 2.0f, PointComponent::size / 2.0f };
    marker.mouseDown (mouseEvent (marker, centre, true, centre));
    marker.mouseUp (mouseEvent (marker, centre, false, centre));
}

inline void doubleClickMarker (PointComponent& marker)
{
    const juce::Point<float> centre { PointComponent::size / 2.0f, PointComponent::size / 2.0f };
    marker.mouseDoubleClick (mouseEvent (marker, centre, false, centre, 2));
}

// Presses a marker at its centre and drags it by offset pixels in one step.
inline void dragMarker (PointComponent& marker, juce::Point<float> offset)
{
    const juce::Point<float> centre { PointComponent::size / 2.0f, PointComponent::size / 2.0f };
    marker.mouseDown (mouseEvent (marker, centre, true, centre));
    marker.mouseDrag (mouseEvent (marker, centre + offset, true, centre));
    marker.mouseUp (mouseEvent (marker, centre + offset, false, centre));
}

inline std::vector<juce::Point<float>> anchors (DrawingSurface& s)
{
    std::vector<juce::Point<float>> result;
    for (auto* p : s.getPoints())
        result.push_back (p->anchor.getCurrentPosition());
    return result;
}

inline std::vector<juce::Point<float>> handles (DrawingSurface& s)
{
    std::vector<juce::Point<float>> result;
    for (auto* p : s.getPoints())
        result.push_back (p->handle.getCurrentPosition());
    return result;
}

// The pixel curve sampled at n evenly spaced parameters of the whole path length.
inline std::vector<juce::Point<float>> samples (const juce::Path& path, int n)
{
    std::vector<juce::Point<float>> result;
    // Finely flattened, so that splitting a segment does not change where the samples fall.
    constexpr float tolerance = 0.001f;
    const auto length = path.getLength ({}, tolerance);
    for (int i = 0; i < n; ++i)
        result.push_back (path.getPointAlongPath (length * (float) i / (float) (n - 1), {}, tolerance));
    return result;
}

// A stored path in normalised coordinates: anchors, handles and flags per point, rebuilt as the engine does.
inline movement::DrawnPath storedPath (const std::vector<movement::DrawnPath::Point>& points)
{
    movement::DrawnPath path;
    path.points = points;
    path.rebuildFromPoints();
    return path;
}
} // namespace drawing_test
