#include "devices/FilterCascade.h"
#include "framework/zod_dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define KV_FILTERS_WIDE 1
 #include <immintrin.h>
#else
 #define KV_FILTERS_WIDE 0
#endif

namespace
{
using zod::dsp::SVFType;

constexpr float tiny = 1.0e-15f;

std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

#if ! defined(__SSE2__)
// The arithmetic of zod::dsp::SVF::processSample for one channel.
template <SVFType type>
inline float tick (float x, float& z1, float& z2, float g, float gk, float h, float m0, float m1, float m2) noexcept
{
    const auto hp = (x - gk * z1 - z2) * h;
    const auto bp = z1 + g * hp;
    z1 = bp + g * hp;
    const auto lp = z2 + g * bp;
    z2 = lp + g * bp;

    if (! (z1 < -tiny || z1 > tiny))
        z1 = 0;
    if (! (z2 < -tiny || z2 > tiny))
        z2 = 0;

    if constexpr (type == SVFType::highPass)
        return hp;
    else if constexpr (type == SVFType::lowShelf)
        return x + m1 * bp + m2 * lp;
    else if constexpr (type == SVFType::highShelf)
        return m0 * x + m1 * bp + m2 * lp;
    else
        return lp;
}
#endif
} // namespace

bool FilterCascade::StageFilter::follow (float value) noexcept
{
    const auto bits = bitsOf (value);
    if (current && bits == setting)
        return false;

    if (kind == Stage::tiltLow || kind == Stage::tiltHigh)
        filter.setGain (value);
    else
        filter.setCutoffFrequency (value);
    filter.update();

    const auto c = filter.getCoefficients();
    g = c.g;
    gk = c.g + c.k;
    h = c.h;
    m0 = c.m0;
    m1 = c.m1;
    m2 = c.m2;
    setting = bits;
    current = true;
    return true;
}

FilterCascade::FilterCascade (std::array<Stage, 4> order, float maxTiltDb, float pivotHz)
    : maxTilt (maxTiltDb)
{
    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        stage.kind = order[k];
        positionOf[(size_t) order[k]] = (int) k;
        jassert (std::count (order.begin(), order.end(), order[k]) == 1);

        const bool isShelf = order[k] == Stage::tiltLow || order[k] == Stage::tiltHigh;
        outputs.shelf[k] = isShelf ? -1 : 0;
        outputs.lowPass[k] = order[k] == Stage::highCut ? -1 : 0;
        outputs.highPass[k] = order[k] == Stage::lowCut ? -1 : 0;

        switch (order[k])
        {
            case Stage::tiltLow: stage.filter.setType (SVFType::lowShelf); break;
            case Stage::tiltHigh: stage.filter.setType (SVFType::highShelf); break;
            case Stage::highCut: stage.filter.setType (SVFType::lowPass); break;
            case Stage::lowCut: stage.filter.setType (SVFType::highPass); break;
        }
        if (isShelf)
            stage.filter.setCutoffFrequency (pivotHz);
    }
    setWidePath (true);
}

bool FilterCascade::setWidePath (bool allowed) noexcept
{
#if KV_FILTERS_WIDE
    wide = allowed && zod::dsp::processorHasAvx();
#else
    juce::ignoreUnused (allowed);
    wide = false;
#endif
    return wide;
}

void FilterCascade::prepare (const juce::dsp::ProcessSpec& spec)
{
    track.assign ((size_t) juce::jmax (1, ((int) spec.maximumBlockSize + updateInterval - 1) / updateInterval), {});
    shelfTrack.assign (track.size(), {});

    for (auto& stage : stages)
    {
        stage.filter.prepare (spec);
        stage.z1 = {};
        stage.z2 = {};
        stage.current = false;
    }
}

void FilterCascade::resetState() noexcept
{
    for (auto& stage : stages)
    {
        stage.z1 = {};
        stage.z2 = {};
    }
}

bool FilterCascade::followSettings (int k, int sample, const float* tilt, const float* lowCutHz, const float* highCutHz) noexcept
{
    auto& stage = stages[(size_t) k];
    switch (stage.kind)
    {
        case Stage::tiltLow: return stage.follow (-maxTilt * tilt[sample]);
        case Stage::tiltHigh: return stage.follow (maxTilt * tilt[sample]);
        case Stage::highCut: return stage.follow (highCutHz[sample]);
        case Stage::lowCut: break;
    }
    return stage.follow (lowCutHz[sample]);
}

#if defined(__SSE2__)
namespace
{
// The four stages side by side, one lane each, for one channel. Lane k works on the sample k steps
// behind lane 0, so every lane takes its input from the lane before it as it stood one step earlier:
// per sample the whole cascade costs one pass of the arithmetic instead of four. Lane-wise SSE
// arithmetic rounds exactly as the scalar code of zod::dsp::SVF::processSample does.
struct Coefficients
{
    __m128 g, gk, h, m0, m1, m2;
};

// Which output each lane takes.
struct CascadeOutputs
{
    __m128 shelf, lowPass, highPass;
};

struct Cascade
{
    __m128 z1, z2, y;
    CascadeOutputs outputs;

    // One step; `valid` selects the lanes that hold a sample (all of them inside the block).
    template <bool masked>
    inline void step (__m128 x, const Coefficients& c, __m128 valid) noexcept
    {
        const auto hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (c.gk, z1)), z2), c.h);
        const auto ghp = _mm_mul_ps (c.g, hp);
        const auto bp = _mm_add_ps (z1, ghp);
        const auto newZ1 = flush (_mm_add_ps (bp, ghp));
        const auto gbp = _mm_mul_ps (c.g, bp);
        const auto lp = _mm_add_ps (z2, gbp);
        const auto newZ2 = flush (_mm_add_ps (lp, gbp));

        // Both shelves as m0 x + m1 bp + m2 lp; the low shelf's m0 is 1, and 1 x is x.
        const auto shelf = _mm_add_ps (_mm_add_ps (_mm_mul_ps (c.m0, x), _mm_mul_ps (c.m1, bp)), _mm_mul_ps (c.m2, lp));
        y = _mm_or_ps (_mm_or_ps (_mm_and_ps (outputs.shelf, shelf), _mm_and_ps (outputs.lowPass, lp)),
                       _mm_and_ps (outputs.highPass, hp));

        if constexpr (masked)
        {
            z1 = _mm_or_ps (_mm_and_ps (valid, newZ1), _mm_andnot_ps (valid, z1));
            z2 = _mm_or_ps (_mm_and_ps (valid, newZ2), _mm_andnot_ps (valid, z2));
        }
        else
        {
            z1 = newZ1;
            z2 = newZ2;
        }
    }

    // The next step's input: the new sample in lane 0, each lane's output moved on to the next lane.
    inline __m128 next (float sample) const noexcept
    {
        return _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y), 4)), _mm_set_ss (sample));
    }

    inline float last() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 0xff)); }

    // Zero unless |v| > 1e-15, as the scalar test; NaN fails it too.
    static inline __m128 flush (__m128 v) noexcept
    {
        const auto magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        return _mm_and_ps (v, _mm_cmplt_ps (_mm_set1_ps (tiny), magnitude));
    }
};
} // namespace
#endif

#if defined(__SSE2__)
int FilterCascade::followBlock (int numSamples, const float* tilt, const float* lowCutHz, const float* highCutHz) noexcept
{
    // The coefficients of every stage at samples 0, 16, 32, ... of the block, worked out once for both
    // channels.
    const auto numUpdates = juce::jmin ((numSamples + updateInterval - 1) / updateInterval, (int) track.size());
    for (int u = 0; u < numUpdates; ++u)
    {
        auto& entry = track[(size_t) u];
        entry.changed = false;

        // Settings equal to those of the update before leave every stage as it is; only entries that
        // changed are read after the first.
        if (u > 0)
        {
            const auto at = u * updateInterval, before = at - updateInterval;
            if (bitsOf (tilt[at]) == bitsOf (tilt[before]) && bitsOf (lowCutHz[at]) == bitsOf (lowCutHz[before])
                && bitsOf (highCutHz[at]) == bitsOf (highCutHz[before]))
                continue;
        }

        for (int k = 0; k < 4; ++k)
        {
            entry.changed = followSettings (k, u * updateInterval, tilt, lowCutHz, highCutHz) || entry.changed;
            const auto& s = stages[(size_t) k];
            entry.g[k] = s.g;
            entry.gk[k] = s.gk;
            entry.h[k] = s.h;
            entry.m0[k] = s.kind == Stage::tiltLow ? 1.0f : s.m0;
            entry.m1[k] = s.m1;
            entry.m2[k] = s.m2;
        }
    }
    return numUpdates;
}
#endif

void FilterCascade::process (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                             const float* highCutHz) noexcept
{
    if (numSamples <= 0)
        return;

#if defined(__SSE2__)
    const auto numUpdates = followBlock (numSamples, tilt, lowCutHz, highCutHz);

   #if KV_FILTERS_WIDE
    if (wide && right != nullptr)
    {
        FilterCascade* self[] { this };
        processWide<1, false, 0> (self, &left, &right, numSamples, numUpdates, nullptr, nullptr);
        return;
    }
   #endif

    const auto laneIndex = _mm_setr_epi32 (0, 1, 2, 3);
    const auto steps = numSamples + 3;

    for (int ch = 0; ch < (right != nullptr ? 2 : 1); ++ch)
    {
        auto* x = ch == 0 ? left : right;

        alignas (16) float z[4];
        for (int k = 0; k < 4; ++k)
            z[k] = stages[(size_t) k].z1[(size_t) ch];
        const CascadeOutputs outputLanes { _mm_load_ps (reinterpret_cast<const float*> (outputs.shelf)),
                                    _mm_load_ps (reinterpret_cast<const float*> (outputs.lowPass)),
                                    _mm_load_ps (reinterpret_cast<const float*> (outputs.highPass)) };
        Cascade cascade { _mm_load_ps (z), _mm_setzero_ps(), _mm_setzero_ps(), outputLanes };
        for (int k = 0; k < 4; ++k)
            z[k] = stages[(size_t) k].z2[(size_t) ch];
        cascade.z2 = _mm_load_ps (z);

        // The lanes' coefficients as they stand: stage k takes entry u when it reaches sample 16 u, at
        // step 16 u + k.
        CoefficientLanes lanes = track[0];
        Coefficients c {};
        auto load = [&]
        {
            c = { _mm_load_ps (lanes.g), _mm_load_ps (lanes.gk), _mm_load_ps (lanes.h),
                  _mm_load_ps (lanes.m0), _mm_load_ps (lanes.m1), _mm_load_ps (lanes.m2) };
        };
        load();

        auto input = _mm_set_ss (x[0]);
        auto masked = [&] (int t)
        {
            // Lanes before their first sample or past their last one keep their state.
            const auto tv = _mm_set1_epi32 (t);
            const auto valid = _mm_castsi128_ps (_mm_andnot_si128 (_mm_cmpgt_epi32 (laneIndex, tv),
                                                                   _mm_cmpgt_epi32 (laneIndex, _mm_sub_epi32 (tv, _mm_set1_epi32 (numSamples)))));
            cascade.step<true> (input, c, valid);
        };
        auto advance = [&] (int t)
        {
            if (t >= 3)
                x[t - 3] = cascade.last();
            input = cascade.next (x[t + 1 < numSamples ? t + 1 : numSamples - 1]);
        };

        // Step t feeds sample t to the first stage; the last stage finishes sample t - 3. Stage k takes
        // entry u when it reaches sample 16 u, at step 16 u + k.
        for (int base = 0; base < steps; base += updateInterval)
        {
            const auto u = base / updateInterval;
            const auto end = juce::jmin (steps, base + updateInterval);
            const bool changes = u > 0 && u < numUpdates && track[(size_t) u].changed;
            int t = base;

            // An entry equal to the one before changes no lane.
            for (; t < end && t < base + 4 && (changes || t < 3); ++t)
            {
                if (changes)
                {
                    const auto k = t - base;
                    lanes.takeStage (track[(size_t) u], k);
                    load();
                }

                if (t >= 3 && t < numSamples)
                    cascade.step<false> (input, c, _mm_setzero_ps());
                else
                    masked (t);
                advance (t);
            }

            const auto inside = juce::jmin (end, numSamples);
            for (; t < 3 && t < end; ++t)
            {
                masked (t);
                advance (t);
            }
            for (; t < inside; ++t)
            {
                cascade.step<false> (input, c, _mm_setzero_ps());
                x[t - 3] = cascade.last();
                input = cascade.next (x[t + 1 < numSamples ? t + 1 : numSamples - 1]);
            }

            for (; t < end; ++t)
            {
                masked (t);
                advance (t);
            }
        }

        alignas (16) float out[4];
        _mm_store_ps (out, cascade.z1);
        for (int k = 0; k < 4; ++k)
            stages[(size_t) k].z1[(size_t) ch] = out[k];
        _mm_store_ps (out, cascade.z2);
        for (int k = 0; k < 4; ++k)
            stages[(size_t) k].z2[(size_t) ch] = out[k];
    }
#else
    const auto channels = right != nullptr ? 2 : 1;
    for (int start = 0; start < numSamples; start += updateInterval)
    {
        for (int k = 0; k < 4; ++k)
            followSettings (k, start, tilt, lowCutHz, highCutHz);

        const auto end = juce::jmin (numSamples, start + updateInterval);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = ch == 0 ? left : right;
            for (int i = start; i < end; ++i)
            {
                auto v = x[i];
                for (auto& f : stages)
                {
                    auto& z1 = f.z1[(size_t) ch];
                    auto& z2 = f.z2[(size_t) ch];
                    switch (f.kind)
                    {
                        case Stage::tiltLow: v = tick<SVFType::lowShelf> (v, z1, z2, f.g, f.gk, f.h, f.m0, f.m1, f.m2); break;
                        case Stage::tiltHigh: v = tick<SVFType::highShelf> (v, z1, z2, f.g, f.gk, f.h, f.m0, f.m1, f.m2); break;
                        case Stage::highCut: v = tick<SVFType::lowPass> (v, z1, z2, f.g, f.gk, f.h, f.m0, f.m1, f.m2); break;
                        case Stage::lowCut: v = tick<SVFType::highPass> (v, z1, z2, f.g, f.gk, f.h, f.m0, f.m1, f.m2); break;
                    }
                }
                x[i] = v;
            }
        }
    }
#endif
}

#if KV_FILTERS_WIDE
namespace
{
#define KV_WIDE_INLINE __attribute__ ((target ("avx"), always_inline)) inline

// The cascade above for both channels at once: lanes 0 to 3 are channel 0's stages, lanes 4 to 7
// channel 1's, with the same coefficients. AVX without FMA rounds every lane as SSE does.
struct WideCoefficients
{
    __m256 g, gk, h, m0, m1, m2;
};

struct WideCascadeOutputs
{
    __m256 shelf, lowPass, highPass;
};

KV_WIDE_INLINE __m256 wideFlush (__m256 v) noexcept
{
    const auto magnitude = _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
    return _mm256_and_ps (v, _mm256_cmp_ps (_mm256_set1_ps (tiny), magnitude, _CMP_LT_OS));
}

KV_WIDE_INLINE __m256 wideBroadcast (const float* lanes) noexcept
{
    return _mm256_broadcast_ps (reinterpret_cast<const __m128*> (lanes));
}

// The lanes of b where the mask's sign bit is set, of a elsewhere: vblendvps. Written out, as GCC 12
// turns _mm256_blendv_ps on AVX without AVX2 into a test and branch per lane.
KV_WIDE_INLINE __m256 wideBlend (__m256 a, __m256 b, __m256 mask) noexcept
{
    __m256 blended;
    __asm__ ("vblendvps %3, %2, %1, %0" : "=x" (blended) : "x" (a), "x" (b), "x" (mask));
    return blended;
}

struct WideCascade
{
    __m256 z1, z2;
};

// One step; returns the lanes' outputs.
template <bool masked>
KV_WIDE_INLINE __m256 wideStep (WideCascade& s, __m256 x, const WideCoefficients& c, const WideCascadeOutputs& outputs, __m256 valid) noexcept
{
    const auto hp = _mm256_mul_ps (_mm256_sub_ps (_mm256_sub_ps (x, _mm256_mul_ps (c.gk, s.z1)), s.z2), c.h);
    const auto ghp = _mm256_mul_ps (c.g, hp);
    const auto bp = _mm256_add_ps (s.z1, ghp);
    auto newZ1 = _mm256_add_ps (bp, ghp);
    const auto gbp = _mm256_mul_ps (c.g, bp);
    const auto lp = _mm256_add_ps (s.z2, gbp);
    auto newZ2 = _mm256_add_ps (lp, gbp);

    // Zero unless |v| > 1e-15 (NaN fails it too): a lane drops where 1e-15 is not less than |v| or the
    // two are unordered. The test takes a branch, which is hardly ever taken while a signal runs, so
    // that the next step need not wait for it.
    const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto drop1 = _mm256_cmp_ps (_mm256_set1_ps (tiny), _mm256_and_ps (newZ1, absMask), _CMP_NLT_US);
    const auto drop2 = _mm256_cmp_ps (_mm256_set1_ps (tiny), _mm256_and_ps (newZ2, absMask), _CMP_NLT_US);
    const auto drops = _mm256_or_ps (drop1, drop2);
    if (__builtin_expect (! _mm256_testz_ps (drops, drops), 0))
    {
        newZ1 = _mm256_andnot_ps (drop1, newZ1);
        newZ2 = _mm256_andnot_ps (drop2, newZ2);
    }

    // Each lane is a shelf, the low-pass or the high-pass: two blends pick its output.
    const auto shelf = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (c.m0, x), _mm256_mul_ps (c.m1, bp)), _mm256_mul_ps (c.m2, lp));
    const auto y = wideBlend (wideBlend (hp, lp, outputs.lowPass), shelf, outputs.shelf);

    if constexpr (masked)
    {
        s.z1 = _mm256_or_ps (_mm256_and_ps (valid, newZ1), _mm256_andnot_ps (valid, s.z1));
        s.z2 = _mm256_or_ps (_mm256_and_ps (valid, newZ2), _mm256_andnot_ps (valid, s.z2));
    }
    else
    {
        s.z1 = newZ1;
        s.z2 = newZ2;
    }
    return y;
}

// Each half's outputs moved on one lane, the new samples of the two channels in lanes 0 and 4.
KV_WIDE_INLINE __m256 wideNext (__m256 y, float left, float right) noexcept
{
    const auto moved = _mm256_permute_ps (y, _MM_SHUFFLE (2, 1, 0, 3));
    const auto fresh = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set_ss (left)), _mm_set_ss (right), 1);
    return _mm256_blend_ps (moved, fresh, 0x11);
}

KV_WIDE_INLINE void wideLast (__m256 y, float& left, float& right) noexcept
{
    const auto lo = _mm256_castps256_ps128 (y);
    const auto hi = _mm256_extractf128_ps (y, 1);
    left = _mm_cvtss_f32 (_mm_shuffle_ps (lo, lo, 0xff));
    right = _mm_cvtss_f32 (_mm_shuffle_ps (hi, hi, 0xff));
}

// Lanes of either half before their first sample or past their last one keep their state; lane k
// works on sample t - lag k.
KV_WIDE_INLINE __m256 wideValid (int t, int numSamples, int lag) noexcept
{
    const auto laneOffset = _mm_setr_epi32 (0, lag, 2 * lag, 3 * lag);
    const auto tv = _mm_set1_epi32 (t);
    const auto valid = _mm_castsi128_ps (_mm_andnot_si128 (_mm_cmpgt_epi32 (laneOffset, tv),
                                                           _mm_cmpgt_epi32 (laneOffset, _mm_sub_epi32 (tv, _mm_set1_epi32 (numSamples)))));
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (valid), valid, 1);
}

// A following high shelf on the cascade's outputs of one step (lane 3 of each half): the arithmetic of
// zod::dsp::SVF::processStereo, lanes 0 and 1 the two channels, lanes 2 and 3 the same again.
KV_WIDE_INLINE void shelfStep (__m256 y, __m128& z1, __m128& z2, const float* g, const float* gk, const float* h,
                               const float* m0, const float* m1, const float* m2, float& left, float& right) noexcept
{
    const auto ends = _mm_unpackhi_ps (_mm256_castps256_ps128 (y), _mm256_extractf128_ps (y, 1));
    const auto x = _mm_movehl_ps (ends, ends);
    const auto cg = _mm_load_ps (g);
    const auto hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (_mm_load_ps (gk), z1)), z2), _mm_load_ps (h));
    const auto ghp = _mm_mul_ps (cg, hp);
    const auto bp = _mm_add_ps (z1, ghp);
    auto newZ1 = _mm_add_ps (bp, ghp);
    const auto gbp = _mm_mul_ps (cg, bp);
    const auto lp = _mm_add_ps (z2, gbp);
    auto newZ2 = _mm_add_ps (lp, gbp);

    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto drop1 = _mm_cmp_ps (_mm_set1_ps (tiny), _mm_and_ps (newZ1, absMask), _CMP_NLT_US);
    const auto drop2 = _mm_cmp_ps (_mm_set1_ps (tiny), _mm_and_ps (newZ2, absMask), _CMP_NLT_US);
    const auto drops = _mm_or_ps (drop1, drop2);
    if (__builtin_expect (! _mm_testz_ps (drops, drops), 0))
    {
        newZ1 = _mm_andnot_ps (drop1, newZ1);
        newZ2 = _mm_andnot_ps (drop2, newZ2);
    }
    z1 = newZ1;
    z2 = newZ2;

    const auto out = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (m0), x), _mm_mul_ps (_mm_load_ps (m1), bp)),
                                 _mm_mul_ps (_mm_load_ps (m2), lp));
    _mm_store_ss (&left, out);
    _mm_store_ss (&right, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
}
// The last stage's outputs of a step, for sample `at`, through the shelf if there is one (with
// `entry`, the shelf's coefficients for that sample).
template <bool withShelf, typename ShelfTrack>
KV_WIDE_INLINE void emit (__m256 y, int at, float* left, float* right, __m128& z1, __m128& z2, const ShelfTrack* entry) noexcept
{
    if constexpr (withShelf)
    {
        const auto& c = *entry;
        shelfStep (y, z1, z2, c.g, c.gk, c.h, c.m0, c.m1, c.m2, left[at], right[at]);
    }
    else
    {
        wideLast (y, left[at], right[at]);
    }
}
} // namespace

bool FilterCascade::processThenShelf (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                                      const float* highCutHz, zod::dsp::SVF<float>& shelf, const float* shelfGainDb,
                                      const float* shelfHz, zod::dsp::Ballistics<float>::InstantAttackPair* envelopes) noexcept
{
    if (! wide || left == nullptr || right == nullptr || shelf.getType() != SVFType::highShelf || shelf.s1.size() < 2
        || shelf.s2.size() < 2 || numSamples > updateInterval * (int) shelfTrack.size())
        return false;
    if (numSamples <= 0)
        return true;

    const auto numUpdates = followBlock (numSamples, tilt, lowCutHz, highCutHz);
    for (int u = 0; u < numUpdates; ++u)
    {
        shelf.setGain (shelfGainDb[u * updateInterval]);
        shelf.setCutoffFrequency (shelfHz[u * updateInterval]);
        shelf.update();

        auto& entry = shelfTrack[(size_t) u];
        _mm_store_ps (entry.g, _mm_set1_ps (shelf.g));
        _mm_store_ps (entry.gk, _mm_set1_ps (shelf.g + shelf.k));
        _mm_store_ps (entry.h, _mm_set1_ps (shelf.h));
        _mm_store_ps (entry.m0, _mm_set1_ps (shelf.m0));
        _mm_store_ps (entry.m1, _mm_set1_ps (shelf.m1));
        _mm_store_ps (entry.m2, _mm_set1_ps (shelf.m2));
    }

    FilterCascade* self[] { this };
    if (envelopes != nullptr)
        processWide<1, true, 1> (self, &left, &right, numSamples, numUpdates, &shelf, &envelopes);
    else
        processWide<1, true, 0> (self, &left, &right, numSamples, numUpdates, &shelf, nullptr);
    return true;
}

bool FilterCascade::processAlongside (float* left, float* right, int numSamples, const float* tilt, const float* lowCutHz,
                                      const float* highCutHz, zod::dsp::Ballistics<float>::InstantAttackPair& envelopes) noexcept
{
    if (! wide || left == nullptr || right == nullptr)
        return false;
    if (numSamples <= 0)
        return true;

    const auto numUpdates = followBlock (numSamples, tilt, lowCutHz, highCutHz);
    FilterCascade* self[] { this };
    auto* pair = &envelopes;
    processWide<1, false, 1> (self, &left, &right, numSamples, numUpdates, nullptr, &pair);
    return true;
}

bool FilterCascade::processPair (FilterCascade& first, const StereoRun& a, FilterCascade& second, const StereoRun& b,
                                 int numSamples) noexcept
{
    if (! first.wide || ! second.wide || &first == &second || a.left == nullptr || a.right == nullptr || b.left == nullptr
        || b.right == nullptr)
        return false;
    // Both must hold the block's updates alike and run their stages in one order: the loop steps
    // through them together.
    if (numSamples > updateInterval * (int) juce::jmin (first.track.size(), second.track.size())
        || std::memcmp (&first.outputs, &second.outputs, sizeof (OutputLanes)) != 0)
        return false;
    if (numSamples <= 0)
        return true;

    const auto numUpdates = first.followBlock (numSamples, a.tilt, a.lowCutHz, a.highCutHz);
    second.followBlock (numSamples, b.tilt, b.lowCutHz, b.highCutHz);

    FilterCascade* both[] { &first, &second };
    float* lefts[] { a.left, b.left };
    float* rights[] { a.right, b.right };
    zod::dsp::Ballistics<float>::InstantAttackPair* envelopes[] { a.envelopes, b.envelopes };
    const auto mask = (a.envelopes != nullptr ? 1u : 0u) | (b.envelopes != nullptr ? 2u : 0u);
    switch (mask)
    {
        case 0: processWide<2, false, 0> (both, lefts, rights, numSamples, numUpdates, nullptr, envelopes); break;
        case 1: processWide<2, false, 1> (both, lefts, rights, numSamples, numUpdates, nullptr, envelopes); break;
        case 2: processWide<2, false, 2> (both, lefts, rights, numSamples, numUpdates, nullptr, envelopes); break;
        default: processWide<2, false, 3> (both, lefts, rights, numSamples, numUpdates, nullptr, envelopes); break;
    }
    return true;
}

template <int count, bool withShelf, unsigned envelopeMask>
void FilterCascade::processWide (FilterCascade* const* cascades, float* const* lefts, float* const* rights, int numSamples,
                                 int numUpdates, zod::dsp::SVF<float>* shelf,
                                 zod::dsp::Ballistics<float>::InstantAttackPair* const* envelopes) noexcept
{
    // Every loop over the cascades below unrolls, so that their states stay in registers.
    static_assert (count >= 1 && (count == 1 || ! withShelf));
    constexpr auto slots = static_cast<size_t> (count);
    constexpr auto hasEnvelopes = [] (int k) { return (envelopeMask >> k & 1u) != 0; };

    // Copied, so that their states stay in registers.
    zod::dsp::Ballistics<float>::InstantAttackPair side[slots] {};
    #pragma GCC unroll 4
    for (int k = 0; k < count; ++k)
        if (hasEnvelopes (k))
            side[k] = *envelopes[k];

    // The shelf's states, channels 0 and 1 twice over.
    __m128 shelfZ1 = _mm_setzero_ps(), shelfZ2 = _mm_setzero_ps();
    if constexpr (withShelf)
    {
        shelfZ1 = _mm_setr_ps (shelf->s1[0], shelf->s1[1], shelf->s1[0], shelf->s1[1]);
        shelfZ2 = _mm_setr_ps (shelf->s2[0], shelf->s2[1], shelf->s2[0], shelf->s2[1]);
    }

    WideCascade cascade[slots];
    CoefficientLanes lanes[slots];
    WideCoefficients c[slots];
    float* left[slots];
    float* right[slots];
    #pragma GCC unroll 4
    for (int k = 0; k < count; ++k)
    {
        auto& f = *cascades[k];
        left[k] = lefts[k];
        right[k] = rights[k];
        alignas (32) float z[8];
        for (size_t s = 0; s < 4; ++s)
        {
            z[s] = f.stages[s].z1[0];
            z[s + 4] = f.stages[s].z1[1];
        }
        cascade[k].z1 = _mm256_load_ps (z);
        for (size_t s = 0; s < 4; ++s)
        {
            z[s] = f.stages[s].z2[0];
            z[s + 4] = f.stages[s].z2[1];
        }
        cascade[k].z2 = _mm256_load_ps (z);
        lanes[k] = f.track[0];
        c[k] = { wideBroadcast (lanes[k].g), wideBroadcast (lanes[k].gk), wideBroadcast (lanes[k].h),
                 wideBroadcast (lanes[k].m0), wideBroadcast (lanes[k].m1), wideBroadcast (lanes[k].m2) };
    }
    const auto* shelfTrack = cascades[0]->shelfTrack.data();
    // The cascades share one stage order (checked by the callers): one set of output lanes serves all.
    const auto& order = cascades[0]->outputs;
    const WideCascadeOutputs wideOutputs { wideBroadcast (reinterpret_cast<const float*> (order.shelf)),
                                           wideBroadcast (reinterpret_cast<const float*> (order.lowPass)),
                                           wideBroadcast (reinterpret_cast<const float*> (order.highPass)) };

    // Lane k works on the sample two steps per stage behind lane 0 and takes its input from lane k - 1's
    // output of two steps before: a step waits for the step before only through the filters' states,
    // not through the lanes' outputs, so two steps' outputs are on their way at once. Stage k takes
    // update u when it reaches sample 16 u, at step 16 u + 2 k (an even step); the steps run in pairs.
    // Several cascades run side by side, each step of one beside the same step of the others.
    constexpr int lag = 2;
    const auto steps = numSamples + 3 * lag;
    const auto lastSample = numSamples - 1;
    const auto bulkEnd = numSamples - 1; // a pair from here on has a step past the last sample
    // The outputs of the even and the odd steps before.
    __m256 even[slots], odd[slots];
    #pragma GCC unroll 4
    for (int k = 0; k < count; ++k)
        even[k] = odd[k] = _mm256_setzero_ps();

    for (int base = 0; base < steps; base += updateInterval)
    {
        const auto u = base / updateInterval;
        const auto end = juce::jmin (steps, base + updateInterval);
        bool changes[slots];
        bool anyChanges = false;
        #pragma GCC unroll 4
        for (int k = 0; k < count; ++k)
        {
            changes[k] = u > 0 && u < numUpdates && cascades[k]->track[(size_t) u].changed;
            anyChanges = anyChanges || changes[k];
        }

        for (int t = base; t < end;)
        {
            auto stop = end;
            if (anyChanges && t < base + 4 * lag)
            {
                const auto s = (t - base) / lag;
                #pragma GCC unroll 4
                for (int k = 0; k < count; ++k)
                {
                    if (! changes[k])
                        continue;
                    lanes[k].takeStage (cascades[k]->track[(size_t) u], s);
                    c[k] = { wideBroadcast (lanes[k].g), wideBroadcast (lanes[k].gk), wideBroadcast (lanes[k].h),
                             wideBroadcast (lanes[k].m0), wideBroadcast (lanes[k].m1), wideBroadcast (lanes[k].m2) };
                }
                stop = t + lag;
            }

            // Every lane holds a sample in both steps: the bulk of the block. The pair's two samples
            // (from an even one on) take the shelf's coefficients of one update.
            for (; t < stop && t >= 3 * lag && t < bulkEnd; t += 2)
            {
                const auto* shelfEntry = withShelf ? shelfTrack + (t - 3 * lag) / updateInterval : shelfTrack;
                #pragma GCC unroll 4
                for (int k = 0; k < count; ++k)
                {
                    even[k] = wideStep<false> (cascade[k], wideNext (even[k], left[k][t], right[k][t]), c[k], wideOutputs,
                                               _mm256_setzero_ps());
                    emit<withShelf> (even[k], t - 3 * lag, left[k], right[k], shelfZ1, shelfZ2, shelfEntry);
                    if (hasEnvelopes (k))
                        side[k].step (t);
                }
                #pragma GCC unroll 4
                for (int k = 0; k < count; ++k)
                {
                    odd[k] = wideStep<false> (cascade[k], wideNext (odd[k], left[k][t + 1], right[k][t + 1]), c[k], wideOutputs,
                                              _mm256_setzero_ps());
                    emit<withShelf> (odd[k], t + 1 - 3 * lag, left[k], right[k], shelfZ1, shelfZ2, shelfEntry);
                    if (hasEnvelopes (k))
                        side[k].step (t + 1);
                }
            }

            for (; t < stop && ! (t >= 3 * lag && t < bulkEnd); t += 2)
            {
                const auto n = t < numSamples ? t : lastSample;
                const auto validEven = wideValid (t, numSamples, lag);
                #pragma GCC unroll 4
                for (int k = 0; k < count; ++k)
                {
                    even[k] = wideStep<true> (cascade[k], wideNext (even[k], left[k][n], right[k][n]), c[k], wideOutputs, validEven);
                    if (t >= 3 * lag)
                        emit<withShelf> (even[k], t - 3 * lag, left[k], right[k], shelfZ1, shelfZ2,
                                         shelfTrack + (t - 3 * lag) / updateInterval);
                    if (hasEnvelopes (k) && t < numSamples)
                        side[k].step (t);
                }
                if (t + 1 >= end)
                {
                    t = end;
                    break;
                }
                const auto m = t + 1 < numSamples ? t + 1 : lastSample;
                const auto validOdd = wideValid (t + 1, numSamples, lag);
                #pragma GCC unroll 4
                for (int k = 0; k < count; ++k)
                {
                    odd[k] = wideStep<true> (cascade[k], wideNext (odd[k], left[k][m], right[k][m]), c[k], wideOutputs, validOdd);
                    if (t + 1 >= 3 * lag)
                        emit<withShelf> (odd[k], t + 1 - 3 * lag, left[k], right[k], shelfZ1, shelfZ2,
                                         shelfTrack + (t + 1 - 3 * lag) / updateInterval);
                    if (hasEnvelopes (k) && t + 1 < numSamples)
                        side[k].step (t + 1);
                }
            }
        }
    }

    #pragma GCC unroll 4
    for (int k = 0; k < count; ++k)
    {
        auto& f = *cascades[k];
        alignas (32) float z[8];
        _mm256_store_ps (z, cascade[k].z1);
        for (size_t s = 0; s < 4; ++s)
        {
            f.stages[s].z1[0] = z[s];
            f.stages[s].z1[1] = z[s + 4];
        }
        _mm256_store_ps (z, cascade[k].z2);
        for (size_t s = 0; s < 4; ++s)
        {
            f.stages[s].z2[0] = z[s];
            f.stages[s].z2[1] = z[s + 4];
        }
        if (hasEnvelopes (k))
            *envelopes[k] = side[k];
    }

    if constexpr (withShelf)
    {
        alignas (16) float a[4], b[4];
        _mm_store_ps (a, shelfZ1);
        _mm_store_ps (b, shelfZ2);
        shelf->s1[0] = a[0];
        shelf->s1[1] = a[1];
        shelf->s2[0] = b[0];
        shelf->s2[1] = b[1];
    }
    else
    {
        juce::ignoreUnused (shelf);
    }
}
#else
bool FilterCascade::processThenShelf (float*, float*, int, const float*, const float*, const float*, zod::dsp::SVF<float>&,
                                      const float*, const float*, zod::dsp::Ballistics<float>::InstantAttackPair*) noexcept
{
    return false;
}

bool FilterCascade::processAlongside (float*, float*, int, const float*, const float*, const float*,
                                      zod::dsp::Ballistics<float>::InstantAttackPair&) noexcept
{
    return false;
}

bool FilterCascade::processPair (FilterCascade&, const StereoRun&, FilterCascade&, const StereoRun&, int) noexcept
{
    return false;
}
#endif
