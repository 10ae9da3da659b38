#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/PointerPresence.h"

namespace zod::gui
{
/** Mouse listener that tags the component under the mouse with "Hovered" and "DragHovered".
    Add it as mouse listener to the widgets that should track hovering. */
class HoverManager : public juce::MouseListener
{
public:
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Writes and repaints only when the value changes; a null component is ignored. */
    static void setHover (juce::Component* component, bool on);
    static void setDragHover (juce::Component* component, bool on);
};

/** Treats a group of components as one hover zone, grown by a margin, and publishes the
    result in each member's "Hovered" property ten times a second. */
class HoverGroupManager : public juce::Timer
{
public:
    static constexpr int margin = 12;
    static constexpr int pollHz = 10;

    HoverGroupManager();
    ~HoverGroupManager() override;

    void timerCallback() override;

    /** Not owned; no null or duplicate check. */
    void addComponent (juce::Component* component);

    /** Polls only while the pointer is over this area (which holds the members and their
        margins), and while the group still reads as hovered after the pointer left it. Without an
        area the group polls all the time. */
    void pollWhilePointerOver (juce::Component* area);

    std::function<void (bool)> onHoverChanged;
    /** Whether something above the group takes the pointer at this screen position (a panel
        open over it): the group is not hovered there. None by default. */
    std::function<bool (juce::Point<int>)> isCoveredAt;
    bool enabled = true;
    bool hovered = false;
    std::vector<juce::Component*> components;

private:
    bool isGroupHovered() const;
    void pointerMoved (bool inside);

    PointerPresence presence;
    bool watchingArea = false;

    JUCE_DECLARE_NON_COPYABLE (HoverGroupManager)
};
} // namespace zod::gui
