// Where the tutorial puts a box (as near as can be to where the table puts it, inside the editor,
// clear of the controls its step talks about) and how a box grows to hold its whole text.
#include <gtest/gtest.h>

#include "tutorial/OnboardingTestSupport.h"

#include <vector>

using onboarding_test::Rig;

namespace
{
struct PlacementCase
{
    const char* what;
    juce::Rectangle<int> area, wanted;
    std::vector<juce::Rectangle<int>> controls;
    juce::Rectangle<int> expected;
};
} // namespace

TEST (OnboardingPlacement, MovesTheLeastDistanceThatClearsTheControls)
{
    const juce::Rectangle<int> editor (0, 0, 800, 800);
    const PlacementCase cases[] = {
        { "nothing to clear", editor, { 66, 509, 318, 164 }, {}, { 66, 509, 318, 164 } },
        { "a control away from the box", editor, { 66, 509, 318, 164 }, { { 600, 100, 40, 40 } }, { 66, 509, 318, 164 } },
        // Left by 10; down would be 50, right 330.
        { "a control under the right edge", editor, { 100, 300, 300, 200 }, { { 390, 350, 40, 40 } }, { 90, 300, 300, 200 } },
        { "a control touching the box's edge", editor, { 100, 300, 300, 200 }, { { 400, 350, 40, 40 } }, { 100, 300, 300, 200 } },
        { "the area's edge blocks the short way", editor, { 20, 300, 300, 200 }, { { 0, 350, 30, 40 } }, { 30, 300, 300, 200 } },
        // Clear of one corner by moving right, of the other by moving up.
        { "two controls", editor, { 180, 280, 300, 200 }, { { 150, 250, 40, 40 }, { 450, 470, 40, 40 } }, { 190, 270, 300, 200 } },
        { "a box that sticks out comes inside", editor, { 66, 500, 318, 341 }, {}, { 66, 459, 318, 341 } },
        // Every position covers the control; the top covers least (100 x 140 of it).
        { "nothing clears: the least covered", { 0, 0, 400, 300 }, { 25, 40, 350, 240 }, { { 150, 100, 100, 150 } },
          { 25, 0, 350, 240 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = OnboardingPanel::placeBox (c.wanted, c.area, c.controls);
        EXPECT_EQ (placed, c.expected) << placed.toString();
        EXPECT_TRUE (c.area.contains (placed));
    }
}

TEST (OnboardingPlacement, EveryBoxHoldsItsWholeTitleAndText)
{
    Rig rig;
    int grown = 0;
    for (int i = 0; i < rig.panel->getNumSteps(); ++i)
    {
        rig.goTo (i);
        auto& step = rig.current();
        const auto& record = ONBOARDING_STEPS[(size_t) i];
        const auto box = step.getShownBox();
        SCOPED_TRACE (juce::String (i) + " " + record.title);

        // Never smaller than the table's box, and inside the editor.
        EXPECT_GE (box.getWidth(), record.box.getWidth());
        EXPECT_GE (box.getHeight(), record.box.getHeight());
        EXPECT_TRUE (rig.editor.getLocalBounds().contains (box));
        grown += box.getHeight() > record.box.getHeight() ? 1 : 0;

        // The lines as the box lays them out: from 20 pixels inside its left edge, wrapped at its
        // width less 20 on each side, the first baseline 63 pixels below its top.
        juce::GlyphArrangement lines;
        lines.addJustifiedText (OnboardingStep::getTextFont(), record.text, (float) box.getX() + 20.0f,
                                (float) box.getY() + 63.0f, (float) box.getWidth() - 40.0f, juce::Justification::topLeft, 0.0f);
        const auto text = lines.getBoundingBox (0, -1, true);
        // The spaces at the ends of wrapped lines may reach past the edge; the letters may not.
        EXPECT_LE (lines.getBoundingBox (0, -1, false).getRight(), (float) box.getRight() - 20.0f);

        // Below the text: the animation, which hides what it covers, or the buttons' row.
        const float below = record.animation.has_value()
                                ? (float) rig.panel->getLottieComponent()->getBounds().getY()
                                : (float) (box.getBottom() - 50);
        EXPECT_LE (text.getBottom(), below);

        // The title on one line, uncut.
        EXPECT_LE (OnboardingStep::getTitleFont().getStringWidthFloat (record.title), (float) box.getWidth() - 40.0f);
    }
    // The two that lost their last line before: "duration." and "preset bar.".
    EXPECT_GE (grown, 2);
}

TEST (OnboardingPlacement, NoLineIsHiddenUnderAnAnimation)
{
    // Drawn as the user sees it: wherever the animation will stand, the step draws only its box.
    Rig rig;
    for (int i = 0; i < rig.panel->getNumSteps(); ++i)
    {
        rig.goTo (i);
        auto* animation = rig.panel->getLottieComponent();
        if (animation == nullptr)
            continue;
        SCOPED_TRACE (i);

        auto& step = rig.current();
        juce::Image image (juce::Image::ARGB, step.getWidth(), step.getHeight(), true);
        {
            juce::Graphics g (image);
            step.paintEntireComponent (g, false);
        }
        const auto under = animation->getBounds() - step.getPosition();
        const auto fill = image.getPixelAt (under.getX() + 4, under.getY() + 4);
        int inked = 0;
        for (int y = under.getY(); y < under.getBottom(); ++y)
            for (int x = under.getX(); x < under.getRight(); ++x)
                inked += image.getPixelAt (x, y) != fill ? 1 : 0;
        EXPECT_EQ (inked, 0);
    }
}

TEST (OnboardingPlacement, TheShadowLetsClicksThroughToTheStepsControls)
{
    // Step 1's box is 66, 509, 318, 164; its shadow reaches 34 pixels below it.
    Rig rig (800, 800, false);
    const juce::Rectangle<int> control (100, 690, 30, 10);
    rig.panel->controlsOfStep = [control] (int step) { return step == 0 ? std::vector<juce::Rectangle<int>> { control }
                                                                      : std::vector<juce::Rectangle<int>> {}; };
    rig.panel->resetStep();
    rig.panel->setVisible (true);
    rig.panel->resized();

    juce::Component below;
    rig.editor.addAndMakeVisible (below, 0);
    rig.editor.setVisible (true);
    below.setBounds (rig.editor.getLocalBounds());
    auto& step = rig.current();
    ASSERT_EQ (step.getShownBox(), juce::Rectangle<int> (66, 509, 318, 164)) << "the control lies under the shadow only";

    struct Case { juce::Point<int> at; bool toStep; const char* where; };
    const Case cases[] = {
        { { 115, 695 }, false, "the control under the shadow" },
        { { 200, 695 }, true, "the shadow beside it" },
        { { 200, 600 }, true, "the box" },
        { { 30, 600 }, false, "outside the shadow" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        auto* hit = rig.editor.getComponentAt (c.at);
        EXPECT_EQ (hit == &step || step.isParentOf (hit), c.toStep);
        if (! c.toStep)
            EXPECT_EQ (hit, &below);
    }
}
