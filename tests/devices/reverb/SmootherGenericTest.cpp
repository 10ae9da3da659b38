/*
 * Checks SmootherGeneric<double>: its one-pole coefficient, a glide to 1 % of the gap within its
 * time, an exact landing on the target, and what step reports after init and with a zero time.
 */
#include "devices/reverb/SmootherGeneric.h"

#include <gtest/gtest.h>
#include <cmath>

using RivedAre::Smoothing::SmootherGeneric;

TEST (SmootherGeneric, GlidesToOnePercentInItsTimeAndSettlesExactly)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SmootherGeneric<double> smoother (100.0, 1.0);
        smoother.init (rate);
        // 4.605 is about ln 100, so after rate * 0.1 steps, 4410 at 44.1 kHz, e^-4.605 = 1 % of
        // the gap is left.
        EXPECT_NEAR (smoother.getCoefficient(), 1.0 - std::exp (-4.605 / (rate * 0.1)), 1.0e-15);

        const auto steps = (int) (rate * 0.1);
        for (int i = 0; i < steps; ++i)
            ASSERT_TRUE (smoother.step (2.0)) << i;
        EXPECT_NEAR (smoother.getCurrentValue(), 2.0 - 0.01, 1.0e-4); // 1 % of the distance left

        int more = 0;
        // step returns true while the value still moves; the bound stops the loop if it never
        // settles.
        while (smoother.step (2.0))
            ASSERT_LT (++more, 100000);
        EXPECT_EQ (smoother.getCurrentValue(), 2.0); // exactly on target once it stops moving
        EXPECT_FALSE (smoother.step (2.0));
        EXPECT_EQ (smoother.getCurrentValue(), 2.0);
    }
}

TEST (SmootherGeneric, FirstStepAfterInitReportsAChangeAndZeroTimeJumps)
{
    SmootherGeneric<double> smoother (100.0, 1.0);
    smoother.init (44100.0);
    EXPECT_TRUE (smoother.step (1.0)); // even when already at the target

    SmootherGeneric<double> instant (0.0, 0.0);
    instant.init (48000.0);
    // A time of 0 makes the coefficient 1, so one step jumps straight to the target.
    EXPECT_EQ (instant.getCoefficient(), 1.0);
    EXPECT_TRUE (instant.step (3.0));
    EXPECT_EQ (instant.getCurrentValue(), 3.0);
}
