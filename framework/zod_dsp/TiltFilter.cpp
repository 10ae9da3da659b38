/*
 * Runs each sample through a low shelf and then a high shelf at one pivot, with opposite gains of
 * maxGain times a tilt amount read from the control block's first channel. process applies the
 * tilt once per updateInterval samples, recomputing coefficients only when the amount's bits
 * change. It runs the shelves' state-variable recurrence inline on copied coefficients and writes
 * the state back into the SVFs. A stereo pair shares two SSE2 lanes; otherwise channels run one at
 * a time. prepare must come first so the shelves hold per-channel state.
 */
#include "framework/zod_dsp/TiltFilter.h"

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace zod::dsp
{

TiltFilter::TiltFilter (float maxGainDb, float pivotHz)
    : maxGain (maxGainDb), pivot (pivotHz)
{
    highShelf.setType (SVFType::highShelf);
    highShelf.setCutoffFrequency (pivotHz);
    lowShelf.setType (SVFType::lowShelf);
    lowShelf.setCutoffFrequency (pivotHz);
}

void TiltFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    highShelf.prepare (spec);
    lowShelf.prepare (spec);
}

namespace
{
// The coefficients of one shelf for a chunk, as SVF::processSample uses them.
struct Shelf
{
    float gk, g, h, m0, m1, m2;
};

template <typename Filter>
Shelf shelfOf (const Filter& f) noexcept
{
    const auto c = f.getCoefficients();
    return { c.g + c.k, c.g, c.h, c.m0, c.m1, c.m2 };
}

#if defined(__SSE2__)
// Both channels at once, left in lane 0 and right in lane 1: the same operations in the same order
// as the scalar filters, so the output is identical.
struct Lanes
{
    __m128 gk, g, h, m0, m1, m2;

    explicit Lanes (const Shelf& s) noexcept
        : gk (_mm_set1_ps (s.gk)), g (_mm_set1_ps (s.g)), h (_mm_set1_ps (s.h)),
          m0 (_mm_set1_ps (s.m0)), m1 (_mm_set1_ps (s.m1)), m2 (_mm_set1_ps (s.m2)) {}
};

// Zeroes every lane whose magnitude is not above 1e-15. The comparisons give all-ones masks only
// beyond the threshold and are false for NaN, so NaN lanes are zeroed too. Example: 3e-16 becomes
// 0, while 2e-15 is kept.
inline __m128 flushTiny (__m128 v) noexcept
{
    const auto keep = _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps ((float) -1.0e-15)), _mm_cmpgt_ps (v, _mm_set1_ps ((float) 1.0e-15)));
    return _mm_and_ps (v, keep);
}

inline void integrate (__m128 x, const Lanes& c, __m128& z1, __m128& z2, __m128& bp, __m128& lp) noexcept
{
    // These are trapezoidal integrators: each output is the state plus g times its input, and the
    // new state adds that increment once more, so z1 advances by 2g·hp and z2 by 2g·bp.
    const auto hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (c.gk, z1)), z2), c.h);
    const auto ghp = _mm_mul_ps (c.g, hp);
    bp = _mm_add_ps (z1, ghp);
    z1 = _mm_add_ps (bp, ghp);
    const auto gbp = _mm_mul_ps (c.g, bp);
    lp = _mm_add_ps (z2, gbp);
    z2 = _mm_add_ps (lp, gbp);
    z1 = flushTiny (z1);
    z2 = flushTiny (z2);
}
#endif

inline void integrate (float x, const Shelf& c, float& z1, float& z2, float& bp, float& lp) noexcept
{
    const auto hp = (x - c.gk * z1 - z2) * c.h;
    bp = z1 + c.g * hp;
    z1 = bp + c.g * hp;
    lp = z2 + c.g * bp;
    z2 = lp + c.g * bp;
    // This uses flushTiny's threshold, written as a negated test so NaN also resets the state to
    // zero.
    if (! (z1 < (float) -1.0e-15 || z1 > (float) 1.0e-15))
        z1 = 0.0f;
    if (! (z2 < (float) -1.0e-15 || z2 > (float) 1.0e-15))
        z2 = 0.0f;
}

// Low shelf, then high shelf, over one channel.
void runChannel (float* samples, size_t n, const Shelf& low, const Shelf& high,
                 float& lowZ1, float& lowZ2, float& highZ1, float& highZ2) noexcept
{
    // The state is copied to locals and written back once per chunk, because samples and the
    // references are all float and could alias, which would force reloads inside the loop.
    auto a1 = lowZ1, a2 = lowZ2, b1 = highZ1, b2 = highZ2;
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = samples[i];
        float bp, lp;
        integrate (x, low, a1, a2, bp, lp);
        const auto y = x + low.m1 * bp + low.m2 * lp;
        integrate (y, high, b1, b2, bp, lp);
        samples[i] = high.m0 * y + high.m1 * bp + high.m2 * lp;
    }
    lowZ1 = a1; lowZ2 = a2; highZ1 = b1; highZ2 = b2;
}
} // namespace

void TiltFilter::process (const juce::dsp::ProcessContextReplacing<float>& context, juce::dsp::AudioBlock<const float> tilt) noexcept
{
    auto block = context.getOutputBlock();
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    if (n == 0 || numChannels == 0)
        return;

    // Only the first tilt channel is read. An empty tilt block gives a null pointer and an amount
    // of 0 throughout, so both shelves get a gain of 0.
    const auto* t = tilt.getNumChannels() > 0 && tilt.getNumSamples() > 0 ? tilt.getChannelPointer (0) : nullptr;
    const auto lastTilt = t != nullptr ? tilt.getNumSamples() - 1 : 0;
    auto* left = block.getChannelPointer (0);
    auto* right = numChannels >= 2 ? block.getChannelPointer (1) : nullptr;

    // The filters leave a channel they have no state for unchanged.
    const auto stateChannels = juce::jmin (lowShelf.s1.size(), highShelf.s1.size());
    const bool processRight = right != nullptr && stateChannels >= 2;

    // The gains are opposite: amount 0.5 with maxGain 12 gives -6 on the low shelf and +6 on the
    // high.
    auto setTilt = [this] (float amount)
    {
        lowShelf.setGain (-maxGain * amount);
        highShelf.setGain (maxGain * amount);
        lowShelf.update();
        highShelf.update();
    };
    // Indices past the tilt block's end read its last sample: with 10 tilt samples and 64 audio
    // samples, the chunk at 16 uses t[9].
    auto amountAt = [t, lastTilt] (size_t i) { return t != nullptr ? t[juce::jmin (i, lastTilt)] : 0.0f; };

    setTilt (amountAt (0));

    // The inline recurrence below is written for these two shelf types. Any other type goes
    // through SVF::processSample, with the tilt reapplied at each nonzero multiple of
    // updateInterval whether or not it changed.
    if (lowShelf.currentType != SVFType::lowShelf || highShelf.currentType != SVFType::highShelf)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (i % (size_t) updateInterval == 0 && i > 0)
                setTilt (amountAt (i));

            left[i] = highShelf.processSample (0, lowShelf.processSample (0, left[i]));
            if (right != nullptr)
                right[i] = highShelf.processSample (1, lowShelf.processSample (1, right[i]));
        }
        return;
    }

    // A tilt equal to the previous chunk's leaves the coefficients as they are.
    auto previous = amountAt (0);
    auto changed = [&previous, &amountAt] (size_t start)
    {
        const auto amount = amountAt (start);
        // The comparison is bitwise: a repeated NaN counts as unchanged, while 0.0 and -0.0 count
        // as different.
        if (std::memcmp (&amount, &previous, sizeof (float)) == 0)
            return false;
        previous = amount;
        return true;
    };

   #if defined(__SSE2__)
    if (processRight)
    {
        // Left state goes in lane 0 and right in lane 1. Lanes 2 and 3 start at zero, take zero
        // input from the unpack below, and stay zero.
        auto a1 = _mm_setr_ps (lowShelf.s1[0], lowShelf.s1[1], 0.0f, 0.0f);
        auto a2 = _mm_setr_ps (lowShelf.s2[0], lowShelf.s2[1], 0.0f, 0.0f);
        auto b1 = _mm_setr_ps (highShelf.s1[0], highShelf.s1[1], 0.0f, 0.0f);
        auto b2 = _mm_setr_ps (highShelf.s2[0], highShelf.s2[1], 0.0f, 0.0f);
        Lanes low (shelfOf (lowShelf)), high (shelfOf (highShelf));

        for (size_t start = 0; start < n; start += (size_t) updateInterval)
        {
            // Chunk 0 keeps the coefficients set before the loop; later chunks rebuild the
            // broadcast lanes only when the tilt changed.
            if (start > 0 && changed (start))
            {
                setTilt (previous);
                low = Lanes (shelfOf (lowShelf));
                high = Lanes (shelfOf (highShelf));
            }

            // The last chunk may be short: n = 40 gives chunks 0–16, 16–32 and 32–40.
            const auto end = juce::jmin (n, start + (size_t) updateInterval);
            for (size_t i = start; i < end; ++i)
            {
                const auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                __m128 bp, lp;
                integrate (x, low, a1, a2, bp, lp);
                const auto y = _mm_add_ps (_mm_add_ps (x, _mm_mul_ps (low.m1, bp)), _mm_mul_ps (low.m2, lp));
                integrate (y, high, b1, b2, bp, lp);
                const auto out = _mm_add_ps (_mm_add_ps (_mm_mul_ps (high.m0, y), _mm_mul_ps (high.m1, bp)),
                                             _mm_mul_ps (high.m2, lp));
                _mm_store_ss (left + i, out);
                _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
            }
        }

        alignas (16) float v[4];
        _mm_store_ps (v, a1); lowShelf.s1[0] = v[0]; lowShelf.s1[1] = v[1];
        _mm_store_ps (v, a2); lowShelf.s2[0] = v[0]; lowShelf.s2[1] = v[1];
        _mm_store_ps (v, b1); highShelf.s1[0] = v[0]; highShelf.s1[1] = v[1];
        _mm_store_ps (v, b2); highShelf.s2[0] = v[0]; highShelf.s2[1] = v[1];
        return;
    }
   #endif

    // This path runs without SSE2, or when there is no right channel or no state for one. The left
    // channel is always filtered, the right only with state for it.
    auto low = shelfOf (lowShelf);
    auto high = shelfOf (highShelf);
    for (size_t start = 0; start < n; start += (size_t) updateInterval)
    {
        if (start > 0 && changed (start))
        {
            setTilt (previous);
            low = shelfOf (lowShelf);
            high = shelfOf (highShelf);
        }

        const auto count = juce::jmin ((size_t) updateInterval, n - start);
        runChannel (left + start, count, low, high, lowShelf.s1[0], lowShelf.s2[0], highShelf.s1[0], highShelf.s2[0]);
        if (processRight)
            runChannel (right + start, count, low, high, lowShelf.s1[1], lowShelf.s2[1], highShelf.s1[1], highShelf.s2[1]);
    }
}

} // namespace zod::dsp
