#pragma once

#include <cmath>

namespace RivedAre::ReverbAlgo
{
constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 6.28318530718f;

// Cheap sine for slow LFOs; x must lie in [-pi, pi).
inline float parabolicSine (float x) noexcept
{
    const float ax = std::abs (x);
    const float s = 0.96525097f * (1.312236f * ax - 0.417698f * x * x);
    return x < 0.0f ? -s : s;
}

// Brings a phase that has just been advanced by less than 2 pi back into [-pi, pi).
inline float wrapPhase (float x) noexcept
{
    if (x >= pi)
        x -= twoPi;
    if (! (x >= -pi && x < pi)) // far out of range or NaN: fold the slow way
    {
        x = std::isfinite (x) ? std::remainder (x, twoPi) : 0.0f;
        if (x >= pi)
            x -= twoPi;
    }
    return x;
}

// Phase increment for a rate in Hz; unusable rates stop the oscillator.
inline float phaseIncrement (double rateHz, double sampleRate) noexcept
{
    const auto inc = (float) (rateHz / sampleRate * twoPi);
    return (std::isfinite (inc) && std::abs (inc) < twoPi) ? inc : 0.0f;
}
} // namespace RivedAre::ReverbAlgo
