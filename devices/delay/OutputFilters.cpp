/*
 * Runs one or two channels of audio, sample by sample, through four state-variable filters in
 * series: a low shelf and a high shelf with opposite gains around one pivot, then a low-pass high
 * cut and a high-pass low cut. Each Stage caches its filter's coefficients, and follow recomputes
 * them only when the control value's bits change, once per span of updateInterval samples. prepare
 * must run before process, because it prepares every filter and clears the states and cache flags.
 * With SSE2 the two channels share one vector, a lane each; otherwise a scalar loop per channel
 * does the same arithmetic.
 */
#include "devices/delay/OutputFilters.h"

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using zod::dsp::SVFType;

// States at or below this magnitude are flushed to zero, which keeps decaying states out of the
// denormal range.
constexpr float tiny = 1.0e-15f;

// The arithmetic of zod::dsp::SVF::processSample for one channel.
template <SVFType type>
[[maybe_unused]] inline float tick (float x, float& z1, float& z2, float g, float gk, float h, float m0, float m1, float m2) noexcept
{
    // gk is g + k, folded in follow. Each integrator state advances by twice its g-scaled input.
    const auto hp = (x - gk * z1 - z2) * h;
    const auto bp = z1 + g * hp;
    z1 = bp + g * hp;
    const auto lp = z2 + g * bp;
    z2 = lp + g * bp;

    // Written as a negation so that NaN, which fails both comparisons, is zeroed too. For example,
    // 1e-16 becomes 0 and -2e-15 is kept.
    if (! (z1 < -tiny || z1 > tiny))
        z1 = 0;
    if (! (z2 < -tiny || z2 > tiny))
        z2 = 0;

    // The shelves mix the input with bp and lp through m0..m2, and the low shelf keeps the input
    // at unit gain. lowPass, and any type not named here, returns lp.
    if constexpr (type == SVFType::highPass)
        return hp;
    else if constexpr (type == SVFType::lowShelf)
        return x + m1 * bp + m2 * lp;
    else if constexpr (type == SVFType::highShelf)
        return m0 * x + m1 * bp + m2 * lp;
    else
        return lp;
}

#if defined(__SSE2__)
// The same for both channels at once, one per lane: lane-wise SSE arithmetic rounds exactly as the
// scalar code does.
struct Lanes
{
    // Each coefficient is broadcast to all four lanes.
    __m128 g, gk, h, m0, m1, m2;
};

inline Lanes lanesOf (float g, float gk, float h, float m0, float m1, float m2) noexcept
{
    return { _mm_set1_ps (g), _mm_set1_ps (gk), _mm_set1_ps (h), _mm_set1_ps (m0), _mm_set1_ps (m1), _mm_set1_ps (m2) };
}

inline __m128 flushTiny (__m128 v) noexcept
{
    // The mask is all ones in lanes beyond ±tiny, so ANDing zeroes every other lane, NaN included,
    // just as the scalar test does.
    const auto keep = _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps (-tiny)), _mm_cmpgt_ps (v, _mm_set1_ps (tiny)));
    return _mm_and_ps (v, keep);
}

template <SVFType type>
inline __m128 tick (__m128 x, __m128& z1, __m128& z2, const Lanes& c) noexcept
{
    // The operations run in the same order as the scalar code, so each lane's result matches it.
    // g*hp and g*bp are computed once and reused.
    const auto hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (c.gk, z1)), z2), c.h);
    const auto ghp = _mm_mul_ps (c.g, hp);
    const auto bp = _mm_add_ps (z1, ghp);
    z1 = flushTiny (_mm_add_ps (bp, ghp));
    const auto gbp = _mm_mul_ps (c.g, bp);
    const auto lp = _mm_add_ps (z2, gbp);
    z2 = flushTiny (_mm_add_ps (lp, gbp));

    if constexpr (type == SVFType::highPass)
        return hp;
    else if constexpr (type == SVFType::lowShelf)
        return _mm_add_ps (_mm_add_ps (x, _mm_mul_ps (c.m1, bp)), _mm_mul_ps (c.m2, lp));
    else if constexpr (type == SVFType::highShelf)
        return _mm_add_ps (_mm_add_ps (_mm_mul_ps (c.m0, x), _mm_mul_ps (c.m1, bp)), _mm_mul_ps (c.m2, lp));
    else
        return lp;
}
#endif

// Copies the bit pattern, so follow compares values exactly: -0.0 and 0.0 differ, and the same NaN
// matches itself.
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

void DelayOutputFilters::Stage::follow (float value, bool isGain) noexcept
{
    const auto bits = bitsOf (value);
    // current is false after prepare, so the first call always computes coefficients.
    if (current && bits == setting)
        return;

    // The shelves are driven by gain and the cut filters by cutoff frequency.
    if (isGain)
        filter.setGain (value);
    else
        filter.setCutoffFrequency (value);
    filter.update();

    const auto c = filter.getCoefficients();
    g = c.g;
    // tick only needs the sum g + k, never k alone.
    gk = c.g + c.k;
    h = c.h;
    m0 = c.m0;
    m1 = c.m1;
    m2 = c.m2;
    setting = bits;
    current = true;
}

// Both shelves share the pivot. The cut frequencies arrive through process.
DelayOutputFilters::DelayOutputFilters (float maxTiltDb, float pivotHz)
    : maxTilt (maxTiltDb)
{
    highShelf.filter.setType (SVFType::highShelf);
    highShelf.filter.setCutoffFrequency (pivotHz);
    lowShelf.filter.setType (SVFType::lowShelf);
    lowShelf.filter.setCutoffFrequency (pivotHz);
    highCut.filter.setType (SVFType::lowPass);
    lowCut.filter.setType (SVFType::highPass);
}

void DelayOutputFilters::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* stage : { &lowShelf, &highShelf, &highCut, &lowCut })
    {
        stage->filter.prepare (spec);
        // Zeroing the states and current makes the next process recompute coefficients for the new
        // spec.
        stage->z1 = {};
        stage->z2 = {};
        stage->current = false;
    }
}

void DelayOutputFilters::process (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                                  const float* highCutHz) noexcept
{
    // The control arrays are read only at each span's first sample. With updateInterval 32 and 100
    // samples, spans start at 0, 32, 64 and 96, and end trims the last one to 96..99.
    for (int start = 0; start < numSamples; start += updateInterval)
    {
        const auto amount = tilt[start];
        // For example, amount 0.5 with maxTilt 6 gives the low shelf -3 and the high shelf +3.
        lowShelf.follow (-maxTilt * amount, true);
        highShelf.follow (maxTilt * amount, true);
        lowCut.follow (lowCutHz[start], false);
        highCut.follow (highCutHz[start], false);

        const auto end = juce::jmin (numSamples, start + updateInterval);

#if defined(__SSE2__)
        const auto ls = lanesOf (lowShelf.g, lowShelf.gk, lowShelf.h, lowShelf.m0, lowShelf.m1, lowShelf.m2);
        const auto hs = lanesOf (highShelf.g, highShelf.gk, highShelf.h, highShelf.m0, highShelf.m1, highShelf.m2);
        const auto hc = lanesOf (highCut.g, highCut.gk, highCut.h, highCut.m0, highCut.m1, highCut.m2);
        const auto lc = lanesOf (lowCut.g, lowCut.gk, lowCut.h, lowCut.m0, lowCut.m1, lowCut.m2);

        // The upper two lanes start at zero and are discarded.
        auto load = [] (const std::array<float, 2>& z) { return _mm_setr_ps (z[0], z[1], 0.0f, 0.0f); };
        // Lane 1 is written back only in stereo, so a mono call leaves the second channel's state
        // untouched.
        auto store = [] (std::array<float, 2>& z, __m128 v, bool both)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, v);
            z[0] = lanes[0];
            if (both)
                z[1] = lanes[1];
        };

        auto ls1 = load (lowShelf.z1), ls2 = load (lowShelf.z2);
        auto hs1 = load (highShelf.z1), hs2 = load (highShelf.z2);
        auto hc1 = load (highCut.z1), hc2 = load (highCut.z2);
        auto lc1 = load (lowCut.z1), lc2 = load (lowCut.z2);

        for (int i = start; i < end; ++i)
        {
            // In mono the second lane is fed zero and its output is dropped.
            auto x = _mm_setr_ps (left[i], right != nullptr ? right[i] : 0.0f, 0.0f, 0.0f);
            // The order is low shelf, high shelf, high cut, then low cut, the same as the scalar
            // path.
            x = tick<SVFType::lowShelf> (x, ls1, ls2, ls);
            x = tick<SVFType::highShelf> (x, hs1, hs2, hs);
            x = tick<SVFType::lowPass> (x, hc1, hc2, hc);
            x = tick<SVFType::highPass> (x, lc1, lc2, lc);

            alignas (16) float out[4];
            _mm_store_ps (out, x);
            left[i] = out[0];
            if (right != nullptr)
                right[i] = out[1];
        }

        const bool both = right != nullptr;
        store (lowShelf.z1, ls1, both);
        store (lowShelf.z2, ls2, both);
        store (highShelf.z1, hs1, both);
        store (highShelf.z2, hs2, both);
        store (highCut.z1, hc1, both);
        store (highCut.z2, hc2, both);
        store (lowCut.z1, lc1, both);
        store (lowCut.z2, lc2, both);
#else
        // Each channel runs through the whole span before the next, since the channels share no
        // state.
        const auto channels = right != nullptr ? 2 : 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = ch == 0 ? left : right;
            for (int i = start; i < end; ++i)
            {
                auto v = x[i];
                v = tick<SVFType::lowShelf> (v, lowShelf.z1[ch], lowShelf.z2[ch], lowShelf.g, lowShelf.gk, lowShelf.h, lowShelf.m0, lowShelf.m1, lowShelf.m2);
                v = tick<SVFType::highShelf> (v, highShelf.z1[ch], highShelf.z2[ch], highShelf.g, highShelf.gk, highShelf.h, highShelf.m0, highShelf.m1, highShelf.m2);
                v = tick<SVFType::lowPass> (v, highCut.z1[ch], highCut.z2[ch], highCut.g, highCut.gk, highCut.h, highCut.m0, highCut.m1, highCut.m2);
                v = tick<SVFType::highPass> (v, lowCut.z1[ch], lowCut.z2[ch], lowCut.g, lowCut.gk, lowCut.h, lowCut.m0, lowCut.m1, lowCut.m2);
                x[i] = v;
            }
        }
#endif
    }
}
