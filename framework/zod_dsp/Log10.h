#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cstddef>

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

namespace zod::dsp
{

// out[i] = log10Positive (in[i]) for n values (in and out may be the same array), with the exponent
// split and the final sums done over whole runs of values, so that only the logf calls remain per
// value. A value that is not a positive normal float gives std::log10's own result too (its zero and
// negative inputs are outside log10Positive's domain: -inf and NaN follow std::log10).
inline void log10PositiveBlock (const float* in, float* out, size_t n) noexcept
{
    constexpr size_t chunk = 64;
    constexpr float inverseLn10 = 4.3429449201e-01f;
    constexpr float log10Of2High = 3.0102920532e-01f;
    constexpr float log10Of2Low = 7.9034151668e-07f;
    float mantissas[chunk], exponents[chunk], originals[chunk];

    for (size_t start = 0; start < n; start += chunk)
    {
        const auto count = n - start < chunk ? n - start : chunk;
        const auto* x = in + start;
        auto* y = out + start;
        int unusual = 0;

        for (size_t i = 0; i < count; ++i)
        {
            originals[i] = x[i];
            std::int32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            const auto normal = bits >= 0x00800000 && bits < 0x7f800000;
            unusual |= normal ? 0 : 1;
            const auto exponent = (bits >> 23) - 127;
            const auto negative = (std::int32_t) (((std::uint32_t) exponent & 0x80000000u) >> 31);
            const std::int32_t mantissaBits = normal ? ((bits & 0x007fffff) | ((0x7f - negative) << 23)) : 0x3f800000;
            std::memcpy (mantissas + i, &mantissaBits, sizeof (float));
            exponents[i] = (float) (exponent + negative);
        }

        // log (1) is +0 exactly: a mantissa of one needs no call.
        for (size_t i = 0; i < count; ++i)
            mantissas[i] = mantissas[i] != 1.0f ? std::log (mantissas[i]) : 0.0f;

        for (size_t i = 0; i < count; ++i)
        {
            const float z = exponents[i] * log10Of2Low + inverseLn10 * mantissas[i];
            y[i] = z + exponents[i] * log10Of2High;
        }

        // Zero, subnormals, infinity, NaN and negative values, from the copy (out may be in).
        if (unusual != 0)
            for (size_t i = 0; i < count; ++i)
            {
                std::int32_t bits;
                std::memcpy (&bits, originals + i, sizeof (bits));
                if (bits == 0)
                    y[i] = -std::numeric_limits<float>::infinity();
                else if (! (bits >= 0x00800000 && bits < 0x7f800000))
                    y[i] = bits > 0 ? log10Positive (originals[i]) : std::log10 (originals[i]);
            }
    }
}

} // namespace zod::dsp
