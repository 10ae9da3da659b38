/*
 * Decides which clicks the slider takes. Anywhere right of the left strip inside the bounds
 * counts. Inside the strip, only the wedge left between two corner triangles counts.
 */
#include "engine/IdleValueSlider.h"

bool IdleValueSlider::hitTest (int x, int y)
{
    const auto bounds = getLocalBounds();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const auto s = bounds.getX() + juce::jmin (w, 100);
    const auto mid = bounds.getY() + h / 2;

    if (x > s && bounds.contains (x, y))
        return true;

    const juce::Rectangle<int> strip (bounds.getX(), bounds.getY(), s - bounds.getX(), h);

    if (! strip.contains (x, y))
        return false;

    const auto triangle = [] (float x1, float y1, float x2, float y2, float x3, float y3)
    {
        juce::Path p;
        p.addTriangle (x1, y1, x2, y2, x3, y3);
        return p;
    };

    // Both triangles start at the left middle and cut off the strip's top-left and bottom-left
    // corners. Local bounds start at 0.
    const auto upper = triangle (0.0f, (float) mid, 0.0f, 0.0f, (float) s, 0.0f);
    const auto lower = triangle (0.0f, (float) mid, 0.0f, (float) h, (float) s, (float) h);
    const auto px = (float) x;
    const auto py = (float) y;

    // For example, with h = 40 and s = 100, the click (10, 5) lies above the edge from (0, 20) to
    // (100, 0), which is at y = 18 there, so it is refused.
    return ! (upper.contains (px, py) || lower.contains (px, py));
}
