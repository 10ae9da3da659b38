#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/Scalable.h"
#include "framework/gui/GuiTestSupport.h"
#include <vector>

namespace
{
// Records every resized() call with the factor it saw, into a log shared by a whole tree.
struct Panel : juce::Component, Scalable
{
    Panel (const char* panelName, std::vector<std::pair<juce::String, float>>& sharedLog)
        : juce::Component (panelName), log (sharedLog)
    {
    }

    void resized() override { log.emplace_back (getName(), getScaleFactor()); }

    std::vector<std::pair<juce::String, float>>& log;
};

// An owner that places a child by its base rectangle, as the hexagon places the preset bar.
struct Owner : juce::Component, Scalable
{
    Owner() { addAndMakeVisible (bar); }

    void resized() override
    {
        bar.setBaseBounds (base);
        bar.setBounds (bar.getScaledBounds());
    }

    struct Bar : juce::Component, Scalable
    {
    } bar;
    juce::Rectangle<float> base;
};
} // namespace

TEST (Scalable, StartsAtOneAndIgnoresAnUnchangedFactor)
{
    std::vector<std::pair<juce::String, float>> log;
    Panel panel ("panel", log);
    EXPECT_EQ (panel.getScaleFactor(), 1.0f);

    panel.setScaleFactor (1.0f);
    EXPECT_TRUE (log.empty());

    panel.setScaleFactor (1.25f);
    panel.setScaleFactor (1.25f);
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].second, 1.25f);
}

TEST (Scalable, ReachesScalableChildrenBeforeTheOwnerLaysOut)
{
    std::vector<std::pair<juce::String, float>> log;
    Panel owner ("owner", log), first ("first", log), grandchild ("grandchild", log), second ("second", log),
        behindPlain ("behindPlain", log);
    juce::Component plain;

    owner.addAndMakeVisible (first);
    first.addAndMakeVisible (grandchild);
    owner.addAndMakeVisible (plain);
    plain.addAndMakeVisible (behindPlain); // not a direct Scalable child of a Scalable
    owner.addAndMakeVisible (second);
    log.clear(); // adding children lays nothing out, but be sure

    gui_test::RepaintCounter ownerRepaints (owner), firstRepaints (first), secondRepaints (second);
    owner.setScaleFactor (1.5f);

    const std::vector<std::pair<juce::String, float>> expected {
        { "grandchild", 1.5f }, { "first", 1.5f }, { "second", 1.5f }, { "owner", 1.5f }
    };
    EXPECT_EQ (log, expected);
    EXPECT_EQ (behindPlain.getScaleFactor(), 1.0f);

    EXPECT_EQ (ownerRepaints.count(), 0);
    EXPECT_EQ (firstRepaints.count(), 0);
    EXPECT_EQ (secondRepaints.count(), 0);

    // A child already at the new factor is not laid out again; the owner still is.
    log.clear();
    second.setScaleFactor (0.75f);
    log.clear();
    owner.setScaleFactor (0.75f);
    const std::vector<std::pair<juce::String, float>> expectedAgain {
        { "grandchild", 0.75f }, { "first", 0.75f }, { "owner", 0.75f }
    };
    EXPECT_EQ (log, expectedAgain);
}

TEST (Scalable, OwnerSetsTheBaseRectangleTimesTheFactorRounded)
{
    struct Case
    {
        float factor;
        juce::Rectangle<float> base;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { 1.0f, { 190.0f, 45.0f, 440.0f, 32.0f }, { 190, 45, 440, 32 } },
        { 1.5f, { 190.0f, 45.0f, 440.0f, 32.0f }, { 285, 68, 660, 48 } },   // 67.5 rounds up
        { 0.8f, { 190.0f, 45.0f, 440.0f, 32.0f }, { 152, 36, 352, 26 } },   // 25.6 rounds up
        { 1.3f, { 10.4f, 0.2f, 99.6f, 0.3f }, { 14, 0, 129, 0 } },          // 13.52, 0.26, 129.48, 0.39
        { 1.2f, { 0.0f, 0.0f, 0.0f, 0.0f }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        Owner owner;
        owner.base = c.base;
        owner.bar.setScaleFactor (c.factor); // as the owner's factor would have passed it on
        owner.setBounds (0, 0, 800, 800);
        owner.resized();
        EXPECT_EQ (owner.bar.getBounds(), c.expected) << c.factor << " " << c.base.toString();
        EXPECT_EQ (owner.bar.getBaseBounds(), c.base);
    }

    // Through the owner's own factor: the bar follows before the owner places it.
    Owner owner;
    owner.base = { 190.0f, 45.0f, 440.0f, 32.0f };
    owner.setScaleFactor (1.5f);
    EXPECT_EQ (owner.bar.getBounds(), juce::Rectangle<int> (285, 68, 660, 48));
}

TEST (Scalable, AnObjectThatIsNoComponentOnlyStoresTheFactor)
{
    Scalable plain;
    plain.setScaleFactor (2.0f);
    EXPECT_EQ (plain.getScaleFactor(), 2.0f);
    plain.setBaseBounds ({ 1.0f, 2.0f, 3.0f, 4.0f });
    EXPECT_EQ (plain.getScaledBounds(), juce::Rectangle<int> (2, 4, 6, 8));
}
