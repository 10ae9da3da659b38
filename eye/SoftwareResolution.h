#pragma once

// How many pixels the eye's pass chain renders on a software renderer, where its cost grows with
// the pixel count and the message thread waits for it (JUCE holds its lock across the frame).
// Slow chains lower the budget towards the target time at once; fast ones raise it a step at a time.

namespace Plugin
{

class SoftwareResolution
{
public:
    static constexpr double slowMilliseconds = 12.0;
    static constexpr double targetMilliseconds = 8.0;
    static constexpr double fastMilliseconds = 5.0;
    static constexpr int minimumPixels = 128 * 128;
    static constexpr int initialPixels = 256 * 256;
    // Chains averaged before a step. Down, the budget scales by the target over the average time
    // (the cost follows the pixel count), by 0.25 to 0.64; up, by 1 / 0.64.
    static constexpr int chainsPerStep = 3;

    // `maximumPixels` caps the budget (at least minimumPixels).
    explicit SoftwareResolution (int maximumPixels) noexcept;

    int getPixelBudget() const noexcept { return budget; }

    // True once the chains at the smallest budget still average this long after three steps'
    // worth of chains there (the first chains after a context starts compile their shaders): three
    // times the slow limit, where each eye frame would hold the message thread for two display
    // frames or more. The renderer cannot keep the eye within its time at any size.
    static constexpr double hopelessMilliseconds = 3.0 * slowMilliseconds;
    static constexpr int chainsBeforeGivingUp = 3 * chainsPerStep;
    bool cannotKeepUp() const noexcept
    {
        return budget <= minimumPixels && chains >= chainsBeforeGivingUp && average > hopelessMilliseconds;
    }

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
