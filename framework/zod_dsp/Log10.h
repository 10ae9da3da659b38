#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zod::dsp
{

// std::log10 of a positive float (or +inf) with the very arithmetic of glibc's log10f: the exponent
// is split off, the mantissa goes through logf and the parts are added in float in the same order.
// The result is bit for bit the one std::log10 gives on glibc, but logf is about half the cost of
// log10f, whose wrapper and reduction dominate. Zero, negative and NaN inputs are the caller's to
// rule out.
inline float log10Positive (float x) noexcept
{
    constexpr float two25 = 3.3554432000e+07f;
    constexpr float inverseLn10 = 4.3429449201e-01f;
    constexpr float log10Of2High = 3.0102920532e-01f;
    constexpr float log10Of2Low = 7.9034151668e-07f;

    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    std::int32_t exponent = 0;

    if (bits < 0x00800000) // subnormal: scale into the normal range first
    {
        exponent -= 25;
        x *= two25;
        std::memcpy (&bits, &x, sizeof (bits));
    }

    if (bits >= 0x7f800000)
        return x + x;

    exponent += (bits >> 23) - 127;
    // A negative exponent takes the mantissa in [0.5, 1) instead of [1, 2).
    const auto negative = (std::int32_t) (((std::uint32_t) exponent & 0x80000000u) >> 31);
    bits = (bits & 0x007fffff) | ((0x7f - negative) << 23);
    const auto y = (float) (exponent + negative);
    std::memcpy (&x, &bits, sizeof (bits));

    const float z = y * log10Of2Low + inverseLn10 * std::log (x);
    return z + y * log10Of2High;
}

} // namespace zod::dsp
