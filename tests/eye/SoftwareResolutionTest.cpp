// The software renderer's pixel budget: down a step after ten slow chains, up a step after ten fast
// ones that were rendered reduced, within the minimum and the cap.
#include <gtest/gtest.h>

#include "eye/SoftwareResolution.h"

#include <limits>

using Plugin::SoftwareResolution;

namespace
{
void run (SoftwareResolution& r, int chains, double milliseconds, bool reduced = true)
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
        { 400 * 400, 320 * 320 },
        { 200 * 200, 200 * 200 },
        { 10, SoftwareResolution::minimumPixels },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoftwareResolution (c.cap).getPixelBudget(), c.expected) << c.cap;
}

TEST (SoftwareResolution, StepsDownAfterTenSlowChainsAndNotBefore)
{
    SoftwareResolution r (400 * 400);
    run (r, 9, 80.0);
    EXPECT_EQ (r.getPixelBudget(), 320 * 320);
    run (r, 1, 80.0);
    EXPECT_EQ (r.getPixelBudget(), int (320 * 320 * 0.64));

    // The next step waits for ten more chains.
    run (r, 9, 80.0);
    EXPECT_EQ (r.getPixelBudget(), int (320 * 320 * 0.64));

    run (r, 1000, 80.0);
    EXPECT_EQ (r.getPixelBudget(), SoftwareResolution::minimumPixels);
}

TEST (SoftwareResolution, StepsUpOnlyWhileReducedAndNeverPastTheCap)
{
    SoftwareResolution r (400 * 400);
    run (r, 20, 5.0, false);
    EXPECT_EQ (r.getPixelBudget(), 320 * 320) << "a chain at full size gains nothing from a larger budget";

    run (r, 10, 5.0);
    EXPECT_EQ (r.getPixelBudget(), int (320 * 320 / 0.64));
    run (r, 100, 5.0);
    EXPECT_EQ (r.getPixelBudget(), 400 * 400);
}

TEST (SoftwareResolution, HoldsBetweenTheThresholdsAndIgnoresUnusableTimes)
{
    SoftwareResolution r (400 * 400);
    run (r, 50, 25.0);
    EXPECT_EQ (r.getPixelBudget(), 320 * 320);

    // One long hiccup among fast chains does not lower the budget; the average follows the trend.
    SoftwareResolution s (400 * 400);
    run (s, 9, 10.0);
    run (s, 1, 100.0);
    EXPECT_EQ (s.getPixelBudget(), 320 * 320);

    run (r, 10, std::numeric_limits<double>::quiet_NaN());
    run (r, 10, -1.0);
    EXPECT_EQ (r.getPixelBudget(), 320 * 320);
}
