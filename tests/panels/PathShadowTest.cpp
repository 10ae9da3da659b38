#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "panels/PathShadow.h"

namespace
{
const juce::Colour shadowColour { 0xff000000 };

juce::Path rectangle (float x, float y, float w, float h)
{
    juce::Path path;
    path.addRectangle (x, y, w, h);
    return path;
}

int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alphaAt (image, x, y) != 0)
                return false;
    return true;
}

// The shadow drawn on a cleared 100 x 100 canvas, clipped to `clip`.
juce::Image shadowOn (const juce::Path& path, int radius, juce::Point<int> offset,
                      juce::Rectangle<int> clip = { 0, 0, 100, 100 })
{
    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (canvas);
    g.reduceClipRegion (clip);
    drawPathShadow (g, path, shadowColour, radius, offset);
    return canvas;
}
} // namespace

TEST (PathShadow, DrawsNothingWithoutARadius)
{
    for (const int radius : { 0, -1, -14 })
        EXPECT_TRUE (isBlank (shadowOn (rectangle (30, 30, 40, 20), radius, {}))) << "radius " << radius;
}

TEST (PathShadow, DrawsNothingForAPathBeyondTheClipAndTheBlurMargin)
{
    const juce::Rectangle<int> clip { 0, 0, 50, 100 };

    // 14 + 1 px past the clip's right edge: nothing of the shadow can reach it.
    EXPECT_TRUE (isBlank (shadowOn (rectangle (66, 40, 20, 20), 14, {}, clip)));
    EXPECT_TRUE (isBlank (shadowOn (rectangle (300, 300, 20, 20), 14, {})));
    // Moved back into reach by the offset, it shows.
    EXPECT_FALSE (isBlank (shadowOn (rectangle (66, 40, 20, 20), 14, { -10, 0 }, clip)));
    // Closer than the radius, its blur bleeds in.
    EXPECT_FALSE (isBlank (shadowOn (rectangle (60, 40, 20, 20), 14, {}, clip)));
}

TEST (PathShadow, IsStrongerOnTheSideItIsMovedTo)
{
    // Rectangle 20..60 x 30..50, moved 4 px down.
    const auto canvas = shadowOn (rectangle (20, 30, 40, 20), 14, { 0, 4 });
    const int above = alphaAt (canvas, 40, 30 - 3);
    const int below = alphaAt (canvas, 40, 50 + 3);
    EXPECT_GT (above, 0);
    EXPECT_GT (below, above + 20);
}

TEST (PathShadow, CoversTheMovedBoundsPlusTheRadius)
{
    const int radius = 12;
    const auto canvas = shadowOn (rectangle (30, 30, 40, 40), radius, { 3, 4 });
    const juce::Rectangle<int> moved { 33, 34, 40, 40 };

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            if (! moved.expanded (radius).contains (x, y))
                ASSERT_EQ (alphaAt (canvas, x, y), 0) << x << ", " << y;
        }

    // The blur reaches out evenly on every side, nothing cut off by a small or misplaced mask
    // (its faintest edge, 1/255, rounds away when drawn).
    const int reach = radius - 2;
    const int midX = moved.getCentreX(), midY = moved.getCentreY();
    const int left = alphaAt (canvas, moved.getX() - reach, midY);
    const int top = alphaAt (canvas, midX, moved.getY() - reach);
    EXPECT_GT (left, 0);
    EXPECT_GT (top, 0);
    EXPECT_EQ (alphaAt (canvas, moved.getRight() - 1 + reach, midY), left);
    EXPECT_EQ (alphaAt (canvas, midX, moved.getBottom() - 1 + reach), top);
    EXPECT_EQ (alphaAt (canvas, midX, midY), 255);
}

TEST (PathShadow, ClippingChangesNothingInsideTheClip)
{
    // A path much larger than the clip: the mask is cut down, the visible shadow is not.
    juce::Path path;
    path.addRoundedRectangle (-150.0f, 10.0f, 220.0f, 300.0f, 30.0f);
    const juce::Rectangle<int> clip { 55, 45, 30, 30 };

    const auto whole = shadowOn (path, 14, { 0, 4 });
    const auto clipped = shadowOn (path, 14, { 0, 4 }, clip);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (clipped.getPixelAt (x, y), clip.contains (x, y) ? whole.getPixelAt (x, y) : juce::Colour())
                << x << ", " << y;
}
