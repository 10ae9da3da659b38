/*
 * Checks the parabolic sine approximation against std::sin over one period, along with its odd
 * symmetry, and covers wrapPhase and phaseIncrement, including their NaN handling.
 */
#include "devices/reverb/ParabolicSine.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace RivedAre::ReverbAlgo;

TEST (ParabolicSine, StaysCloseToSineOverOnePeriodAndIsOdd)
{
    float worst = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        // 4096 points from -pi up to just under pi.
        const auto x = -pi + twoPi * (float) i / 4096.0f;
        worst = std::max (worst, std::abs (parabolicSine (x) - std::sin (x)));
        EXPECT_FLOAT_EQ (parabolicSine (-x), -parabolicSine (x)) << x;
    }
    EXPECT_LT (worst, 0.06f); // a coarse sine, good enough for slow sweeps
    // The peak at pi/2 is about 0.995, short of 1.
    EXPECT_NEAR (parabolicSine (pi / 2.0f), 0.9949f, 1.0e-4f);
    EXPECT_NEAR (parabolicSine (-pi), 0.0f, 1.0e-5f);
}

TEST (ParabolicSine, WrapKeepsPhasesInsideOnePeriod)
{
    struct Case
    {
        float in, expected;
    };
    // Wrapping targets [-pi, pi): pi maps to -pi, and -5pi/2 plus one period gives -pi/2.
    const Case cases[] = {
        { 0.5f, 0.5f },
        { pi, -pi },                  // at pi exactly: subtract a period
        { pi + 0.25f, -pi + 0.25f },
        { -pi, -pi },                 // lower end is inside
        { 3.0f * pi + 0.5f, -pi + 0.5f }, // far outside still lands inside
        { -5.0f * pi / 2.0f, -pi / 2.0f },
    };
    for (const auto& c : cases)
    {
        const auto w = wrapPhase (c.in);
        EXPECT_NEAR (w, c.expected, 1.0e-5f) << c.in;
        EXPECT_TRUE (w >= -pi && w < pi) << c.in;
    }
    EXPECT_EQ (wrapPhase (std::nanf ("")), 0.0f);
    EXPECT_EQ (phaseIncrement (std::nan (""), 48000.0), 0.0f);
    // The increment is hz / rate · 2π: 0.25 Hz at 48 kHz is about 3.27e-5 rad per sample.
    EXPECT_NEAR (phaseIncrement (0.25, 48000.0), 0.25f / 48000.0f * twoPi, 1.0e-9f);
}
