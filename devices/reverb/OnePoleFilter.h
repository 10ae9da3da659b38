/*
 * A first-order filter whose setters each recompute the coefficients from type, rate and cut-off;
 * process() runs one double sample through the one-sample state.
 */
#pragma once

#include <algorithm>
#include <cmath>

// First-order bilinear low- or high-pass, -3 dB at the cut-off; state and coefficients in double.
struct OnePoleFilter
{
    enum class Type
    {
        lowPass,
        highPass
    };

    Type type = Type::lowPass;
    double sampleRate = 44100.0;
    double cutoff = 1000.0;
    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double x1 = 0.0, y1 = 0.0;

    OnePoleFilter() { computeCoefficients(); }
    OnePoleFilter (Type t, double cutoffHz) : type (t), cutoff (cutoffHz) { computeCoefficients(); }

    void setType (Type t) noexcept
    {
        type = t;
        computeCoefficients();
    }

    void setSampleRate (double newSampleRate) noexcept
    {
        // A non-positive rate, like a non-finite cut-off below, is ignored, and the coefficients
        // are recomputed from the values kept.
        if (newSampleRate > 0.0)
            sampleRate = newSampleRate;
        computeCoefficients();
    }

    void setCutoff (double hz) noexcept
    {
        if (std::isfinite (hz))
            cutoff = hz;
        computeCoefficients();
    }

    void reset() noexcept { x1 = y1 = 0.0; }

    double process (double x) noexcept
    {
        auto y = b0 * x + b1 * x1 - a1 * y1;
        if (std::abs (y) < 1.0e-30) // a decaying state never turns subnormal
            y = 0.0;
        x1 = x;
        y1 = y;
        return y;
    }

    void computeCoefficients() noexcept
    {
        // Kept inside (0, Nyquist): beyond it the pole leaves the unit circle.
        const auto hz = std::clamp (cutoff, 1.0, sampleRate * 0.49999);
        const auto w = 6.28318530718 * hz / sampleRate;
        // At a quarter of the rate w = pi/2 and m = 0, so the low-pass becomes b0 = b1 = 0.5, a
        // two-sample average.
        const auto m = std::cos (w) / (1.0 + std::sin (w));
        if (type == Type::lowPass)
        {
            b0 = b1 = (1.0 - m) / 2.0;
        }
        else
        {
            // Unity at Nyquist: (b0 - b1) / (1 - a1) = (1 + m) / (1 + m); the low-pass reaches
            // unity at DC the same way.
            b0 = (1.0 + m) / 2.0;
            b1 = -(1.0 + m) / 2.0;
        }
        a1 = -m;
    }
};
