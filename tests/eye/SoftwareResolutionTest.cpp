// The software renderer's pixel budget: down towards the target time after a few slow chains, up a
// step after a few fast ones that were rendered reduced, within the minimum and the cap.
#include <gtest/gtest.h>

#include "eye/SoftwareResolution.h"

#include <limits>

using Plugin::SoftwareResolution;

namespace
{
constexpr int initial = SoftwareResolution::initialPixels;
constexpr int steps = SoftwareResolution::chainsPerStep;

void runResolution (SoftwareResolution& r, int chains, double milliseconds, bool reduced = true)
{
    for (int i = 0; i < chains; ++i)
        r.chainTook (milliseconds, reduced);
}
} // namespace

TEST (SoftwareResolution, StartsAtItsInitialBudgetWithinTheCap)
{
    const struct
    {
        int cap;
        int expected;
    } cases[] = {
        { 400 * 400, initial },
        { 200 * 200, 200 * 200 },
        { 10, SoftwareResolution::minimumPixels },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoftwareResolution (c.cap).getPixelBudget(), c.expected) << c.cap;
}

TEST (SoftwareResolution, SlowChainsLowerTheBudgetTowardsTheTargetTime)
{
    const struct
    {
        double milliseconds;
        double step;
    } cases[] = {
        { 16.0, 0.5 },   // target / average
        { 12.5, 0.64 },  // a small excess still takes the smallest step
        { 100.0, 0.25 }, // a large one at most quarters the budget
    };
    for (const auto& c : cases)
    {
        SoftwareResolution r (400 * 400);
        runResolution (r, steps - 1, c.milliseconds);
        EXPECT_EQ (r.getPixelBudget(), initial) << c.milliseconds;
        runResolution (r, 1, c.milliseconds);
        EXPECT_EQ (r.getPixelBudget(), int (initial * c.step)) << c.milliseconds;
    }

    SoftwareResolution r (400 * 400);
    runResolution (r, 1000, 100.0);
    EXPECT_EQ (r.getPixelBudget(), SoftwareResolution::minimumPixels);
}

TEST (SoftwareResolution, StepsUpOnlyWhileReducedAndNeverPastTheCap)
{
    SoftwareResolution r (400 * 400);
    runResolution (r, 20, 2.0, false);
    EXPECT_EQ (r.getPixelBudget(), initial) << "a chain at full size gains nothing from a larger budget";

    runResolution (r, steps, 2.0);
    EXPECT_EQ (r.getPixelBudget(), int (initial / 0.64));
    runResolution (r, 100, 2.0);
    EXPECT_EQ (r.getPixelBudget(), 400 * 400);
}

TEST (SoftwareResolution, HoldsBetweenTheThresholdsAndIgnoresUnusableTimes)
{
    SoftwareResolution r (400 * 400);
    runResolution (r, 50, 8.0);
    EXPECT_EQ (r.getPixelBudget(), initial);

    // One hiccup among fast chains does not lower the budget.
    SoftwareResolution s (400 * 400);
    runResolution (s, steps - 1, 6.0);
    runResolution (s, 1, 20.0);
    EXPECT_EQ (s.getPixelBudget(), initial);

    runResolution (r, 10, std::numeric_limits<double>::quiet_NaN());
    runResolution (r, 10, -1.0);
    EXPECT_EQ (r.getPixelBudget(), initial);
}
