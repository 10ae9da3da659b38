// One player animation: frame clamping, lazy caching, fallback sizes and text the player refuses.
#include <gtest/gtest.h>

#include "widgets/LottieTestSupport.h"
#include "widgets/RLottieAnimation.h"

namespace
{
// Bytes one cached frame takes at 276 x 141 with four bytes per pixel: 276 * 141 * 4 = 155,664.
constexpr size_t frameBytes = 276u * 141u * 4u;
}

// A request outside 0 to numFrames is clamped, not wrapped, and numFrames itself is kept, so a
// 30-frame animation reaches frame 30; the int extremes show that the clamp does not overflow.
TEST (LottieAnimation, SetFrameClampsToZeroAndTheFrameCount)
{
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::tinyAnimation (30));
    ASSERT_EQ (animation.getNumFrames(), 30);

    struct Case { int requested, expected; };
    // Each case pairs a requested frame with the frame getFrame must then report; the streamed
    // value names a failing case.
    for (const auto c : { Case { -3, 0 }, Case { std::numeric_limits<int>::min(), 0 }, Case { 0, 0 }, Case { 17, 17 },
                          Case { 30, 30 }, Case { 35, 30 }, Case { std::numeric_limits<int>::max(), 30 } })
    {
        animation.setFrame (c.requested);
        EXPECT_EQ (animation.getFrame(), c.expected) << c.requested;
    }
}

TEST (LottieAnimation, TheClampedLastFrameIsStillRenderedAndCached)
{
    // Frame numFrames lies just past the animation's end: the player draws nothing into it, so it
    // shows the white background, but it is a valid frame with its own cache entry.
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::text (lottie_test::resources()[0]));
    animation.setSize (276, 141);
    // Asking for numFrames + 5 clamps to numFrames, so this paint yields exactly one render, one
    // cache entry and a canvas 276 wide.
    const auto picture = lottie_test::paintFrame (animation, animation.getNumFrames() + 5);
    EXPECT_EQ (animation.getFrame(), animation.getNumFrames());
    EXPECT_EQ (animation.getNumCachedFrames(), 1);
    EXPECT_EQ (animation.getCanvas().getWidth(), 276);

    // The last frame inside the animation draws its picture.
    const auto last = lottie_test::paintFrame (animation, animation.getNumFrames() - 1);
    // Eight or more distinct colours rule out a blank or single-colour frame; countDistinctColours
    // stops counting at 64.
    EXPECT_GE (lottie_test::countDistinctColours (last), 8);
    EXPECT_EQ (animation.getNumCachedFrames(), 2);
}

TEST (LottieAnimation, PixelsArriveInJuceChannelOrder)
{
    // A pure red square on transparent: a swapped channel order would show it blue.
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::tinyAnimation (30));
    animation.setSize (40, 20);
    // The ARGB target starts cleared, so only render decides its pixels: (5, 10) is the centre of
    // the 8 x 8 square at frame 0 and (30, 3) lies outside it, with the 40 x 20 canvas matching
    // the document's own size.
    juce::Image out (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (out);
        animation.setFrame (0);
        animation.render (g, {});
    }
    EXPECT_EQ (out.getPixelAt (5, 10), juce::Colour (0xffff0000));
    // Outside the square the white background shows through the transparent canvas.
    EXPECT_EQ (out.getPixelAt (30, 3), juce::Colours::white);
}

TEST (LottieAnimation, EachFrameRendersOnceAndTheCacheGrowsByOneImagePerFrame)
{
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::text (lottie_test::resources()[10]));
    animation.setSize (276, 141);
    EXPECT_EQ (animation.getNumCachedFrames(), 0);

    const auto first = lottie_test::paintFrame (animation, 40);
    // The canvas after the first paint is the image cached for frame 40; sharing the same pixel
    // data after the second paint shows it was reused, not rendered again.
    const auto cachedImage = animation.getCanvas();
    const auto again = lottie_test::paintFrame (animation, 40);
    EXPECT_EQ (animation.getNumCachedFrames(), 1);
    // The second paint drew the very image the first one rendered.
    EXPECT_EQ (animation.getCanvas().getPixelData(), cachedImage.getPixelData());
    EXPECT_EQ (first.getPixelAt (138, 70), again.getPixelAt (138, 70));

    // Frames 0 to 9 are all new, so together with frame 40 the cache holds 11 images of frameBytes
    // each: 11 * 155,664 = 1,712,304 bytes.
    for (int f = 0; f < 10; ++f)
        lottie_test::paintFrame (animation, f);
    EXPECT_EQ (animation.getNumCachedFrames(), 11);
    EXPECT_EQ (animation.getCachedBytes(), 11 * frameBytes);
}

TEST (LottieAnimation, ResizingKeepsCachedFramesAtTheirOldSize)
{
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::text (lottie_test::resources()[0]));
    animation.setSize (276, 141);
    lottie_test::paintFrame (animation, 4);

    // setSize alone changes the canvas, which reports 138 before anything is painted at the new
    // size.
    animation.setSize (138, 70);
    EXPECT_EQ (animation.getCanvas().getWidth(), 138);
    // Frame 4 was cached at 276 x 141, so painting it again brings back that image and its width
    // until the size is set once more.
    lottie_test::paintFrame (animation, 4);
    EXPECT_EQ (animation.getCanvas().getWidth(), 276) << "frame 4 was cached at the old size";
    animation.setSize (138, 70);
    // Frame 6 has no cache entry, so it is rendered at the new 138 x 70.
    lottie_test::paintFrame (animation, 6);
    EXPECT_EQ (animation.getCanvas().getWidth(), 138);
    EXPECT_EQ (animation.getCanvas().getHeight(), 70);
}

// Each dimension falls back on its own: a width of zero or less becomes 552 and a height becomes
// 282 while the other keeps its value, so 100 x 0 gives 100 x 282 and 0 x 50 gives 552 x 50.
TEST (LottieAnimation, SizesOfZeroOrLessUseTheFallbackCanvas)
{
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::tinyAnimation (30));
    struct Case { int w, h, expectedW, expectedH; };
    for (const auto c : { Case { 0, 0, 552, 282 }, Case { -1, -20, 552, 282 }, Case { 100, 0, 100, 282 },
                          Case { 0, 50, 552, 50 }, Case { 276, 141, 276, 141 } })
    {
        animation.setSize (c.w, c.h);
        EXPECT_EQ (animation.getCanvas().getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (animation.getCanvas().getHeight(), c.expectedH) << c.w << " x " << c.h;
    }
}

TEST (LottieAnimation, TextThePlayerCannotLoadPaintsPlainWhite)
{
    RLottieManager manager;
    // Empty text, non-JSON, truncated JSON and a bare array all fail to load.
    for (const char* bad : { "", "not json at all", "{\"v\":\"5.7.4\",\"layers\":", "[1,2,3]" })
    {
        SCOPED_TRACE (bad);
        RLottieAnimation animation (&manager, bad);
        EXPECT_FALSE (animation.isLoaded());
        EXPECT_EQ (animation.getNumFrames(), 0);
        EXPECT_EQ (animation.getFrameRate(), 0.0);
        animation.setSize (276, 141);
        for (const int frame : { 0, 3 })
        {
            EXPECT_TRUE (lottie_test::allPixelsAre (lottie_test::paintFrame (animation, frame), juce::Colours::white));
            // With zero frames the clamp range is 0 to 0, so frame 3 also reports 0, and the white
            // paint caches nothing.
            EXPECT_EQ (animation.getFrame(), 0);
        }
        EXPECT_EQ (animation.getNumCachedFrames(), 0);
    }
}

TEST (LottieAnimation, WithoutACanvasOnlyTheWhiteFillIsDrawn)
{
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::tinyAnimation (30));
    // setSize is never called here, so the animation has no canvas: render only fills the 40 x 20
    // image white and nothing is cached.
    EXPECT_TRUE (lottie_test::allPixelsAre (lottie_test::paintFrame (animation, 2, 40, 20), juce::Colours::white));
    EXPECT_EQ (animation.getNumCachedFrames(), 0);
}
