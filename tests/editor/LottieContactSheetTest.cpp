// The contact sheet of the tutorial animations: first, middle and last frame of each, drawn
// through the player, written to artefacts/onboarding-animations.png for a person to look at.
#include <gtest/gtest.h>

#include "editor/EditorPictures.h"
#include "editor/LottieTestSupport.h"
#include "editor/RLottieAnimation.h"

TEST (LottieContactSheet, DrawsTheFirstMiddleAndLastFrameOfEveryAnimation)
{
    // The sheet is 6 + 3 × (276 + 6) = 852 pixels wide; with 2 animations it is 6 + 2 × (141 + 6 +
    // 0) = 300 high.
    constexpr int w = 276, h = 141, gap = 6, label = 0;
    const auto& all = lottie_test::resources();
    const int rows = static_cast<int> (all.size());
    juce::Image sheet (juce::Image::RGB, gap + 3 * (w + gap), gap + rows * (h + gap + label), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff5a5a5a));

    RLottieManager manager;
    for (int row = 0; row < rows; ++row)
    {
        const auto& r = all[static_cast<size_t> (row)];
        RLottieAnimation animation (&manager, lottie_test::text (r));
        animation.setSize (w, h);
        // With 60 frames the columns show frames 0, 30 and 59.
        const int frames[] = { 0, r.frames / 2, r.frames - 1 };
        for (int column = 0; column < 3; ++column)
        {
            // Restoring clip and origin after each cell keeps the next cell's clip and origin
            // measured from the whole sheet.
            juce::Graphics::ScopedSaveState state (g);
            const juce::Rectangle<int> cell (gap + column * (w + gap), gap + row * (h + gap + label), w, h);
            g.reduceClipRegion (cell);
            g.setOrigin (cell.getPosition());
            animation.setFrame (frames[column]);
            animation.render (g, {});
            // The grey background is one colour, so a cell left blank or flat fails the count of
            // at least 8 colours.
            EXPECT_GE (lottie_test::countDistinctColours (sheet.getClippedImage (cell)), 8) << r.name << " " << frames[column];
        }
    }

    // An empty File is what a failed write returns.
    EXPECT_NE (editor_test::writePng (sheet, "onboarding-animations"), juce::File());
}
