#pragma once

// A laid-out, enabled timeline with the engine's flat curve loaded, and synthetic mouse gestures on it.
#include <JuceHeader.h>

#include "engine/movement/MovementPaths.h"
#include "hexagon/Timeline.h"

#include <vector>

namespace timeline_test
{
// Gives tests the hand-over lock, to hold it as a reader would.
struct OpenTimeline : public Timeline
{
    using Timeline::lock;
};

inline juce::MouseEvent timelineMouseEvent (juce::Component& component, juce::Point<int> position, bool buttonDown = false,
                                    juce::Point<int> downPosition = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, downPosition.toFloat(), now, clicks, false);
}

inline void doubleClick (Timeline& timeline, juce::Point<int> position)
{
    timeline.mouseDoubleClick (timelineMouseEvent (timeline, position, false, position, 2));
}

inline void doubleClickPoint (Timeline& timeline, int index)
{
    auto* point = timeline.getPoint (index);
    const juce::Point<int> centre { Timeline::pointSize / 2, Timeline::pointSize / 2 };
    point->mouseDoubleClick (timelineMouseEvent (*point, centre, false, centre, 2));
}

// Presses breakpoint index at its centre, drags the mouse to a position in the timeline's coordinates, releases.
inline void dragPoint (Timeline& timeline, int index, juce::Point<int> to)
{
    auto* point = timeline.getPoint (index);
    const juce::Point<int> grip { Timeline::pointSize / 2, Timeline::pointSize / 2 };
    point->mouseDown (timelineMouseEvent (*point, grip, true, grip));
    point->mouseDrag (timelineMouseEvent (*point, to - point->getPosition(), true, grip));
    point->mouseUp (timelineMouseEvent (*point, to - point->getPosition(), false, grip));
}

inline std::vector<juce::Point<int>> centres (const Timeline& timeline)
{
    std::vector<juce::Point<int>> result;

    for (int i = 0; i < timeline.getNumPoints(); ++i)
        result.push_back (timeline.getPoint (i)->getBounds().getCentre());

    return result;
}

// The engine's flat curve on a timeline of the given size, enabled, trims covering everything; the curve the
// load published has been taken by both readers.
template <typename TimelineType = Timeline>
std::unique_ptr<TimelineType> makeTimeline (int width, int height)
{
    auto timeline = std::make_unique<TimelineType>();
    timeline->setSize (width, height);
    timeline->setStartAndEndPoints (0.0f, 1.0f);
    timeline->loadPath (movement::makeDefaultTimelineCurve());
    timeline->getPath();
    timeline->getPathForDraw();
    return timeline;
}
} // namespace timeline_test
