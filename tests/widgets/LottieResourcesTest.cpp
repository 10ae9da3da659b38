// Every tutorial animation loads in the player at its size, rate and length, and draws a picture.
#include <gtest/gtest.h>

#include "widgets/LottieTestSupport.h"
#include "widgets/RLottieAnimation.h"

#include <rlottie_capi.h>

using lottie_test::resources;

TEST (LottieResources, EveryAnimationLoadsAt276By141And60FpsWithItsLength)
{
    RLottieManager manager;
    for (const auto& r : resources())
    {
        SCOPED_TRACE (r.name);
        auto* handle = manager.createAnimation (lottie_test::text (r));
        ASSERT_NE (handle, nullptr);
        size_t w = 0, h = 0;
        lottie_animation_get_size (handle, &w, &h);
        EXPECT_EQ (w, 276u);
        EXPECT_EQ (h, 141u);
        manager.destroy (handle);

        RLottieAnimation animation (&manager, lottie_test::text (r));
        EXPECT_EQ (animation.getNumFrames(), r.frames);
        EXPECT_DOUBLE_EQ (animation.getFrameRate(), 60.0);
        EXPECT_EQ (animation.getWidth(), 276);
        EXPECT_EQ (animation.getHeight(), 141);
    }
}

TEST (LottieResources, EveryFrameShownSitsOnTheBoxColourAndShowsSomething)
{
    RLottieManager manager;
    const auto ground = juce::Colour (0xff2c2e37);
    for (const auto& r : resources())
    {
        RLottieAnimation animation (&manager, lottie_test::text (r));
        animation.setSize (276, 141);
        for (const int frame : { 0, r.frames / 2, r.frames - 1 })
        {
            SCOPED_TRACE (juce::String (r.name) + " frame " + juce::String (frame));
            const auto picture = lottie_test::paintFrame (animation, frame);
            // The corners are ground: the animation blends into the box it sits in.
            EXPECT_EQ (picture.getPixelAt (0, 0), ground);
            EXPECT_EQ (picture.getPixelAt (275, 140), ground);
            // Drawings in several colours, not a blank or single-colour frame.
            EXPECT_GE (lottie_test::countDistinctColours (picture), 8);
        }
    }
}
