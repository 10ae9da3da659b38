#pragma once

// How many pixels the eye's pass chain renders on a software renderer, where its cost grows with
// the pixel count and its time also delays the widgets' frames (one render thread draws both).
// Slow chains lower the budget and fast ones raise it again, a step at a time.

namespace Plugin
{

class SoftwareResolution
{
public:
    static constexpr double slowMilliseconds = 40.0;
    static constexpr double fastMilliseconds = 15.0;
    static constexpr int minimumPixels = 160 * 160;
    static constexpr int initialPixels = 320 * 320;
    // Chains averaged before a step; a step scales the width and height by 0.8 or 1.25.
    static constexpr int chainsPerStep = 10;

    // `maximumPixels` caps the budget (at least minimumPixels).
    explicit SoftwareResolution (int maximumPixels) noexcept;

    int getPixelBudget() const noexcept { return budget; }

    // After each chain: its time, and whether it rendered fewer pixels than the frame has (only
    // then can a larger budget change anything).
    void chainTook (double milliseconds, bool reduced) noexcept;

private:
    int maximum;
    int budget;
    double average = 0.0;
    int chains = 0;
};

} // namespace Plugin
