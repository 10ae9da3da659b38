// The animation component: two frames per tick, the odd-frame loop, stop and resume, reloading.
#include <gtest/gtest.h>

#include "widgets/LottieTestSupport.h"
#include "support/MessagePump.h"
#include "widgets/RLottieComponent.h"

#include <vector>

namespace
{
// Calls advance count times, as the timer would, and records the frame after each call so a whole
// sequence can be compared at once.
std::vector<int> ticks (RLottieComponent& component, int count)
{
    std::vector<int> frames;
    for (int i = 0; i < count; ++i)
    {
        component.advance();
        frames.push_back (component.getFrame());
    }
    return frames;
}

// Every step-th value from first up to and including last, empty when first exceeds last; range
// (1, 7) gives 1, 3, 5, 7.
std::vector<int> range (int first, int last, int step = 2)
{
    std::vector<int> out;
    for (int f = first; f <= last; f += step)
        out.push_back (f);
    return out;
}
} // namespace

// Each tick moves two frames: from 0 playback runs through the even frames 2 to lastEven once,
// then loops over the odd frames 1 to lastOdd, which the expected list holds twice; 156 frames
// give 154 and 155, 157 frames give 156 and 155, and 4 frames give 2, then 1, 3, 1, 3.
TEST (LottieComponent, TicksPlayEvenFramesOnceThenLoopOverTheOddOnes)
{
    struct Case { int frames; int lastEven; int lastOdd; };
    for (const auto c : { Case { 156, 154, 155 }, Case { 157, 156, 155 }, Case { 4, 2, 3 } })
    {
        SCOPED_TRACE (c.frames);
        RLottieManager manager;
        RLottieComponent component (&manager);
        component.setSize (40, 20);
        component.loadAnimation (lottie_test::tinyAnimation (c.frames), true);
        ASSERT_EQ (component.getAnimation()->getNumFrames(), c.frames);

        // Expected sequence: one even run followed by two odd runs.
        auto expected = range (2, c.lastEven);
        const auto odd = range (1, c.lastOdd);
        expected.insert (expected.end(), odd.begin(), odd.end());
        expected.insert (expected.end(), odd.begin(), odd.end());
        EXPECT_EQ (ticks (component, static_cast<int> (expected.size())), expected);
    }
}

TEST (LottieComponent, StopThenPlayContinuesFromTheSameFrame)
{
    RLottieManager manager;
    RLottieComponent component (&manager);
    component.setSize (276, 141);
    component.loadAnimation (lottie_test::text (lottie_test::resources()[0]), true);
    component.play();
    EXPECT_TRUE (component.isPlaying());
    // Seven ticks of two frames take frame 0 to 14, the frame stop must keep.
    ticks (component, 7);
    component.stop();
    EXPECT_FALSE (component.isPlaying());
    EXPECT_EQ (component.getFrame(), 14);

    // Stopped, it still shows its frame.
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds());
    EXPECT_GE (lottie_test::countDistinctColours (snapshot), 8);
    EXPECT_EQ (component.getAnimation()->getFrame(), 14);

    // play does not reset the frame, so the next tick continues two on, at 16.
    component.play();
    EXPECT_EQ (component.getFrame(), 14);
    EXPECT_EQ (ticks (component, 1), std::vector<int> { 16 });
}

TEST (LottieComponent, ItsTimerAdvancesTheAnimationWhilePlayingAndShown)
{
    RLottieManager manager;
    RLottieComponent component (&manager);
    component.setSize (40, 20);
    component.setVisible (true);
    component.loadAnimation (lottie_test::tinyAnimation (100), true);
    component.play();
    // Pumping messages lets the component's own timer fire; since ticks move two frames from 0,
    // the frame reached stays even.
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return component.getFrame() >= 4; }));
    EXPECT_EQ (component.getFrame() % 2, 0);

    // Hidden, it waits where it is, still playing; shown again, it goes on.
    component.setVisible (false);
    // Two further pumps while hidden must leave the frame where it was, yet isPlaying stays true,
    // so showing the component again is enough to resume.
    test_support::pumpMessagesUntil ([] { return false; }, 100);
    const auto hiddenAt = component.getFrame();
    test_support::pumpMessagesUntil ([] { return false; }, 150);
    EXPECT_EQ (component.getFrame(), hiddenAt);
    EXPECT_TRUE (component.isPlaying());
    component.setVisible (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return component.getFrame() > hiddenAt; }));

    component.stop();
    const auto stoppedAt = component.getFrame();
    // Once stopped, pumping messages changes nothing.
    test_support::pumpMessages (120);
    EXPECT_EQ (component.getFrame(), stoppedAt);
}

TEST (LottieComponent, LoadingAnotherAnimationStartsAtFrameZeroWithAnEmptyCache)
{
    RLottieManager manager;
    RLottieComponent component (&manager);
    component.setSize (276, 141);
    component.loadAnimation (lottie_test::text (lottie_test::resources()[2]), true);
    // Each advance moves to a new frame and each snapshot paints it, so frames 2, 4, 6, 8 and 10
    // fill five cache entries.
    for (int i = 0; i < 5; ++i)
    {
        component.advance();
        component.createComponentSnapshot (component.getLocalBounds());
    }
    EXPECT_EQ (component.getAnimation()->getNumCachedFrames(), 5);

    // Loading replaces the animation: the frame returns to 0, the cache starts empty and the
    // canvas keeps the component's 276 width.
    component.loadAnimation (lottie_test::text (lottie_test::resources()[3]), false);
    EXPECT_EQ (component.getFrame(), 0);
    EXPECT_EQ (component.getAnimation()->getNumCachedFrames(), 0);
    EXPECT_EQ (component.getAnimation()->getCanvas().getWidth(), 276);
}

TEST (LottieComponent, UnloadableTextShowsWhiteAndNeverAdvances)
{
    RLottieManager manager;
    RLottieComponent component (&manager);
    component.setSize (276, 141);
    // Text the player rejects: ten ticks leave frame 0 and every snapshot pixel is white.
    component.loadAnimation ("{ broken", true);
    component.play();
    ticks (component, 10);
    EXPECT_EQ (component.getFrame(), 0);
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds());
    EXPECT_TRUE (lottie_test::allPixelsAre (snapshot, juce::Colours::white));
}

TEST (LottieComponent, WithNothingLoadedPlayStartsNoTimer)
{
    RLottieManager manager;
    RLottieComponent component (&manager);
    // With nothing loaded, play starts no playback, advance keeps frame 0 and the component still
    // reports itself opaque.
    component.play();
    EXPECT_FALSE (component.isPlaying());
    component.advance();
    EXPECT_EQ (component.getFrame(), 0);
    EXPECT_TRUE (component.isOpaque());
}

TEST (LottieComponent, LoadedBeforeItHasASizeItUsesTheFallbackUntilLaidOut)
{
    RLottieManager manager;
    RLottieComponent component (&manager);
    // Before it has bounds the component is 0 x 0, so the canvas takes the 552 x 282 fallback
    // until setBounds resizes it to 276 x 141.
    component.loadAnimation (lottie_test::text (lottie_test::resources()[0]), true);
    EXPECT_EQ (component.getAnimation()->getCanvas().getWidth(), 552);
    EXPECT_EQ (component.getAnimation()->getCanvas().getHeight(), 282);
    component.setBounds (10, 10, 276, 141);
    EXPECT_EQ (component.getAnimation()->getCanvas().getWidth(), 276);
    EXPECT_EQ (component.getAnimation()->getCanvas().getHeight(), 141);
}
