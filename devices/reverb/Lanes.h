#pragma once

#include "devices/reverb/ParabolicSine.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef KV_REVERB_SSE2 // may be set to 0 to build the scalar lanes
 #if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  #define KV_REVERB_SSE2 1
 #else
  #define KV_REVERB_SSE2 0
 #endif
#endif
#if KV_REVERB_SSE2
 #include <emmintrin.h>
#endif

// Small lane types for the reverb tails: a left/right pair of doubles and four floats. Every lane
// runs exactly the scalar operation it replaces, in the same order and precision, so vector and
// scalar builds give the same bits.
namespace RivedAre::ReverbAlgo
{
#if KV_REVERB_SSE2
// Two adjacent floats in the low half of a register, the high half zero. Loaded as 64 bits of
// integer data, which asks for no alignment (a load through a double pointer would ask for eight).
inline __m128 loadTwoFloats (const float* p) noexcept
{
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

// Lane k of v to p + k * stride bytes, stride3 being 3 * stride; for code that runs only where the
// processor has AVX (the stores are VEX-encoded). Each lane goes straight from the register to memory,
// its bits as they are, addressed through the two strides, so no slot's offset is loaded from memory.
__attribute__ ((always_inline)) inline void storeLanesStrided (float* p, std::ptrdiff_t stride, std::ptrdiff_t stride3, __m128 v) noexcept
{
    asm ("vmovss %[v], (%[p])\n\t"
         "vextractps $1, %[v], (%[p],%[s],1)\n\t"
         "vextractps $2, %[v], (%[p],%[s],2)\n\t"
         "vextractps $3, %[v], (%[p],%[s3],1)"
         :
         : [p] "r"(p), [s] "r"(stride), [s3] "r"(stride3), [v] "x"(v)
         : "memory");
}
#endif

struct alignas (16) Pair
{
#if KV_REVERB_SSE2
    __m128d v;

    static Pair load (const double* p) noexcept { return { _mm_load_pd (p) }; }
    void store (double* p) const noexcept { _mm_store_pd (p, v); }
    static Pair of (double l, double r) noexcept { return { _mm_set_pd (r, l) }; }
    static Pair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    static Pair ofFloats (float l, float r) noexcept { return { _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, r, l)) }; }
    // Two adjacent floats, widened.
    static Pair adjacent (const float* p) noexcept
    {
        return { _mm_cvtps_pd (loadTwoFloats (p)) };
    }

    // (older, newer) pairs from two runs of two adjacent floats, older first: (l[0], r[0]) and (l[1], r[1]).
    static void adjacentRuns (const float* l, const float* r, Pair& older, Pair& newer) noexcept
    {
        const auto a = _mm_cvtps_pd (loadTwoFloats (l));
        const auto b = _mm_cvtps_pd (loadTwoFloats (r));
        older = { _mm_unpacklo_pd (a, b) };
        newer = { _mm_unpackhi_pd (a, b) };
    }
    // Two consecutive left/right frames: (p[0], p[1]) older, (p[2], p[3]) newer.
    static void frames (const float* p, Pair& older, Pair& newer) noexcept
    {
        const auto f = _mm_loadu_ps (p);
        older = { _mm_cvtps_pd (f) };
        newer = { _mm_cvtps_pd (_mm_movehl_ps (f, f)) };
    }

    friend Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }

    Pair swapped() const noexcept { return { _mm_shuffle_pd (v, v, 1) }; }

    // |x| < limit becomes +0, like `std::abs (x) < limit ? 0.0 : x`.
    Pair flushedBelow (double limit) const noexcept
    {
        const auto magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        return { _mm_andnot_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (limit)), v) };
    }

    // Rounded to float (the pair as (float) casts give it).
    __m128 narrowed() const noexcept { return _mm_cvtpd_ps (v); }
    static Pair widened (__m128 f) noexcept { return { _mm_cvtps_pd (f) }; }
    Pair throughFloat() const noexcept { return widened (narrowed()); }

    // Both lanes rounded to float into out[0], out[1].
    void storeFloats (float* out) const noexcept { _mm_store_sd (reinterpret_cast<double*> (out), _mm_castps_pd (narrowed())); }

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
#else
    double l, r;

    static Pair load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept { p[0] = l; p[1] = r; }
    static Pair of (double a, double b) noexcept { return { a, b }; }
    static Pair both (double x) noexcept { return { x, x }; }
    static Pair ofFloats (float a, float b) noexcept { return { (double) a, (double) b }; }
    static Pair adjacent (const float* p) noexcept { return { (double) p[0], (double) p[1] }; }

    static void adjacentRuns (const float* l, const float* r, Pair& older, Pair& newer) noexcept
    {
        older = { (double) l[0], (double) r[0] };
        newer = { (double) l[1], (double) r[1] };
    }
    static void frames (const float* p, Pair& older, Pair& newer) noexcept
    {
        older = { (double) p[0], (double) p[1] };
        newer = { (double) p[2], (double) p[3] };
    }

    friend Pair operator+ (Pair a, Pair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { a.l * b.l, a.r * b.r }; }

    Pair swapped() const noexcept { return { r, l }; }

    Pair flushedBelow (double limit) const noexcept
    {
        return { std::abs (l) < limit ? 0.0 : l, std::abs (r) < limit ? 0.0 : r };
    }

    Pair throughFloat() const noexcept { return { (double) (float) l, (double) (float) r }; }

    void storeFloats (float* out) const noexcept
    {
        out[0] = (float) l;
        out[1] = (float) r;
    }

    double left() const noexcept { return l; }
    double right() const noexcept { return r; }
#endif
};

// Four parabolic-sine LFOs at once: out[i] = parabolicSine (wrapPhase (phase[i] + offset[i])), and,
// unless `frozen`, phase[i] = wrapPhase (phase[i] + increment[i]). All arrays hold four floats.
inline void quadSine (float* out, float* phase, const float* offset, const float* increment, bool frozen) noexcept
{
#if KV_REVERB_SSE2
    const auto vPi = _mm_set1_ps (pi);
    const auto vMinusPi = _mm_set1_ps (-pi);
    const auto vTwoPi = _mm_set1_ps (twoPi);
    const auto vMinusTwoPi = _mm_set1_ps (-twoPi);

    // wrapPhase for a whole vector; lanes outside the range one subtraction cannot fix take the
    // scalar path. A value in (-2 pi, -pi) after that subtraction is one period low: its exact
    // remainder is x + 2 pi, which this float addition gives exactly.
    auto wrap = [&] (__m128 x, const float* scalarSource, bool addOffsets) noexcept
    {
        x = _mm_sub_ps (x, _mm_and_ps (_mm_cmpge_ps (x, vPi), vTwoPi));
        const auto inRange = _mm_and_ps (_mm_cmpge_ps (x, vMinusPi), _mm_cmplt_ps (x, vPi));
        if (_mm_movemask_ps (inRange) == 0xf)
            return x;
        const auto oneLow = _mm_and_ps (_mm_cmpgt_ps (x, vMinusTwoPi), _mm_cmplt_ps (x, vMinusPi));
        x = _mm_add_ps (x, _mm_and_ps (oneLow, vTwoPi));
        const auto fixed = _mm_or_ps (inRange, oneLow);
        if (_mm_movemask_ps (fixed) == 0xf)
            return x;
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, x);
        const auto fixedMask = _mm_movemask_ps (fixed);
        for (int i = 0; i < 4; ++i)
            if ((fixedMask & (1 << i)) == 0)
                lanes[i] = wrapPhase (addOffsets ? scalarSource[i] + offset[i] : scalarSource[i] + increment[i]);
        return _mm_load_ps (lanes);
    };

    const auto p = _mm_loadu_ps (phase);
    const auto x = wrap (_mm_add_ps (p, _mm_loadu_ps (offset)), phase, true);

    // s = 0.96525097 * (1.312236 |x| - (0.417698 x) x), negated for x < 0
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto ax = _mm_andnot_ps (signBit, x);
    const auto inner = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (1.312236f), ax),
                                   _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.417698f), x), x));
    auto s = _mm_mul_ps (_mm_set1_ps (0.96525097f), inner);
    s = _mm_xor_ps (s, _mm_and_ps (_mm_cmplt_ps (x, _mm_setzero_ps()), signBit));
    _mm_storeu_ps (out, s);

    if (! frozen)
        _mm_storeu_ps (phase, wrap (_mm_add_ps (p, _mm_loadu_ps (increment)), phase, false));
#else
    for (int i = 0; i < 4; ++i)
    {
        out[i] = parabolicSine (wrapPhase (phase[i] + offset[i]));
        if (! frozen)
            phase[i] = wrapPhase (phase[i] + increment[i]);
    }
#endif
}

// Swept-delay read positions for four channels: delay = min (max (0, (s + 1) x 0.5 x depth x
// samplesPerMs), maxDelay), split into its whole samples and the float fraction left over.
inline void quadSweptDelay (const float* sine, const float* depth, float samplesPerMs, float maxDelay,
                            int* whole, float* fraction) noexcept
{
#if KV_REVERB_SSE2
    auto d = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (sine), _mm_set1_ps (1.0f)), _mm_set1_ps (0.5f)),
                                     _mm_loadu_ps (depth)),
                         _mm_set1_ps (samplesPerMs));
    d = _mm_and_ps (d, _mm_cmpgt_ps (d, _mm_setzero_ps())); // not above 0 (or NaN): 0
    d = _mm_min_ps (d, _mm_set1_ps (maxDelay));
    const auto w = _mm_cvttps_epi32 (d);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole), w);
    _mm_storeu_ps (fraction, _mm_sub_ps (d, _mm_cvtepi32_ps (w)));
#else
    for (int i = 0; i < 4; ++i)
    {
        auto d = (sine[i] + 1.0f) * 0.5f * depth[i] * samplesPerMs;
        if (! (d > 0.0f))
            d = 0.0f;
        d = std::min (d, maxDelay);
        whole[i] = (int) d;
        fraction[i] = d - (float) whole[i];
    }
#endif
}
} // namespace RivedAre::ReverbAlgo
