/*
 * Tests OnePoleFilter analytically, evaluating H(z) = (b0 + b1·z^-1) / (1 + a1·z^-1) on the unit
 * circle, and empirically by passing a sine through process and comparing RMS levels. Further
 * cases cover cutoffs at or past Nyquist, NaN cutoffs, and decaying state flushing to zero.
 */
#include "devices/reverb/OnePoleFilter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>

namespace
{
double magnitude (const OnePoleFilter& f, double hz)
{
    // z^-1 = e^(-j·2π·hz/fs): 1 at 0 Hz and -1 at half the sample rate.
    const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / f.sampleRate); // z^-1
    return std::abs ((f.b0 + f.b1 * z1) / (1.0 + f.a1 * z1));
}

// Gain of a settled sine through the filter.
double measuredGain (OnePoleFilter f, double hz)
{
    // The filter arrives by value and is reset, so the caller's filter keeps its state.
    f.reset();
    const auto n = (int) f.sampleRate;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto x = std::sin (2.0 * M_PI * hz * i / f.sampleRate);
        const auto y = f.process (x);
        // Only the second half second is summed, which leaves out the start-up transient.
        if (i >= n / 2)
        {
            in += x * x;
            out += y * y;
        }
    }
    return std::sqrt (out / in);
}
} // namespace

TEST (OnePoleFilter, MinusThreeDecibelsAtTheCutoff)
{
    // About 0.7071, the -3.01 dB point.
    const double halfPower = 1.0 / std::sqrt (2.0);
    for (double rate : { 44100.0, 48000.0 })
        for (double cutoff : { 20.0, 80.0, 1000.0, 5000.0, 7500.0, 15000.0 })
            for (auto type : { OnePoleFilter::Type::lowPass, OnePoleFilter::Type::highPass })
            {
                OnePoleFilter f (type, cutoff);
                f.setSampleRate (rate);
                EXPECT_NEAR (magnitude (f, cutoff), halfPower, 1.0e-9) << rate << " " << cutoff;
                EXPECT_NEAR (measuredGain (f, cutoff), halfPower, 2.0e-3) << rate << " " << cutoff;
                const bool low = type == OnePoleFilter::Type::lowPass;
                EXPECT_NEAR (magnitude (f, 0.0), low ? 1.0 : 0.0, 1.0e-12);
                EXPECT_NEAR (magnitude (f, rate / 2.0), low ? 0.0 : 1.0, 1.0e-9);
            }
}

TEST (OnePoleFilter, CutoffAtOrPastNyquistStaysStable)
{
    for (double rate : { 22050.0, 44100.0 })
        for (double cutoff : { 22000.0, 30000.0, 1.0e9, 0.0, -100.0 })
        {
            OnePoleFilter f (OnePoleFilter::Type::lowPass, cutoff);
            f.setSampleRate (rate);
            // |a1| < 1 keeps the pole inside the unit circle; the alternating ±1 input is a signal
            // at Nyquist.
            EXPECT_LT (std::abs (f.a1), 1.0) << rate << " " << cutoff;
            double y = 0.0;
            for (int i = 0; i < 10000; ++i)
                y = f.process (i % 2 == 0 ? 1.0 : -1.0);
            EXPECT_TRUE (std::isfinite (y));
        }

    OnePoleFilter f (OnePoleFilter::Type::highPass, 500.0);
    f.setCutoff (std::nan (""));
    // A NaN cutoff is ignored and the earlier 500 Hz kept.
    EXPECT_EQ (f.cutoff, 500.0);
}

TEST (OnePoleFilter, DecayingStateReachesZeroInsteadOfSubnormals)
{
    OnePoleFilter f (OnePoleFilter::Type::lowPass, 100.0);
    f.setSampleRate (48000.0);
    f.process (1.0);
    // Two million samples at 48 kHz is about 42 s; each output must be zero or normal, never
    // subnormal, and the state must end exactly at zero.
    for (int i = 0; i < 2000000; ++i)
    {
        const auto y = f.process (0.0);
        ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << i;
    }
    EXPECT_EQ (f.y1, 0.0);
}
