#pragma once

// Whether the pointer is over a component or any of its children, told by the mouse events the
// framework delivers there, without asking the windowing system where the pointer is. Things that
// must follow the pointer closely (the magnet, hover zones, tooltips) poll it only while it is over
// their area. A drag that began inside counts as inside until its button is released. A window that
// stops showing (hidden, minimised, or inside a host's window that is hidden) sends no mouse event:
// while the pointer is inside, the refresh tick looks at the window too.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/zod_gui/RefreshTick.h"

#include <functional>

namespace zod::gui
{
class PointerPresence : private juce::MouseListener,
                        private RefreshTick::Client
{
public:
    PointerPresence() = default;
    ~PointerPresence() override;

    /** Watches this area (null: none). Calls onChange at once when the answer changes. */
    void watch (juce::Component* area);

    /** Asked of the framework's mouse sources and of the window, so it is never stale. */
    bool isInside() const;
    juce::Component* getArea() const noexcept { return area.getComponent(); }

    /** Where the last mouse event in the area put the pointer, in the area's coordinates. */
    juce::Point<float> getLastPosition() const;

    /** Whether the framework has the pointer over this component or one of its children, or a drag
        under way from there: Component::isMouseOverOrDragging without asking the display where the
        pointer is. */
    static bool isUnderPointer (const juce::Component& component);

    /** Called when the pointer comes over the area or leaves it. */
    std::function<void (bool inside)> onChange;
    /** Called on every move, drag, press and release in the area. */
    std::function<void()> onActivity;

private:
    void mouseEnter (const juce::MouseEvent& e) override { update (e); }
    void mouseExit (const juce::MouseEvent& e) override { update (e); }
    void mouseMove (const juce::MouseEvent& e) override { active (e); }
    void mouseDrag (const juce::MouseEvent& e) override { active (e); }
    void mouseDown (const juce::MouseEvent& e) override { active (e); }
    void mouseUp (const juce::MouseEvent& e) override { active (e); }
    void tick() override { update(); }
    void active (const juce::MouseEvent& e);
    void update (const juce::MouseEvent& e);
    void update();

    juce::Component::SafePointer<juce::Component> area;
    juce::Point<float> lastScreenPosition;
    bool inside = false;

    JUCE_DECLARE_NON_COPYABLE (PointerPresence)
};
} // namespace zod::gui
