/*
 * Checks IdleValueSlider::hitTest against a table of sizes and points, building a fresh slider for
 * each row so that no size carries over from one row to the next.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "engine/IdleValueSlider.h"

TEST (IdleValueSlider, LeftStripTakesClicksOnlyInsideItsTriangle)
{
    // Each row holds the slider size, a point in the slider's own coordinates and whether hitTest
    // must accept it. The points x = -1, x = 300 and y = 40 lie just outside a 300 x 40 slider and
    // must miss.
    struct Case
    {
        int width, height, x, y;
        bool hits;
    };
    // Wide slider: strip 100 px, apex at (0, 20). Narrow slider: the strip is the whole width.
    const Case cases[] = {
        { 300, 40, 150, 5, true },   { 300, 40, 299, 39, true },  { 300, 40, 101, 0, true },
        { 300, 40, 5, 2, false },    { 300, 40, 5, 37, false },   { 300, 40, 50, 5, false },
        { 300, 40, 50, 35, false },  { 300, 40, 50, 15, true },   { 300, 40, 50, 25, true },
        { 300, 40, 90, 20, true },   { 300, 40, 10, 20, true },   { 300, 40, 95, 2, true },
        { 300, 40, -1, 20, false },  { 300, 40, 300, 20, false }, { 300, 40, 150, 40, false },
        { 60, 40, 59, 20, true },    { 60, 40, 30, 2, false },    { 60, 40, 30, 20, true },
        { 60, 40, 30, 38, false },
    };

    for (const auto& c : cases)
    {
        IdleValueSlider slider;
        slider.setSize (c.width, c.height);
        // The message names the size and point so a failing row can be found in the table.
        EXPECT_EQ (slider.hitTest (c.x, c.y), c.hits) << c.width << "x" << c.height << " at " << c.x << ", " << c.y;
    }
}
