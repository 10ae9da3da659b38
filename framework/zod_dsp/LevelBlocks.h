#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZOD_LEVEL_BLOCKS_SSE2 1
#else
 #define ZOD_LEVEL_BLOCKS_SSE2 0
#endif

#if ZOD_LEVEL_BLOCKS_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define ZOD_LEVEL_BLOCKS_AVX2 1
 #define ZOD_LEVEL_BLOCKS_AVX2_INLINE __attribute__ ((target ("avx2"), always_inline)) inline
#else
 #define ZOD_LEVEL_BLOCKS_AVX2 0
#endif

// Level conversions of whole blocks for the dynamics' gain computers, with the floors and limits of
// levels::gainToDecibels and levels::decibelsToGain: -200 dB for silence (and NaN), +200 dB at the top,
// a gain of 0 at or below -200 dB. The logarithm and the power are short polynomials evaluated four
// values at a time, within a few float rounding steps of the library's (a relative error below 1e-6):
// a hundred decibels below anything a gain curve could make audible. Every value of a block takes the
// same arithmetic wherever it stands, so a value converts to the same bits alone or in a block.
namespace zod::dsp::levels
{
namespace detail
{
    constexpr float ln10 = 2.302585092994045684f;
    constexpr float log10OfE = 0.434294481903251828f;
    constexpr float log2Of10 = 3.321928094887362348f;
    // log10 (2) in two parts, the first with few enough bits that n x part is exact for |n| < 2^11.
    constexpr float log10Of2High = 0.30102539f; // 0x3e9a2000
    constexpr float log10Of2Low = 4.6050389e-6f;

#if ZOD_LEVEL_BLOCKS_SSE2
    // 20 log10 |x| for four normal, finite, non-zero magnitudes: x = m 2^e with m in [sqrt 1/2, sqrt 2),
    // ln m = 2 atanh f with f = (m - 1) / (m + 1), |f| < 0.1716, by its series to f^9 (the next term is
    // below 1e-9 of the result).
    inline __m128 decibelsOfNormal (__m128 x) noexcept
    {
        const auto bits = _mm_castps_si128 (x);
        auto exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
        auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
        const auto high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
        m = _mm_sub_ps (m, _mm_and_ps (high, _mm_mul_ps (m, _mm_set1_ps (0.5f))));
        exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high)); // high lanes are -1: one more
        const auto e = _mm_cvtepi32_ps (exponent);

        const auto f = _mm_div_ps (_mm_sub_ps (m, _mm_set1_ps (1.0f)), _mm_add_ps (m, _mm_set1_ps (1.0f)));
        const auto f2 = _mm_mul_ps (f, f);
        auto series = _mm_set1_ps (1.0f / 9.0f);
        series = _mm_add_ps (_mm_mul_ps (series, f2), _mm_set1_ps (1.0f / 7.0f));
        series = _mm_add_ps (_mm_mul_ps (series, f2), _mm_set1_ps (1.0f / 5.0f));
        series = _mm_add_ps (_mm_mul_ps (series, f2), _mm_set1_ps (1.0f / 3.0f));
        series = _mm_mul_ps (_mm_mul_ps (series, f2), f);
        const auto lnM = _mm_mul_ps (_mm_set1_ps (2.0f), _mm_add_ps (f, series));

        // log10 x = e log10 2 + ln m log10 e, the exponent's part in two pieces so its own rounding stays small.
        auto log10 = _mm_add_ps (_mm_mul_ps (lnM, _mm_set1_ps (log10OfE)), _mm_mul_ps (e, _mm_set1_ps (log10Of2Low)));
        log10 = _mm_add_ps (log10, _mm_mul_ps (e, _mm_set1_ps (log10Of2High)));
        return _mm_mul_ps (log10, _mm_set1_ps (20.0f));
    }

    // 10^(y) for four y in -10 ... 10: 10^y = 2^n 10^r with n = round (y log2 10) and |r| <= log10 (2) / 2;
    // 10^r = e^u, u = r ln 10, |u| < 0.347, by its series to u^7 (the next term is below 2e-9).
    inline __m128 powerOfTen (__m128 y) noexcept
    {
        const auto n = _mm_cvtps_epi32 (_mm_mul_ps (y, _mm_set1_ps (log2Of10))); // rounds to nearest
        const auto nf = _mm_cvtepi32_ps (n);
        auto r = _mm_sub_ps (y, _mm_mul_ps (nf, _mm_set1_ps (log10Of2High)));
        r = _mm_sub_ps (r, _mm_mul_ps (nf, _mm_set1_ps (log10Of2Low)));
        const auto u = _mm_mul_ps (r, _mm_set1_ps (ln10));

        auto p = _mm_set1_ps (1.0f / 5040.0f);
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (1.0f / 720.0f));
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (1.0f / 120.0f));
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (1.0f / 24.0f));
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (1.0f / 6.0f));
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (0.5f));
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (1.0f));
        // 1 + u p, so u = 0 (0 dB) gives exactly 1.
        p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (1.0f));

        const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        return _mm_mul_ps (p, scale);
    }

    // gainsToDecibels on four values.
    inline __m128 gainsToDecibels4 (__m128 gain) noexcept
    {
        const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), gain);
        // Normal finite magnitudes take the logarithm; the rest are silence (0, subnormal, NaN) or the top.
        const auto normal = _mm_and_ps (_mm_cmpge_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::min())),
                                        _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max())));
        const auto safe = _mm_or_ps (_mm_and_ps (normal, magnitude), _mm_andnot_ps (normal, _mm_set1_ps (1.0f)));
        auto dB = decibelsOfNormal (safe);
        dB = _mm_min_ps (_mm_max_ps (dB, _mm_set1_ps (-200.0f)), _mm_set1_ps (200.0f));
        const auto top = _mm_cmpgt_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()));
        const auto silence = _mm_set1_ps (-200.0f);
        dB = _mm_or_ps (_mm_and_ps (normal, dB), _mm_andnot_ps (normal, silence));
        return _mm_or_ps (_mm_and_ps (top, _mm_set1_ps (200.0f)), _mm_andnot_ps (top, dB));
    }

    // decibelsToGains on four values.
    inline __m128 decibelsToGains4 (__m128 dB) noexcept
    {
        const auto audible = _mm_cmpgt_ps (dB, _mm_set1_ps (-200.0f)); // false for NaN
        // Above +200 dB the gain would leave float's range long before; 10^10 is as far as levels go.
        const auto y = _mm_mul_ps (_mm_min_ps (_mm_and_ps (audible, dB), _mm_set1_ps (200.0f)), _mm_set1_ps (0.05f));
        return _mm_and_ps (audible, powerOfTen (y));
    }
#endif

#if ZOD_LEVEL_BLOCKS_AVX2
    // The four-value conversions above on eight values, lane for lane the same arithmetic (no fused
    // multiply-adds), so each value converts to the same bits. Only on processors with AVX2.
    ZOD_LEVEL_BLOCKS_AVX2_INLINE __m256 decibelsOfNormal8 (__m256 x) noexcept
    {
        const auto bits = _mm256_castps_si256 (x);
        auto exponent = _mm256_sub_epi32 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (127));
        auto m = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x007fffff)), _mm256_set1_epi32 (0x3f800000)));
        const auto high = _mm256_cmp_ps (m, _mm256_set1_ps (1.41421356f), _CMP_GT_OS);
        m = _mm256_sub_ps (m, _mm256_and_ps (high, _mm256_mul_ps (m, _mm256_set1_ps (0.5f))));
        exponent = _mm256_sub_epi32 (exponent, _mm256_castps_si256 (high));
        const auto e = _mm256_cvtepi32_ps (exponent);

        const auto f = _mm256_div_ps (_mm256_sub_ps (m, _mm256_set1_ps (1.0f)), _mm256_add_ps (m, _mm256_set1_ps (1.0f)));
        const auto f2 = _mm256_mul_ps (f, f);
        auto series = _mm256_set1_ps (1.0f / 9.0f);
        series = _mm256_add_ps (_mm256_mul_ps (series, f2), _mm256_set1_ps (1.0f / 7.0f));
        series = _mm256_add_ps (_mm256_mul_ps (series, f2), _mm256_set1_ps (1.0f / 5.0f));
        series = _mm256_add_ps (_mm256_mul_ps (series, f2), _mm256_set1_ps (1.0f / 3.0f));
        series = _mm256_mul_ps (_mm256_mul_ps (series, f2), f);
        const auto lnM = _mm256_mul_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (f, series));

        auto log10 = _mm256_add_ps (_mm256_mul_ps (lnM, _mm256_set1_ps (log10OfE)), _mm256_mul_ps (e, _mm256_set1_ps (log10Of2Low)));
        log10 = _mm256_add_ps (log10, _mm256_mul_ps (e, _mm256_set1_ps (log10Of2High)));
        return _mm256_mul_ps (log10, _mm256_set1_ps (20.0f));
    }

    ZOD_LEVEL_BLOCKS_AVX2_INLINE __m256 powerOfTen8 (__m256 y) noexcept
    {
        const auto n = _mm256_cvtps_epi32 (_mm256_mul_ps (y, _mm256_set1_ps (log2Of10)));
        const auto nf = _mm256_cvtepi32_ps (n);
        auto r = _mm256_sub_ps (y, _mm256_mul_ps (nf, _mm256_set1_ps (log10Of2High)));
        r = _mm256_sub_ps (r, _mm256_mul_ps (nf, _mm256_set1_ps (log10Of2Low)));
        const auto u = _mm256_mul_ps (r, _mm256_set1_ps (ln10));

        auto p = _mm256_set1_ps (1.0f / 5040.0f);
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (1.0f / 720.0f));
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (1.0f / 120.0f));
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (1.0f / 24.0f));
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (1.0f / 6.0f));
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (0.5f));
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (1.0f));
        p = _mm256_add_ps (_mm256_mul_ps (p, u), _mm256_set1_ps (1.0f));

        const auto scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23));
        return _mm256_mul_ps (p, scale);
    }

    ZOD_LEVEL_BLOCKS_AVX2_INLINE __m256 gainsToDecibels8 (__m256 gain) noexcept
    {
        const auto magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), gain);
        const auto normal = _mm256_and_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::min()), _CMP_GE_OS),
                                           _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_LE_OS));
        const auto safe = _mm256_or_ps (_mm256_and_ps (normal, magnitude), _mm256_andnot_ps (normal, _mm256_set1_ps (1.0f)));
        auto dB = decibelsOfNormal8 (safe);
        dB = _mm256_min_ps (_mm256_max_ps (dB, _mm256_set1_ps (-200.0f)), _mm256_set1_ps (200.0f));
        const auto top = _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_GT_OS);
        const auto silence = _mm256_set1_ps (-200.0f);
        dB = _mm256_or_ps (_mm256_and_ps (normal, dB), _mm256_andnot_ps (normal, silence));
        return _mm256_or_ps (_mm256_and_ps (top, _mm256_set1_ps (200.0f)), _mm256_andnot_ps (top, dB));
    }

    ZOD_LEVEL_BLOCKS_AVX2_INLINE __m256 decibelsToGains8 (__m256 dB) noexcept
    {
        const auto audible = _mm256_cmp_ps (dB, _mm256_set1_ps (-200.0f), _CMP_GT_OS);
        const auto y = _mm256_mul_ps (_mm256_min_ps (_mm256_and_ps (audible, dB), _mm256_set1_ps (200.0f)), _mm256_set1_ps (0.05f));
        return _mm256_and_ps (audible, powerOfTen8 (y));
    }
#endif

    template <typename Convert4, typename ConvertOne>
    inline void convertBlock (const float* in, float* out, size_t n, Convert4&& four, ConvertOne&& one) noexcept
    {
#if ZOD_LEVEL_BLOCKS_SSE2
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (out + i, four (_mm_loadu_ps (in + i)));
        if (i < n)
        {
            // The last few go through the same lanes.
            alignas (16) float lanes[4] {};
            for (size_t k = 0; k < n - i; ++k)
                lanes[k] = in[i + k];
            _mm_store_ps (lanes, four (_mm_load_ps (lanes)));
            for (size_t k = 0; k < n - i; ++k)
                out[i + k] = lanes[k];
        }
        (void) one;
#else
        (void) four;
        for (size_t i = 0; i < n; ++i)
            out[i] = one (in[i]);
#endif
    }
} // namespace detail

#if ZOD_LEVEL_BLOCKS_AVX2
// reductionsToGains in place, eight values at a time from the start, for processors with AVX2 (the
// caller checks): how many it took, a multiple of eight, the rest left to reductionsToGains. The same
// bits. With NoteNotOne it also tells whether a gain it made is not exactly 1.
template <bool NoteNotOne = false>
__attribute__ ((target ("avx2"))) inline size_t reductionsToGains8 (float* g, size_t n, bool* anyNotOne = nullptr) noexcept
{
    const auto sign = _mm256_set1_ps (-0.0f), one = _mm256_set1_ps (1.0f);
    auto notOne = _mm256_setzero_ps();
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const auto gains = detail::decibelsToGains8 (_mm256_xor_ps (_mm256_loadu_ps (g + i), sign));
        if constexpr (NoteNotOne)
            notOne = _mm256_or_ps (notOne, _mm256_cmp_ps (gains, one, _CMP_NEQ_OQ));
        _mm256_storeu_ps (g + i, gains);
    }
    if constexpr (NoteNotOne)
        *anyNotOne = _mm256_movemask_ps (notOne) != 0;
    return i;
}
#endif

// decibels[i] = 20 log10 |gains[i]|, -200 for silence and NaN, at most +200. The arrays may be the same.
inline void gainsToDecibels (const float* gains, float* decibels, size_t n) noexcept
{
#if ZOD_LEVEL_BLOCKS_SSE2
    detail::convertBlock (gains, decibels, n, [] (__m128 x) { return detail::gainsToDecibels4 (x); }, [] (float x) { return x; });
#else
    detail::convertBlock (gains, decibels, n, 0, [] (float x)
    {
        const auto magnitude = std::abs (x);
        if (! (magnitude > 0.0f))
            return -200.0f;
        const auto dB = 20.0f * std::log10 (magnitude);
        return dB > 200.0f ? 200.0f : (dB > -200.0f ? dB : -200.0f);
    });
#endif
}

// gains[i] = 10^(decibels[i] / 20) above -200 dB, 0 at or below it and for NaN. The arrays may be the same.
inline void decibelsToGains (const float* decibels, float* gains, size_t n) noexcept
{
#if ZOD_LEVEL_BLOCKS_SSE2
    detail::convertBlock (decibels, gains, n, [] (__m128 x) { return detail::decibelsToGains4 (x); }, [] (float x) { return x; });
#else
    detail::convertBlock (decibels, gains, n, 0, [] (float x)
    { return x > -200.0f ? std::pow (10.0f, std::fmin (x, 200.0f) * 0.05f) : 0.0f; });
#endif
}

// gains[i] = the gain of a reduction of reductions[i] dB: decibelsToGains of the negated values, the
// same bits, without a pass to negate them first. The arrays may be the same.
inline void reductionsToGains (const float* reductions, float* gains, size_t n) noexcept
{
#if ZOD_LEVEL_BLOCKS_SSE2
    detail::convertBlock (reductions, gains, n, [] (__m128 x) { return detail::decibelsToGains4 (_mm_xor_ps (x, _mm_set1_ps (-0.0f))); },
                          [] (float x) { return x; });
#else
    detail::convertBlock (reductions, gains, n, 0, [] (float x)
    { return -x > -200.0f ? std::pow (10.0f, std::fmin (-x, 200.0f) * 0.05f) : 0.0f; });
#endif
}

// One value as the blocks convert it.
inline float gainToDecibelsLikeBlocks (float gain) noexcept
{
    float dB;
    gainsToDecibels (&gain, &dB, 1);
    return dB;
}

inline float decibelsToGainLikeBlocks (float dB) noexcept
{
    float gain;
    decibelsToGains (&dB, &gain, 1);
    return gain;
}
} // namespace zod::dsp::levels
