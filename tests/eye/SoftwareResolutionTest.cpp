// The software renderer's pixel budget: down towards the target time after a few slow chains, up a
// step after a few fast ones that were rendered reduced, within the minimum and the cap.
#include <gtest/gtest.h>

#include "eye/SoftwareResolution.h"

#include <limits>
#include <vector>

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

// At its smallest size, chains that stay far too slow mean the renderer cannot keep the eye within
// its time: the eye gives way. Slow chains at a larger size, or a hiccup, do not.
TEST (SoftwareResolution, GivesUpOnlyWhenTheSmallestSizeStaysFarTooSlow)
{
    const double hopeless = SoftwareResolution::hopelessMilliseconds;
    const int enough = SoftwareResolution::chainsBeforeGivingUp;
    const auto chains = [] (int count, double milliseconds) { return std::vector<double> ((size_t) count, milliseconds); };
    const auto then = [] (std::vector<double> a, const std::vector<double>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char* name;
        int cap;
        std::vector<double> chains;
        bool givesUp;
    };
    const int smallest = SoftwareResolution::minimumPixels;
    const Case cases[] = {
        { "at the smallest size, far too slow", smallest, chains (enough, hopeless * 2), true },
        { "at the smallest size, slow but within reach", smallest, chains (enough * 3, hopeless * 0.8), false },
        { "fewer chains than it waits for (the first compile their shaders)", smallest, chains (enough - 1, hopeless * 2), false },
        { "slow, still above the smallest size", 400 * 400, chains (SoftwareResolution::chainsPerStep - 1, hopeless * 2), false },
        { "one hiccup among fast chains", smallest, then (chains (enough, 3.0), chains (1, hopeless * 2)), false },
        { "a slow start that then keeps up", smallest, then (chains (2, hopeless * 10), chains (enough, 4.0)), false },
    };
    for (const auto& c : cases)
    {
        SoftwareResolution r (c.cap);
        for (const auto ms : c.chains)
            r.chainTook (ms, true);
        EXPECT_EQ (r.cannotKeepUp(), c.givesUp) << c.name;
    }

    // Any size gets there after enough far too slow chains.
    SoftwareResolution r (400 * 400);
    runResolution (r, 100, hopeless * 2);
    EXPECT_EQ (r.getPixelBudget(), SoftwareResolution::minimumPixels);
    EXPECT_TRUE (r.cannotKeepUp());
}
