// Where the panel puts its steps, buttons and animations, and how the close cross is drawn.
#include <gtest/gtest.h>

#include "tutorial/OnboardingTestSupport.h"

using onboarding_test::Rig;

// For both widths, every table step's bounds are its shown box widened by 24 on each side, raised
// by 16 and extended 34 below. The confirmation, by contrast, sits at a fixed place.
TEST (OnboardingLayout, StepsTakeTheirBoxWithRoomForTheShadow)
{
    for (const int width : { 800, 1297 })
    {
        Rig rig (width, 800);
        for (int i = 0; i < rig.panel->getNumSteps(); ++i)
        {
            auto& step = rig.panel->getStep (i);
            const auto box = step.getShownBox();
            SCOPED_TRACE (juce::String (width) + " step " + juce::String (i));
            // For example, a box of 66, 509, 318, 164 gives bounds of 42, 493, 366, 214.
            EXPECT_EQ (step.getBounds(), juce::Rectangle<int> (box.getX() - 24, box.getY() - 16, box.getWidth() + 48,
                                                               box.getHeight() + 50));
            // The drawn box is the step's own box.
            EXPECT_EQ (step.getDrawnBox() + step.getPosition().toFloat(), box.toFloat());
        }
        auto& exitStep = rig.panel->getExitStep();
        // The same bounds hold at 1297 as at 800, so the confirmation does not follow the editor's
        // width. Its drawn box sits at the same 24, 16 offset.
        EXPECT_EQ (exitStep.getBounds(), juce::Rectangle<int> (42, 493, 366, 210));
        EXPECT_EQ (exitStep.getDrawnBox() + exitStep.getPosition().toFloat(), juce::Rectangle<float> (66, 509, 318, 160));
    }
}

TEST (OnboardingLayout, ButtonsSitInTheBottomRowAndTheCrossInTheCorner)
{
    Rig rig;
    // Covers only the steps before the last, because the last step trades its arrows for Repeat
    // and Close.
    for (int i = 0; i < 20; ++i)
    {
        auto& step = rig.panel->getStep (i);
        const int w = step.getWidth(), h = step.getHeight();
        SCOPED_TRACE (i);
        // The cross ends 8 pixels inside the box's right edge (at w - 32, with the box ending at w
        // - 24) and starts 8 pixels below the box's top.
        EXPECT_EQ (step.getExitButton().getBounds(), juce::Rectangle<int> (w - 44, 24, 12, 12));
        // Both arrows sit 20 pixels inside the box's sides, in a row whose bottom is 57 pixels
        // above the step's bottom edge.
        EXPECT_EQ (step.getPrevButton().getBounds(), juce::Rectangle<int> (44, h - 81, 24, 24));
        EXPECT_EQ (step.getNextButton().getBounds(), juce::Rectangle<int> (w - 44 - 24, h - 81, 24, 24));
    }

    auto& last = rig.panel->getStep (20);
    const int lw = last.getWidth(), lh = last.getHeight();
    // Close is right-aligned where the forward arrow would be, and Repeat sits 10 pixels to its
    // left.
    EXPECT_EQ (last.getCloseButton().getBounds(), juce::Rectangle<int> (lw - 44 - 74, lh - 81, 74, 24));
    EXPECT_EQ (last.getRepeatButton().getBounds(), juce::Rectangle<int> (lw - 44 - 74 - 10 - 74, lh - 81, 74, 24));

    auto& exitStep = rig.panel->getExitStep();
    const int ew = exitStep.getWidth(), eh = exitStep.getHeight();
    EXPECT_EQ (exitStep.getCancelButton().getBounds(), juce::Rectangle<int> (ew - 44 - 74, eh - 81, 74, 24));
    // Exit is placed at Cancel's x minus 84, that is, 74 for the button plus a 10-pixel gap, on
    // Cancel's left.
    EXPECT_EQ (exitStep.getExitConfirmButton().getBounds(), juce::Rectangle<int> (ew - 44 - 158, eh - 81, 74, 24));
}

// Walks all 21 steps with incrementStep and checks every step that has an animation.
TEST (OnboardingLayout, AnimationsSitCentredNearTheBottomOfTheirBox)
{
    Rig rig;
    int animated = 0;
    for (int i = 0; i < 21; ++i)
    {
        if (auto* animation = rig.panel->getLottieComponent())
        {
            SCOPED_TRACE (i);
            ++animated;
            const auto box = rig.current().getShownBox();
            // Margins of 21 on each side of the 276-wide animation make 318, the table's box
            // width. The animation's bottom sits 70 pixels above the box's bottom (211 - 141).
            EXPECT_EQ (animation->getBounds(),
                       juce::Rectangle<int> (box.getX() + 21, box.getY() + box.getHeight() - 211, 276, 141));
            // The animation also stays within the step's bounds, shadow margins included.
            EXPECT_TRUE (rig.current().getBounds().contains (animation->getBounds()));
        }
        rig.panel->incrementStep();
    }
    // Counts the steps whose panel reported an animation, so a step gaining or losing one changes
    // this number.
    EXPECT_EQ (animated, 14);

    // A box too low for the animation centres it in the room left; an odd spare width
    // truncates toward zero.
    EXPECT_EQ (OnboardingPanel::animationBoundsFor ({ 0, 0, 318, 164 }), juce::Rectangle<int> (21, -2, 276, 141));
    // This box is tall enough for the normal rule: y = 300 - 211 = 89. Its spare width is 275 -
    // 276 = -1, and half of that truncates to 0, leaving x at 10.
    EXPECT_EQ (OnboardingPanel::animationBoundsFor ({ 10, 0, 275, 300 }), juce::Rectangle<int> (10, 89, 276, 141));
}

TEST (OnboardingLayout, TheCrossIsGreyAtHalfAlphaAndFullWhileHovered)
{
    // The cross is drawn on its own, outside any step, and paintButton is called directly with the
    // hover flag.
    OnboardingStep::ExitButton cross;
    cross.setSize (12, 12);
    struct Case { bool hovered; int alpha; };
    // A hovered cross is fully opaque, and otherwise alpha is 128.
    for (const auto c : { Case { false, 128 }, Case { true, 255 } })
    {
        juce::Image image (juce::Image::ARGB, 12, 12, true);
        {
            juce::Graphics g (image);
            cross.paintButton (g, c.hovered, false);
        }
        // The centre lies on both strokes; the corners outside the reduced bounds stay clear.
        const auto centre = image.getPixelAt (6, 6);
        // The tolerances allow for anti-aliasing. The grey stays the same in both states; only the
        // alpha changes.
        EXPECT_NEAR (centre.getAlpha(), c.alpha, 3) << c.hovered;
        EXPECT_NEAR (centre.getRed(), 0x66, 2);
        EXPECT_NEAR (centre.getGreen(), 0x66, 2);
        EXPECT_NEAR (centre.getBlue(), 0x66, 2);
        // The left-edge and top-edge midpoints stay transparent, so the strokes are inset from the
        // 12 by 12 bounds.
        EXPECT_EQ (image.getPixelAt (0, 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (6, 0).getAlpha(), 0);
    }
}

TEST (OnboardingLayout, ArrowsDrawTheirPictureStretchedAndDimWhenHovered)
{
    // The second constructor argument selects the direction, which the pixel checks below confirm.
    OnboardingArrowButton next ("Next", true), previous ("Prev", false);
    EXPECT_EQ (next.getButtonText(), juce::String ("Next"));
    EXPECT_EQ (previous.getButtonText(), juce::String ("Prev"));
    next.setSize (24, 24);
    previous.setSize (24, 24);

    auto paint = [] (OnboardingArrowButton& b, bool hovered)
    {
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        b.paintButton (g, hovered, false);
        return image;
    };
    // Returns the highest alpha in columns fromX up to, but not including, toX, over every row.
    auto strongest = [] (const juce::Image& image, int fromX, int toX)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                best = juce::jmax (best, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return best;
    };

    // The forward arrow points right: its tip column lies right of the middle; backward, left.
    const auto forward = paint (next, false);
    const auto backward = paint (previous, false);
    // Columns 13 to 16 hold the forward arrow's tip, and columns 0 to 7 hold nothing. The backward
    // checks mirror this.
    EXPECT_GT (strongest (forward, 13, 17), 150);
    EXPECT_EQ (strongest (forward, 0, 8), 0);
    EXPECT_GT (strongest (backward, 7, 11), 150);
    EXPECT_EQ (strongest (backward, 16, 24), 0);

    const int normal = strongest (forward, 0, 24);
    const int hovered = strongest (paint (next, true), 0, 24);
    // Hovering scales the arrow's opacity to about 0.8, within 3 alpha units.
    EXPECT_NEAR (hovered, normal * 0.8, 3.0);
}
