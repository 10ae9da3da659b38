/*
 * Checks HoverManager and HoverGroupManager only through the boolean properties they write on
 * components and the repaints those writes cause. HoverManager's mouse callbacks tag the event's
 * own component, and its static setters write one flag and repaint only on a change, which
 * RepaintCounter counts without a window. HoverGroupManager is checked first for its defaults,
 * then against the real pointer on a desktop window. In that test its timer is stopped and each
 * tick is a direct timerCallback() call after the pointer has arrived.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/HoverManager.h"
#include "GuiTestSupport.h"

namespace
{
using gui_test::RepaintCounter;
using zod::gui::sDragHoveredIdentifier;
using zod::gui::sHoveredIdentifier;

// Both the event component and the originating component are the given one, and draggedSinceDown
// is the only field that differs between calls, so any difference in the flags comes from the
// callback and this one value.
juce::MouseEvent makeEvent (juce::Component& component, bool draggedSinceDown)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1,
                             draggedSinceDown);
}

// An absent key reads as false, so an untagged component and one tagged false look the same to
// these checks.
bool flag (juce::Component& c, const juce::Identifier& key)
{
    return c.getProperties().getWithDefault (key, false);
}
} // namespace

TEST (HoverManager, MouseCallbacksTagTheEventComponent)
{
    struct Step
    {
        const char* name;
        void (zod::gui::HoverManager::*callback) (const juce::MouseEvent&);
        bool dragged;
        bool hoveredAfter;
        bool dragHoveredAfter;
    };
    using H = zod::gui::HoverManager;
    // All rows act on one component in order, so each expectation depends on the state the row
    // before it left. Drag sets drag hover even with the flag false, and exit clears both flags
    // even while dragging.
    const Step steps[] = {
        { "enter, no drag", &H::mouseEnter, false, true, false },
        { "move while dragging", &H::mouseMove, true, true, true },
        { "up", &H::mouseUp, false, true, false },
        { "drag", &H::mouseDrag, false, true, true },
        { "exit", &H::mouseExit, true, false, false },
        { "enter while dragging", &H::mouseEnter, true, true, true },
        { "exit again", &H::mouseExit, false, false, false },
    };

    juce::Component component;
    zod::gui::HoverManager manager;
    // Each row calls its callback through the member pointer on the same manager, then checks both
    // flags, naming the row on failure.
    for (const auto& step : steps)
    {
        (manager.*step.callback) (makeEvent (component, step.dragged));
        EXPECT_EQ (flag (component, sHoveredIdentifier), step.hoveredAfter) << step.name;
        EXPECT_EQ (flag (component, sDragHoveredIdentifier), step.dragHoveredAfter) << step.name;
    }
}

TEST (HoverManager, SettersWriteAndRepaintOnlyOnChange)
{
    // A null component must be accepted by both setters with no effect.
    zod::gui::HoverManager::setHover (nullptr, true);
    zod::gui::HoverManager::setDragHover (nullptr, true);

    using Setter = void (*) (juce::Component*, bool);
    // Both setters go through one identical sequence, each paired with the key it writes.
    const std::pair<Setter, const juce::Identifier*> setters[] = {
        { &zod::gui::HoverManager::setHover, &sHoveredIdentifier },
        { &zod::gui::HoverManager::setDragHover, &sDragHoveredIdentifier },
    };
    for (const auto& [set, key] : setters)
    {
        // A fresh component and counter for each setter, so its repaint count starts at zero.
        juce::Component component;
        RepaintCounter repaints (component);

        set (&component, false); // absent reads as false: nothing to do
        EXPECT_FALSE (component.getProperties().contains (*key)) << key->toString();
        EXPECT_EQ (repaints.count(), 0) << key->toString();

        set (&component, true);
        EXPECT_TRUE (flag (component, *key)) << key->toString();
        EXPECT_EQ (repaints.count(), 1) << key->toString();

        // Writing the value already stored is not a change, so the count stays at 1.
        set (&component, true);
        EXPECT_EQ (repaints.count(), 1) << key->toString();

        // True to false is a change: the second repaint.
        set (&component, false);
        EXPECT_FALSE (flag (component, *key)) << key->toString();
        EXPECT_EQ (repaints.count(), 2) << key->toString();
    }
}

TEST (HoverGroupManager, StartsEnabledAndUnhoveredWithItsTimerRunning)
{
    zod::gui::HoverGroupManager group;
    EXPECT_TRUE (group.enabled);
    EXPECT_FALSE (group.hovered);
    EXPECT_TRUE (group.components.empty());
    // The timer starts at construction with a 100 ms interval.
    EXPECT_TRUE (group.isTimerRunning());
    EXPECT_EQ (group.getTimerInterval(), 100);

    // An empty group reports false without looking at the mouse.
    bool reported = true;
    group.onHoverChanged = [&] (bool h) { reported = h; };
    // Called directly, so the test does not wait for the timer.
    group.timerCallback();
    EXPECT_FALSE (reported);
}

// One test moves the real mouse, so that parallel test processes never fight over it.
TEST (HoverGroupManager, TracksTheMouseWithinItsMargin)
{
    // The real pointer is moved, which needs a display.
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    // The orphan is never added to the window, so although its bounds cover everything it has no
    // parent to test against.
    juce::Component window, member, other, orphan;
    window.setBounds (100, 100, 300, 200);
    member.setBounds (100, 60, 40, 30);
    other.setBounds (250, 150, 20, 20);
    orphan.setBounds (0, 0, 1000, 1000);
    window.addAndMakeVisible (member);
    window.addAndMakeVisible (other);
    // Putting the window on the desktop lets getMouseXYRelative() follow the real pointer.
    window.addToDesktop (0);
    window.setVisible (true);

    zod::gui::HoverGroupManager group;
    group.stopTimer(); // ticks are driven by hand
    group.addComponent (&other);
    // A null entry must be tolerated, both when added and on every tick.
    group.addComponent (nullptr);
    group.addComponent (&member);
    group.addComponent (&orphan); // no parent: skipped, but still tagged
    juce::Array<bool> reports;
    group.onHoverChanged = [&] (bool h) { reports.add (h); };

    // Pumps messages for up to 30 s until the window sees the pointer at p, and returns whether it
    // got there, so a point the pointer never reaches fails on its own instead of hanging.
    const auto moveMouseTo = [&] (juce::Point<int> p)
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (p));
        gui_test::runMessagesUntil ([&] { return window.getMouseXYRelative() == p; }, 30000);
        return window.getMouseXYRelative() == p;
    };
    const auto tick = [&] (juce::Point<int> p)
    {
        EXPECT_TRUE (moveMouseTo (p)) << p.toString();
        group.timerCallback();
        return group.hovered;
    };

    // member spans x 100..139, y 60..89: the grown zone is x 88..151, y 48..101, right and bottom open.
    struct Case
    {
        juce::Point<int> mouse;
        bool hovered;
    };
    const Case cases[] = {
        { { 88, 70 }, true },   // 12 px left of the left edge
        { { 87, 70 }, false },  // 13 px left
        { { 120, 48 }, true },  // 12 px above
        { { 120, 47 }, false }, // 13 px above
        { { 151, 70 }, true },  // 12 px right of the last column
        { { 152, 70 }, false },
        { { 120, 101 }, true },
        { { 120, 102 }, false },
        { { 260, 160 }, true }, // inside the other member
        { { 10, 10 }, false },
    };
    // Every member, the orphan included, carries the group's state after each tick, not whether
    // the pointer is over that member.
    for (const auto& c : cases)
    {
        EXPECT_EQ (tick (c.mouse), c.hovered) << c.mouse.toString();
        for (auto* m : { &member, &other, &orphan })
            EXPECT_EQ (flag (*m, sHoveredIdentifier), c.hovered) << c.mouse.toString();
    }

    // Reports every tick; repaints every member once when the state changes, else never.
    reports.clear();
    // The counters start after the unhovered state that the last case at 10,10 left.
    RepaintCounter memberRepaints (member), otherRepaints (other);
    tick ({ 95, 70 });
    EXPECT_EQ (memberRepaints.count(), 1);
    EXPECT_EQ (otherRepaints.count(), 1);
    // The member's flag is cleared behind the manager's back: on the next tick the flag is written
    // again, but no repaint follows, because the group's own state did not change.
    member.getProperties().set (sHoveredIdentifier, false);
    tick ({ 96, 70 });
    EXPECT_TRUE (flag (member, sHoveredIdentifier)); // rewritten although unchanged
    EXPECT_EQ (memberRepaints.count(), 1);
    tick ({ 10, 10 });
    EXPECT_EQ (memberRepaints.count(), 2);
    EXPECT_EQ (otherRepaints.count(), 2);
    // One report per tick, the unchanged middle tick included.
    EXPECT_EQ (reports, juce::Array<bool> ({ true, true, false }));

    // An invisible member never hovers through the margin; a disabled group never hovers.
    member.setVisible (false);
    // 95,70 lies only in the member's margin, so hiding the member leaves nothing hovered there.
    EXPECT_FALSE (tick ({ 95, 70 }));
    member.setVisible (true);
    EXPECT_TRUE (tick ({ 95, 70 }));
    group.enabled = false;
    // Disabling also clears the members' flags, not just the reported state.
    EXPECT_FALSE (tick ({ 95, 70 }));
    EXPECT_FALSE (flag (member, sHoveredIdentifier));

    // Taken off the desktop while the window and its children still exist.
    window.removeFromDesktop();
}
