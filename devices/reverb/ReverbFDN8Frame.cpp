#include "devices/reverb/ReverbFDN8.h"
#include "devices/reverb/ReverbFDN8Wide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// One frame of the network: the two-lane reference (run) and, beside it, the AVX kernel that runs
// two pairs per register with the same operations in the same order (runWide), and the loop that
// chooses between them.

namespace Tarsk
{
namespace
{
    using RivedAre::ReverbAlgo::Pair;

    // In-place Sylvester-Hadamard transform scaled to be orthogonal, on both lanes at once.
    void hadamard8 (Pair* x) noexcept
    {
        for (int span = 1; span < 8; span <<= 1)
            for (int i = 0; i < 8; i += span << 1)
                for (int j = i; j < i + span; ++j)
                {
                    const auto a = x[j], b = x[j + span];
                    x[j] = a + b;
                    x[j + span] = a - b;
                }
        const auto scale = Pair::both (0.35355339059327373);
        for (int k = 0; k < 8; ++k)
            x[k] = x[k] * scale;
    }

    float flushTiny (float x) noexcept { return std::abs (x) < 1.0e-30f ? 0.0f : x; }

    // Both lanes rounded to float and flushed, as flushTiny ((float) x) gives them.
    void storeFlushed (Pair v, float& left, float& right) noexcept
    {
#if KV_REVERB_SSE2
        auto f = v.narrowed();
        const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), f);
        f = _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-30f)), f);
        left = _mm_cvtss_f32 (f);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
#else
        left = flushTiny ((float) v.left());
        right = flushTiny ((float) v.right());
#endif
    }

    // The nearer of two whole samples for a fraction below or from one half.
    Pair nearest (Pair newer, Pair older, const double* fraction) noexcept
    {
        return Pair::of (fraction[0] < 0.5 ? newer.left() : older.left(), fraction[1] < 0.5 ? newer.right() : older.right());
    }
} // namespace

void ReverbFDN8::process (float* left, float* right, int n) noexcept
{
    if (detuneDepthChanged)
        extendDetuneMirror();
    int i = 0;
#if KV_FDN_WIDE
    while (i < n && wideKernel && fitsSteadyState())
    {
        if (ringsFresh)
            i += hold ? runWide<true, true> (left + i, right + i, n - i) : runWide<false, true> (left + i, right + i, n - i);
        else
            i += hold ? runWide<true, false> (left + i, right + i, n - i) : runWide<false, false> (left + i, right + i, n - i);
    }
#endif
    // In the second after a reset every read checks what has been written since; that variant
    // stays out of line so the steady-state loop below keeps its registers.
    if (ringsFresh)
    {
        for (; i < n; ++i)
        {
            double l, r;
            callLeft = n - i;
            if (hold)
                runFrame<true> (flushTiny (left[i]), flushTiny (right[i]), l, r);
            else
                runFrame<false> (flushTiny (left[i]), flushTiny (right[i]), l, r);
            left[i] = (float) l;
            right[i] = (float) r;
        }
        return;
    }
    auto steady = fitsSteadyState();
    for (; i < n; ++i)
    {
        const auto updating = updateFlag || glideStep < glideSteps;
        callLeft = n - i;
        double l, r;
        const auto inL = flushTiny (left[i]), inR = flushTiny (right[i]);
        if (steady)
        {
            if (hold)
                run<true, false, true> (inL, inR, l, r);
            else
                run<false, false, true> (inL, inR, l, r);
        }
        else if (hold)
            run<true, false> (inL, inR, l, r);
        else
            run<false, false> (inL, inR, l, r);
        left[i] = (float) l;
        right[i] = (float) r;
        if (updating)
            steady = fitsSteadyState();
    }
}

void ReverbFDN8::processSample (double& left, double& right)
{
    const auto inL = flushTiny ((float) left), inR = flushTiny ((float) right);
    if (detuneDepthChanged)
        extendDetuneMirror();
    callLeft = 1;
    if (ringsFresh)
    {
        if (hold)
            runFrame<true> (inL, inR, left, right);
        else
            runFrame<false> (inL, inR, left, right);
    }
    else if (hold)
        run<true, false> (inL, inR, left, right);
    else
        run<false, false> (inL, inR, left, right);
}

void ReverbFDN8::processSample (float& left, float& right) noexcept { process (&left, &right, 1); }

template <bool held>
#if defined(__GNUC__)
__attribute__ ((noinline))
#endif
void ReverbFDN8::runFrame (float inL, float inR, double& outL, double& outR) noexcept
{
    run<held, true> (inL, inR, outL, outR);
}

template <bool held, bool fresh, bool steady>
#if defined(__GNUC__)
__attribute__ ((always_inline)) inline
#endif
void ReverbFDN8::run (float inL, float inR, double& outL, double& outR) noexcept
{
    using namespace RivedAre::ReverbAlgo;

    // Detune LFOs (a held network stops their sweep) and the delays they set.
    alignas (16) float sine[numPairs];
    quadSine (sine, detunePhase, detuneOffset, detuneIncrement, held);
    quadSine (sine + 4, detunePhase + 4, detuneOffset + 4, detuneIncrement + 4, held);
    const auto maxDetune = (float) std::max (0, detuneLength / 2 - 1);
    alignas (16) int detuneWhole[numPairs];
    alignas (16) float detuneFraction[numPairs];
    quadSweptDelay (sine, detuneDepthF, detuneSamplesPerMs, maxDetune, detuneWhole, detuneFraction);
    quadSweptDelay (sine + 4, detuneDepthF + 4, detuneSamplesPerMs, maxDetune, detuneWhole + 4, detuneFraction + 4);

    const bool linesReady = steady || lineLength > 0;
    const bool detuneReady = steady || detuneLength > 0;
    const auto input = Pair::ofFloats (inL, inR);
    const auto detuneSpan = 2 * (size_t) detuneLength;
    const auto* lines = lineRing.data() + lineWrite;

    Pair mixed[numPairs];
    auto sum = Pair::both (0.0);
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 8
#endif
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        // Line read: linear interpolation between two whole samples, or the nearer one while held.
        Pair frame = input;
        if (linesReady)
        {
            const auto* left = lines + lineReadAt[k][0];
            const auto* right = lines + lineReadAt[k][1];
            Pair older, newer;
            Pair::adjacentRuns (left, right, older, newer);
            if (fresh)
            {
                const auto filled = lineFilled;
                const auto* whole = lineWhole[k];
                older = Pair::of (whole[0] >= filled ? 0.0 : older.left(), whole[1] >= filled ? 0.0 : older.right());
                newer = Pair::of (whole[0] > filled ? 0.0 : newer.left(), whole[1] > filled ? 0.0 : newer.right());
            }
            if (! steady && lineUnderOneSample[k])
                newer = Pair::of (lineWhole[k][0] == 0 ? (double) inL : newer.left(), lineWhole[k][1] == 0 ? (double) inR : newer.right());
            if (held)
                frame = nearest (newer, older, lineFraction[k]);
            else
                frame = (older * Pair::load (lineFraction[k]) + newer * Pair::load (lineOneMinusFraction[k])).throughFloat();
        }

        // Detune: both sides through one swept delay. The frame goes into the ring's second copy
        // first, so a delay under one sample blends it with the previous frame.
        auto detuned = frame;
        if (detuneReady)
        {
            auto* ring = detuneRing.data() + k * detuneSpan + detuneWrite;
            float x[2];
            frame.storeFloats (x);
            ring[detuneLength] = x[0];
            ring[detuneLength + 1] = x[1];
            Pair older, newer;
            Pair::frames (ring + detuneLength - 2 * detuneWhole[k] - 2, older, newer);
            if (fresh)
            {
                if (detuneWhole[k] >= detuneFilled)
                    older = Pair::both (0.0);
                if (detuneWhole[k] > detuneFilled)
                    newer = Pair::both (0.0);
            }
            const auto fraction = (double) detuneFraction[k];
            if (held)
                detuned = fraction < 0.5 ? newer : older;
            else
                detuned = (Pair::both (fraction) * older + Pair::both (1.0 - fraction) * newer).throughFloat();
            if (detuneWrite >= detuneMirrorFrom)
            {
                ring[0] = x[0];
                ring[1] = x[1];
            }
        }

        // Damping: low-pass, then high-pass; a held loop bypasses it but the filters keep running.
        // The high-pass's input of the frame before is the low-pass's output then.
        const auto hBefore = Pair::load (high.y1[k]);
        auto h = (Pair::load (high.b0[k]) * detuned + Pair::load (high.b1[k]) * Pair::load (high.x1[k]))
                 - Pair::load (high.a1[k]) * hBefore;
        h = h.flushedBelow (1.0e-30);
        detuned.store (high.x1[k]);
        h.store (high.y1[k]);
        auto l = (Pair::load (low.b0[k]) * h + Pair::load (low.b1[k]) * hBefore) - Pair::load (low.a1[k]) * Pair::load (low.y1[k]);
        l = l.flushedBelow (1.0e-30);
        l.store (low.y1[k]);

        const auto out = held ? detuned : l;
        sum = sum + out;
        // Even pairs feed left lines from the left side, odd pairs cross over.
        mixed[k] = (k & 1) == 0 ? out : out.swapped();
    }

    hadamard8 (mixed);

    stepUpdates();

    if (linesReady)
    {
        const auto span = lineSpan();
        for (size_t k = 0; k < (size_t) numPairs; ++k)
        {
            float* left = lineRing.data() + 2 * k * span + lineWrite;
            float* right = left + span;
            storeFlushed (mixed[k] * Pair::load (gains[k]) + input, left[0], right[0]);
            if (lineWrite == 0)
            {
                left[lineLength] = left[0];
                right[lineLength] = right[0];
            }
        }
        advanceLineWrite();
    }
    if (detuneReady && (detuneWrite += 2) >= detuneLength)
        detuneWrite -= detuneLength;

    if (fresh)
    {
        lineFilled = std::min (lineFilled + 1, lineLength);
        detuneFilled = std::min (detuneFilled + 1, detuneLength / 2);
        ringsFresh = lineFilled < lineLength || detuneFilled < detuneLength / 2;
    }

    outL = 0.35 * sum.left();
    outR = 0.35 * sum.right();
}

#if KV_FDN_WIDE
namespace
{
    // |x| < 1e-30 becomes +0 on four lanes, as Pair::flushedBelow does on two.
    __attribute__ ((target ("avx"))) inline __m256d wideFlushed (__m256d v) noexcept
    {
        const auto magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
        return _mm256_andnot_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (1.0e-30), _CMP_LT_OQ), v);
    }

    // wrapPhase on eight lanes, as quadSine's wrap does on four: lanes one subtraction and one
    // addition of 2 pi cannot bring into range take wrapPhase (source + addend) instead.
    __attribute__ ((target ("avx"))) inline __m256 wideWrap (__m256 x, const float* source, const float* addend) noexcept
    {
        using namespace RivedAre::ReverbAlgo;
        const auto vPi = _mm256_set1_ps (pi);
        const auto vMinusPi = _mm256_set1_ps (-pi);
        const auto vTwoPi = _mm256_set1_ps (twoPi);
        x = _mm256_sub_ps (x, _mm256_and_ps (_mm256_cmp_ps (x, vPi, _CMP_GE_OQ), vTwoPi));
        const auto inRange = _mm256_and_ps (_mm256_cmp_ps (x, vMinusPi, _CMP_GE_OQ), _mm256_cmp_ps (x, vPi, _CMP_LT_OQ));
        if (_mm256_movemask_ps (inRange) == 0xff)
            return x;
        const auto oneLow = _mm256_and_ps (_mm256_cmp_ps (x, _mm256_set1_ps (-twoPi), _CMP_GT_OQ),
                                           _mm256_cmp_ps (x, vMinusPi, _CMP_LT_OQ));
        x = _mm256_add_ps (x, _mm256_and_ps (oneLow, vTwoPi));
        const auto fixedMask = _mm256_movemask_ps (_mm256_or_ps (inRange, oneLow));
        if (fixedMask == 0xff)
            return x;
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, x);
        for (int i = 0; i < 8; ++i)
            if ((fixedMask & (1 << i)) == 0)
                lanes[i] = wrapPhase (source[i] + addend[i]);
        return _mm256_load_ps (lanes);
    }

    __attribute__ ((target ("avx"))) inline void butterfly (__m256d& a, __m256d& b) noexcept
    {
        const auto sum = _mm256_add_pd (a, b);
        b = _mm256_sub_pd (a, b);
        a = sum;
    }

    // quadSine and quadSweptDelay on all eight pairs at once; readAt gets each pair's read offset in its
    // ring's second copy, length - 2 x whole - 2 (whole numbers below 2^24, so the float sum is exact).
    __attribute__ ((target ("avx"))) inline void wideSweptDelays (float* phase, const float* offset, const float* increment,
                                                                  bool frozen, const float* depth, float samplesPerMs,
                                                                  float maxDelay, int length, int* whole, float* fraction,
                                                                  int* readAt) noexcept
    {
        const auto p = _mm256_loadu_ps (phase);
        const auto x = wideWrap (_mm256_add_ps (p, _mm256_loadu_ps (offset)), phase, offset);
        const auto signBit = _mm256_set1_ps (-0.0f);
        const auto ax = _mm256_andnot_ps (signBit, x);
        const auto inner = _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (1.312236f), ax),
                                          _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (0.417698f), x), x));
        auto sine = _mm256_mul_ps (_mm256_set1_ps (0.96525097f), inner);
        sine = _mm256_xor_ps (sine, _mm256_and_ps (_mm256_cmp_ps (x, _mm256_setzero_ps(), _CMP_LT_OQ), signBit));
        if (! frozen)
            _mm256_storeu_ps (phase, wideWrap (_mm256_add_ps (p, _mm256_loadu_ps (increment)), phase, increment));

        auto d = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_add_ps (sine, _mm256_set1_ps (1.0f)), _mm256_set1_ps (0.5f)),
                                               _mm256_loadu_ps (depth)),
                                _mm256_set1_ps (samplesPerMs));
        d = _mm256_and_ps (d, _mm256_cmp_ps (d, _mm256_setzero_ps(), _CMP_GT_OQ));
        d = _mm256_min_ps (d, _mm256_set1_ps (maxDelay));
        const auto w = _mm256_cvttps_epi32 (d);
        const auto wf = _mm256_cvtepi32_ps (w);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (whole), w);
        _mm256_storeu_ps (fraction, _mm256_sub_ps (d, wf));
        const auto at = _mm256_sub_ps (_mm256_set1_ps ((float) (length - 2)), _mm256_add_ps (wf, wf));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (readAt), _mm256_cvttps_epi32 (at));
    }

    // The steps of one frame for pairs k and k + 1, as lanes (left k, right k, left k + 1, right k + 1),
    // always inlined into runWide's loop.
#define KV_FDN_STEP __attribute__ ((target ("avx"), always_inline)) inline
    using RivedAre::ReverbAlgo::loadTwoFloats;

    // The line reads, (older, newer) of each side, blended by the fractional delays, or the nearer one
    // while held. `fresh`: reads of whole samples at or beyond what has been written since the reset give 0.
    template <bool held, bool fresh>
    KV_FDN_STEP __m128 readLinePairs (const float* lines, const std::ptrdiff_t* readK, const std::ptrdiff_t* readK1,
                                      const int* whole, int filled, const double* fraction, const double* oneMinusFraction) noexcept
    {
        const auto a = _mm_loadh_pi (loadTwoFloats (lines + readK[0]), reinterpret_cast<const __m64*> (lines + readK[1]));
        const auto b = _mm_loadh_pi (loadTwoFloats (lines + readK1[0]), reinterpret_cast<const __m64*> (lines + readK1[1]));
        auto olderF = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        auto newerF = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        if (fresh)
        {
            const auto wholes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (whole));
            const auto written = _mm_set1_epi32 (filled);
            olderF = _mm_and_ps (olderF, _mm_castsi128_ps (_mm_cmpgt_epi32 (written, wholes)));
            newerF = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (wholes, written)), newerF);
        }
        const auto older = _mm256_cvtps_pd (olderF);
        const auto newer = _mm256_cvtps_pd (newerF);
        const auto lineFrac = _mm256_loadu_pd (fraction);
        if (held)
            return _mm256_cvtpd_ps (_mm256_blendv_pd (older, newer, _mm256_cmp_pd (lineFrac, _mm256_set1_pd (0.5), _CMP_LT_OQ)));
        return _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (older, lineFrac), _mm256_mul_pd (newer, _mm256_loadu_pd (oneMinusFraction))));
    }

    // The detune of both pairs: each frame goes into its ring's second copy before the read (and into
    // the first where `mirror` says a read may reach it there).
    template <bool held, bool fresh>
    KV_FDN_STEP __m256d detunePairs (float* ringK, float* ringK1, std::ptrdiff_t length, __m128 frameF, const int* whole,
                                     const int* readAt, const float* fractions, int filled, bool mirror) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (ringK + length), frameF);
        _mm_storeh_pi (reinterpret_cast<__m64*> (ringK1 + length), frameF);
        const auto fa = _mm_loadu_ps (ringK + readAt[0]);
        const auto fb = _mm_loadu_ps (ringK1 + readAt[1]);
        auto olderF = _mm_movelh_ps (fa, fb);
        auto newerF = _mm_movehl_ps (fb, fa);
        if (fresh)
        {
            const auto pairWhole = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (whole));
            const auto wholes = _mm_unpacklo_epi32 (pairWhole, pairWhole);
            const auto written = _mm_set1_epi32 (filled);
            olderF = _mm_and_ps (olderF, _mm_castsi128_ps (_mm_cmpgt_epi32 (written, wholes)));
            newerF = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (wholes, written)), newerF);
        }
        const auto older = _mm256_cvtps_pd (olderF);
        const auto newer = _mm256_cvtps_pd (newerF);
        const auto fr = loadTwoFloats (fractions);
        const auto fraction = _mm256_cvtps_pd (_mm_unpacklo_ps (fr, fr));
        __m256d detuned;
        if (held)
            detuned = _mm256_blendv_pd (older, newer, _mm256_cmp_pd (fraction, _mm256_set1_pd (0.5), _CMP_LT_OQ));
        else
            detuned = _mm256_cvtps_pd (_mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (fraction, older),
                                                                       _mm256_mul_pd (_mm256_sub_pd (_mm256_set1_pd (1.0), fraction), newer))));
        if (mirror)
        {
            _mm_storel_pi (reinterpret_cast<__m64*> (ringK), frameF);
            _mm_storeh_pi (reinterpret_cast<__m64*> (ringK1), frameF);
        }
        return detuned;
    }

    // The damping of both pairs: low-pass, then high-pass, each state flushed below 1e-30. The
    // high-pass's input of the frame before is the low-pass's output then.
    template <typename Lanes>
    KV_FDN_STEP __m256d dampPairs (Lanes& high, Lanes& low, size_t k, __m256d detuned) noexcept
    {
        const auto hBefore = _mm256_loadu_pd (high.y1[k]);
        auto h = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (high.b0[k]), detuned),
                                               _mm256_mul_pd (_mm256_loadu_pd (high.b1[k]), _mm256_loadu_pd (high.x1[k]))),
                                _mm256_mul_pd (_mm256_loadu_pd (high.a1[k]), hBefore));
        h = wideFlushed (h);
        _mm256_storeu_pd (high.x1[k], detuned);
        _mm256_storeu_pd (high.y1[k], h);
        auto l = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (low.b0[k]), h), _mm256_mul_pd (_mm256_loadu_pd (low.b1[k]), hBefore)),
                                _mm256_mul_pd (_mm256_loadu_pd (low.a1[k]), _mm256_loadu_pd (low.y1[k])));
        l = wideFlushed (l);
        _mm256_storeu_pd (low.y1[k], l);
        return l;
    }

    // The unscaled 8 x 8 Hadamard transform of all pairs, two per register: the span-1 butterflies
    // pair the two halves of one register.
    KV_FDN_STEP void hadamardPairs (__m256d (&mixed)[4]) noexcept
    {
        for (auto& m : mixed)
        {
            const auto swappedHalves = _mm256_permute2f128_pd (m, m, 1);
            m = _mm256_blend_pd (_mm256_add_pd (m, swappedHalves), _mm256_sub_pd (swappedHalves, m), 0b1100);
        }
        butterfly (mixed[0], mixed[1]);
        butterfly (mixed[2], mixed[3]);
        butterfly (mixed[0], mixed[2]);
        butterfly (mixed[1], mixed[3]);
    }

    // What goes back into the lines: the mix scaled, times the feedback gains, plus the input, rounded
    // to float and flushed below 1e-30. Line j of pairs 2q and 2q + 1 lies at ring + (4 q + j) x span,
    // and where `first` says this is its slot 0, at + length too.
    template <typename Gains>
    KV_FDN_STEP void writeLinePairs (float* ring, const __m256d (&mixed)[4], const Gains& gains, __m256d input, size_t span,
                                     size_t length, bool first) noexcept
    {
        const auto scale = _mm256_set1_pd (0.35355339059327373);
        const auto stride = (std::ptrdiff_t) (span * sizeof (float));
        const auto stride3 = 3 * stride;
        __m128 f[4];
        for (size_t q = 0; q < 4; ++q)
        {
            auto v = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (mixed[q], scale), _mm256_loadu_pd (gains[2 * q])), input);
            f[q] = _mm256_cvtpd_ps (v);
            f[q] = _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), f[q]), _mm_set1_ps (1.0e-30f)), f[q]);
        }
        auto* bytes = reinterpret_cast<char*> (ring);
        for (size_t q = 0; q < 4; ++q)
            RivedAre::ReverbAlgo::storeLanesStrided (reinterpret_cast<float*> (bytes + 4 * q * stride), stride, stride3, f[q]);
        if (first)
            for (size_t q = 0; q < 4; ++q)
                RivedAre::ReverbAlgo::storeLanesStrided (reinterpret_cast<float*> (bytes + 4 * q * stride) + length, stride, stride3, f[q]);
    }
#undef KV_FDN_STEP
} // namespace

// The same operations as run<held, fresh> in the same order, on four lanes: pairs k and k + 1 as
// (left k, right k, left k + 1, right k + 1). Scattered ring reads and writes stay per line.
template <bool held, bool fresh>
__attribute__ ((target ("avx"))) int ReverbFDN8::runWide (float* left, float* right, int n) noexcept
{
    static_assert (numPairs == 8);
    const auto span = lineSpan();
    const auto detuneSpan = 2 * (size_t) detuneLength;
    const auto maxDetune = (float) std::max (0, detuneLength / 2 - 1);

    // The detune delays of a frame are taken at the start of the frame before (nothing in a frame
    // changes them), so that a frame's reads need not wait for them.
    alignas (32) int detuneWholes[2][numPairs];
    alignas (32) float detuneFractions[2][numPairs];
    alignas (32) int detuneReadAt[2][numPairs];
    if (n > 0)
        wideSweptDelays (detunePhase, detuneOffset, detuneIncrement, held, detuneDepthF, detuneSamplesPerMs, maxDetune,
                         detuneLength, detuneWholes[0], detuneFractions[0], detuneReadAt[0]);

    for (int i = 0; i < n; ++i)
    {
        const auto inL = flushTiny (left[i]), inR = flushTiny (right[i]);
        const int* const detuneWhole = detuneWholes[i & 1];
        const float* const detuneFraction = detuneFractions[i & 1];
        const int* const readAt = detuneReadAt[i & 1];
        // The phases as this frame leaves them, for a return after it.
        alignas (32) float phaseAfter[numPairs];
        const bool ahead = i + 1 < n;
        if (ahead)
        {
            std::memcpy (phaseAfter, detunePhase, sizeof (phaseAfter));
            wideSweptDelays (detunePhase, detuneOffset, detuneIncrement, held, detuneDepthF, detuneSamplesPerMs, maxDetune,
                             detuneLength, detuneWholes[(i + 1) & 1], detuneFractions[(i + 1) & 1], detuneReadAt[(i + 1) & 1]);
        }

        const auto input = _mm256_cvtps_pd (_mm_set_ps (inR, inL, inR, inL));
        const auto* lines = lineRing.data() + lineWrite;
        auto* detunes = detuneRing.data() + detuneWrite;
        const auto detuneMirror = detuneWrite >= detuneMirrorFrom;

        __m256d mixed[numPairs / 2];
        auto sum = _mm_setzero_pd();
        // Unrolled: the four pairs of pairs need no loop of their own in every frame.
        #pragma GCC unroll 4
        for (size_t q = 0; q < (size_t) numPairs / 2; ++q)
        {
            const auto k = 2 * q;
            const auto frameF = readLinePairs<held, fresh> (lines, lineReadAt[k], lineReadAt[k + 1], lineWhole[k], lineFilled,
                                                            lineFraction[k], lineOneMinusFraction[k]);
            auto* ringK = detunes + k * detuneSpan;
            const auto detuned = detunePairs<held, fresh> (ringK, ringK + detuneSpan, (std::ptrdiff_t) detuneLength, frameF,
                                                           detuneWhole + k, readAt + k, detuneFraction + k, detuneFilled, detuneMirror);
            // A held loop bypasses the damping, but its filters keep running.
            const auto damped = dampPairs (high, low, k, detuned);
            const auto out = held ? detuned : damped;
            sum = _mm_add_pd (sum, _mm256_castpd256_pd128 (out));
            sum = _mm_add_pd (sum, _mm256_extractf128_pd (out, 1));
            mixed[q] = _mm256_permute_pd (out, 0b0110); // pair k + 1 crosses over
        }
        hadamardPairs (mixed);

        // An update may bring a line under one sample: this frame ends here, the next runs elsewhere.
        bool leave = false;
        if (glideStep + 1 < glideSteps)
        {
            glideOnWide();
            leave = ! fitsSteadyState();
        }
        else if (updateFlag || glideStep < glideSteps)
        {
            callLeft = n - i;
            stepUpdates();
            leave = ! fitsSteadyState();
        }

        writeLinePairs (lineRing.data() + lineWrite, mixed, gains, input, span, (size_t) lineLength, lineWrite == 0);
        advanceLineWrite();
        if ((detuneWrite += 2) >= detuneLength)
            detuneWrite -= detuneLength;

        const auto total = _mm_mul_pd (_mm_set1_pd (0.35), sum);
        left[i] = (float) _mm_cvtsd_f64 (total);
        right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (total, total));

        if (fresh)
        {
            lineFilled = std::min (lineFilled + 1, lineLength);
            detuneFilled = std::min (detuneFilled + 1, detuneLength / 2);
            ringsFresh = lineFilled < lineLength || detuneFilled < detuneLength / 2;
            leave = leave || ! ringsFresh;
        }

        if (leave)
        {
            if (ahead)
                std::memcpy (detunePhase, phaseAfter, sizeof (phaseAfter));
            return i + 1;
        }
    }
    return n;
}
#endif

} // namespace Tarsk
