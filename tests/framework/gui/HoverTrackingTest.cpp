#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/HoverManager.h"
#include "GuiPump.h"

namespace
{
using gui_test::haveDisplay;
using gui_test::runMessages;
using gui_test::runMessagesUntil;
using zod::gui::sDragHoveredIdentifier;
using zod::gui::sHoveredIdentifier;

juce::MouseEvent makeEvent (juce::Component& component, bool draggedSinceDown)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1,
                             draggedSinceDown);
}

bool flag (juce::Component& c, const juce::Identifier& key)
{
    return c.getProperties().getWithDefault (key, false);
}

// Counts paints so that repaint requests can be observed on a real window.
struct PaintCounter : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::grey);
    }
    int paints = 0;
};

// Waits until the window manager has stopped causing paints (mapping, moving, exposing).
void settle (const PaintCounter& a, const PaintCounter& b)
{
    for (int quiet = 0, i = 0; quiet < 3 && i < 40; ++i)
    {
        const int before = a.paints + b.paints;
        runMessages (150);
        quiet = (a.paints + b.paints == before) ? quiet + 1 : 0;
    }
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
    for (const auto& step : steps)
    {
        (manager.*step.callback) (makeEvent (component, step.dragged));
        EXPECT_EQ (flag (component, sHoveredIdentifier), step.hoveredAfter) << step.name;
        EXPECT_EQ (flag (component, sDragHoveredIdentifier), step.dragHoveredAfter) << step.name;
    }
}

TEST (HoverManager, SettersIgnoreNullAndWriteOnlyChanges)
{
    zod::gui::HoverManager::setHover (nullptr, true);
    zod::gui::HoverManager::setDragHover (nullptr, true);

    juce::Component component;
    // Absent reads as false, so switching off writes nothing.
    zod::gui::HoverManager::setHover (&component, false);
    zod::gui::HoverManager::setDragHover (&component, false);
    EXPECT_FALSE (component.getProperties().contains (sHoveredIdentifier));
    EXPECT_FALSE (component.getProperties().contains (sDragHoveredIdentifier));

    zod::gui::HoverManager::setHover (&component, true);
    zod::gui::HoverManager::setDragHover (&component, true);
    EXPECT_TRUE (flag (component, sHoveredIdentifier));
    EXPECT_TRUE (flag (component, sDragHoveredIdentifier));
}

TEST (HoverManager, RepaintsOnlyWhenTheFlagChanges)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    juce::Component window;
    PaintCounter member;
    window.setBounds (40, 40, 120, 80);
    member.setBounds (10, 10, 50, 30);
    window.addAndMakeVisible (member);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (runMessagesUntil ([&] { return member.paints > 0; }, 3000)) << "the window never painted";
    settle (member, member);

    member.paints = 0;
    zod::gui::HoverManager::setHover (&member, false);
    runMessages (150);
    EXPECT_EQ (member.paints, 0);

    zod::gui::HoverManager::setHover (&member, true);
    runMessages (150);
    EXPECT_GE (member.paints, 1);
    window.removeFromDesktop();
}

namespace
{
// A real window: the group reads the mouse relative to each member's parent.
struct HoverGroupFixture : ::testing::Test
{
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        window.setBounds (100, 100, 300, 200);
        member.setBounds (100, 60, 40, 30);
        other.setBounds (250, 150, 20, 20);
        window.addAndMakeVisible (member);
        window.addAndMakeVisible (other);
        window.addToDesktop (0);
        window.setVisible (true);
        group = std::make_unique<zod::gui::HoverGroupManager>();
        group->stopTimer(); // ticks are driven by hand
        group->addComponent (&other);
        group->addComponent (nullptr);
        group->addComponent (&member);
        group->onHoverChanged = [this] (bool h) { reports.add (h); };
        ASSERT_TRUE (runMessagesUntil ([&] { return member.paints > 0 && other.paints > 0; }, 3000));
        settle (member, other);
    }

    void TearDown() override
    {
        group.reset();
        window.removeFromDesktop();
    }

    // Moves the mouse to a point given in the window's coordinates.
    void moveMouseTo (juce::Point<int> p)
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (p));
        for (int i = 0; i < 50 && window.getMouseXYRelative() != p; ++i)
            juce::Thread::sleep (2);
        ASSERT_EQ (window.getMouseXYRelative(), p);
    }

    juce::Component window;
    PaintCounter member, other;
    std::unique_ptr<zod::gui::HoverGroupManager> group;
    juce::Array<bool> reports;
};
} // namespace

TEST_F (HoverGroupFixture, MarginOfTwelvePixelsAroundEachMember)
{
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
    for (const auto& c : cases)
    {
        moveMouseTo (c.mouse);
        group->timerCallback();
        EXPECT_EQ (group->hovered, c.hovered) << c.mouse.toString();
        EXPECT_EQ (flag (member, sHoveredIdentifier), c.hovered) << c.mouse.toString();
        EXPECT_EQ (flag (other, sHoveredIdentifier), c.hovered) << c.mouse.toString();
    }
}

TEST_F (HoverGroupFixture, InvisibleMembersAndDisabledGroupsNeverHover)
{
    moveMouseTo ({ 95, 70 });
    member.setVisible (false);
    group->timerCallback();
    EXPECT_FALSE (group->hovered);

    member.setVisible (true);
    group->timerCallback();
    EXPECT_TRUE (group->hovered);

    group->enabled = false;
    group->timerCallback();
    EXPECT_FALSE (group->hovered);
    EXPECT_FALSE (flag (member, sHoveredIdentifier));
}

TEST_F (HoverGroupFixture, MembersWithoutParentAreSkipped)
{
    juce::Component orphan;
    orphan.setBounds (0, 0, 1000, 1000);
    group->addComponent (&orphan);
    moveMouseTo ({ 10, 10 });
    group->timerCallback();
    EXPECT_FALSE (group->hovered);
    EXPECT_FALSE (flag (orphan, sHoveredIdentifier)); // written, but false
    EXPECT_TRUE (orphan.getProperties().contains (sHoveredIdentifier));
}

TEST_F (HoverGroupFixture, ReportsEveryTickAndRepaintsOnlyOnChange)
{
    moveMouseTo ({ 95, 70 });
    group->timerCallback();
    ASSERT_TRUE (group->hovered);
    settle (member, other);

    // Unchanged state: properties and report are rewritten, nothing is repainted.
    member.paints = other.paints = 0;
    member.getProperties().set (sHoveredIdentifier, false);
    group->timerCallback();
    EXPECT_TRUE (flag (member, sHoveredIdentifier));
    runMessages (150);
    EXPECT_EQ (member.paints, 0);
    EXPECT_EQ (other.paints, 0);

    moveMouseTo ({ 10, 10 });
    group->timerCallback();
    runMessages (150);
    EXPECT_GE (member.paints, 1);
    EXPECT_GE (other.paints, 1);

    EXPECT_EQ (reports, juce::Array<bool> ({ true, true, false }));
}

TEST (HoverGroupManager, StartsEnabledAndUnhoveredWithItsTimerRunning)
{
    zod::gui::HoverGroupManager group;
    EXPECT_TRUE (group.enabled);
    EXPECT_FALSE (group.hovered);
    EXPECT_TRUE (group.components.empty());
    EXPECT_TRUE (group.isTimerRunning());
    EXPECT_EQ (group.getTimerInterval(), 100);

    // An empty group reports false without touching the mouse.
    bool reported = true;
    group.onHoverChanged = [&] (bool h) { reported = h; };
    group.timerCallback();
    EXPECT_FALSE (reported);
}
