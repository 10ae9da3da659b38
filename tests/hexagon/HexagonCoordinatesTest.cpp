// The hexagon's box and the transforms between its pixels and normalised coordinates.
#include <gtest/gtest.h>

#include "hexagon/HexagonCoordinates.h"

#include <cmath>

// Before any box is set, the utility holds an empty rectangle and two identity transforms, and the
// old conversion refuses the point.
TEST (HexagonCoordinates, BeforeTheFirstLayoutNothingIsConverted)
{
    HexagonCoordinatesUtility utility;
    EXPECT_TRUE (utility.bounds.isEmpty());
    EXPECT_TRUE (utility.pixelsToNorm.isIdentity());
    EXPECT_TRUE (utility.normToPixels.isIdentity());
    EXPECT_FALSE (utility.hasBounds());

    juce::Point<float> p { 540.0f, 260.0f };
    // The call returns false, and the next check shows that p keeps its pixel values 540, 260
    // instead of being turned into norms.
    EXPECT_FALSE (utility.scalePositionToNormOld (p));
    EXPECT_EQ (p, juce::Point<float> (540.0f, 260.0f));

    // An empty box set later leaves the transforms harmless as well.
    utility.setHexagonBounds ({ 10, 10, 0, 0 });
    // A zero-sized box still gives no usable conversion: the transform stays identity and p never
    // becomes infinite or NaN.
    EXPECT_FALSE (utility.scalePositionToNormOld (p));
    EXPECT_TRUE (utility.normToPixels.isIdentity());
    EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

TEST (HexagonCoordinates, TheDesignBoxMapsBothWays)
{
    HexagonCoordinatesUtility utility;
    // A 560 px square at 120, 120 has its centre at 400, 400 and a half side of 280, so norm =
    // (pixel - 400) / 280 on each axis.
    utility.setHexagonBounds ({ 120, 120, 560, 560 });
    EXPECT_EQ (utility.bounds, juce::Rectangle<int> (120, 120, 560, 560));

    juce::Point<float> p { 540.0f, 260.0f };
    ASSERT_TRUE (utility.scalePositionToNormOld (p));
    // (540 - 400) / 280 = 0.5 and (260 - 400) / 280 = -0.5, so y is not flipped: a smaller pixel y
    // gives a negative norm y.
    EXPECT_FLOAT_EQ (p.x, 0.5f);
    EXPECT_FLOAT_EQ (p.y, -0.5f);

    struct Case
    {
        juce::Point<float> norm, pixels;
    };
    // Centre, two opposite corners and one inner point: (0.25, 0.75) gives 400 + 0.25 * 280 = 470
    // and 400 + 0.75 * 280 = 610.
    const Case cases[] = {
        { { 0.0f, 0.0f }, { 400.0f, 400.0f } },  { { -1.0f, 1.0f }, { 120.0f, 680.0f } },
        { { 1.0f, -1.0f }, { 680.0f, 120.0f } }, { { 0.25f, 0.75f }, { 470.0f, 610.0f } },
    };
    for (const auto& c : cases)
    {
        auto pixels = c.norm.transformedBy (utility.normToPixels);
        EXPECT_NEAR (pixels.x, c.pixels.x, 1.0e-3f);
        EXPECT_NEAR (pixels.y, c.pixels.y, 1.0e-3f);
        // Going back through pixelsToNorm shows that the two transforms undo each other for this
        // box.
        auto back = pixels.transformedBy (utility.pixelsToNorm);
        EXPECT_NEAR (back.x, c.norm.x, 1.0e-5f);
        EXPECT_NEAR (back.y, c.norm.y, 1.0e-5f);
        // The older conversion agrees with the transform inside the box.
        auto old = c.pixels;
        ASSERT_TRUE (utility.scalePositionToNormOld (old));
        EXPECT_NEAR (old.x, c.norm.x, 1.0e-5f);
        EXPECT_NEAR (old.y, c.norm.y, 1.0e-5f);
    }
}

TEST (HexagonCoordinates, AnOddBoxTruncatesItsHalves)
{
    HexagonCoordinatesUtility utility;
    // With an odd 419 px side, the centre uses the integer half 209 while the scale keeps the
    // fraction 209.5.
    utility.setHexagonBounds ({ 90, 191, 419, 419 });
    // Centre at 90 + 209, 191 + 209; scale 209.5.
    const auto centre = juce::Point<float> (0.0f, 0.0f).transformedBy (utility.normToPixels);
    EXPECT_FLOAT_EQ (centre.x, 299.0f);
    EXPECT_FLOAT_EQ (centre.y, 400.0f);
    const auto edge = juce::Point<float> (1.0f, 0.0f).transformedBy (utility.normToPixels);
    // (1, 0) lands at the centre plus the fractional scale, 508.5, not at 299 + 209.
    EXPECT_FLOAT_EQ (edge.x, 299.0f + 209.5f);
}
