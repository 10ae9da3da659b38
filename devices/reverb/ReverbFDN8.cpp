#include "devices/reverb/ReverbFDN8.h"
#include "framework/zod_dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#if KV_REVERB_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define KV_FDN_WIDE 1
 #include <immintrin.h>
#else
 #define KV_FDN_WIDE 0
#endif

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

ReverbFDN8::ReverbFDN8()
{
    using namespace RivedAre::ReverbAlgo;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        lineDelayMs[k][0] = leftBaseMs[k];
        lineDelayMs[k][1] = rightBaseMs[k];
        detuneOffset[k] = wrapPhase ((float) k * pi / 4.0f);
    }
    setDetuneDepth (0.0);
    setDetuneSpeed (1.0);
    for (auto& f : highDamping)
        f = OnePoleFilter (OnePoleFilter::Type::lowPass, 1000.0);
    for (auto& f : lowDamping)
        f = OnePoleFilter (OnePoleFilter::Type::highPass, 1000.0);
    syncDampingLanes();
    setWideKernelAllowed (true);
}

void ReverbFDN8::setWideKernelAllowed (bool allowed) noexcept
{
#if KV_FDN_WIDE
    wideKernel = allowed && zod::dsp::processorHasAvx();
#else
    juce::ignoreUnused (allowed);
    wideKernel = false;
#endif
}

bool ReverbFDN8::fitsSteadyState() const noexcept
{
    std::uint64_t underOne;
    static_assert (sizeof (lineUnderOneSample) == sizeof (underOne));
    std::memcpy (&underOne, lineUnderOneSample, sizeof (underOne));
    return lineLength > 0 && detuneLength > 0 && underOne == 0;
}

void ReverbFDN8::setLineDelay (size_t k, size_t side, double ms) noexcept
{
    lineDelayMs[k][side] = ms;
    if (lineLength == 0)
        return;
    auto d = ms * 0.001 * lineSampleRate;
    if (! (d > 0.0))
        d = 0.0;
    d = std::min (d, (double) (lineLength - 1));
    const auto whole = (int) d;
    lineWhole[k][side] = whole;
    lineWholeDouble[k][side] = (double) whole;
    lineReadOffset[k][side] = (std::ptrdiff_t) ((2 * k + side) * 2 * (size_t) lineLength) + lineLength - whole - 1;
    lineUnderOneSample[k] = lineWhole[k][0] == 0 || lineWhole[k][1] == 0;
    lineFraction[k][side] = d - whole;
    lineOneMinusFraction[k][side] = 1.0 - lineFraction[k][side];
}

void ReverbFDN8::extendMirror() noexcept
{
    int longest = 0;
    for (const auto& pair : lineWhole)
        longest = std::max ({ longest, pair[0], pair[1] });
    const auto from = std::max (0, lineLength - 1 - longest);
    if (from >= lineMirrorFrom)
        return;

    const auto lineSpan = 2 * (size_t) lineLength;
    const auto count = (size_t) (lineMirrorFrom - from);
    for (size_t line = 0; line < 2 * (size_t) numPairs; ++line)
    {
        auto* ring = lineRing.data() + line * lineSpan;
        std::memcpy (ring + from, ring + lineLength + from, count * sizeof (float));
    }
    lineMirrorFrom = from;
}

void ReverbFDN8::extendDetuneMirror() noexcept
{
    detuneDepthChanged = false;
    if (detuneLength == 0)
        return;
    float deepest = 0.0f;
    for (const auto depth : detuneDepthF)
        deepest = std::max (deepest, depth);
    // The sweep's sine stays within -1 ... 1, so no whole delay passes depth x samples per ms; two
    // frames more cover the single-precision rounding.
    const auto maxDetune = std::max (0, detuneLength / 2 - 1);
    const auto reach = (double) deepest * (double) detuneSamplesPerMs;
    const auto longest = reach + 2.0 < (double) maxDetune ? (int) reach + 2 : maxDetune;
    const auto from = std::max (0, detuneLength - 2 * longest - 2);
    if (from >= detuneMirrorFrom)
        return;

    const auto detuneSpan = 2 * (size_t) detuneLength;
    const auto count = (size_t) (detuneMirrorFrom - from);
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        auto* ring = detuneRing.data() + k * detuneSpan;
        std::memcpy (ring + from, ring + detuneLength + from, count * sizeof (float));
    }
    detuneMirrorFrom = from;
}

void ReverbFDN8::syncDampingLanes() noexcept
{
    for (size_t k = 0; k < (size_t) numPairs; ++k)
        for (size_t side = 0; side < 2; ++side)
        {
            const auto j = k + side * (size_t) numPairs;
            high.b0[k][side] = highDamping[j].b0;
            high.b1[k][side] = highDamping[j].b1;
            high.a1[k][side] = highDamping[j].a1;
            low.b0[k][side] = lowDamping[j].b0;
            low.b1[k][side] = lowDamping[j].b1;
            low.a1[k][side] = lowDamping[j].a1;
        }
}

void ReverbFDN8::setLength (double percent)
{
    setLengthMs (percent / 100.0 * 6500.0);
    updateFlag = true;
}

void ReverbFDN8::setRoomSize (double percent)
{
    if (! std::isfinite (percent))
        return;
    setRoomScale (std::pow (25.0, percent / 100.0) * 0.2);
    setHoldGain (std::min (percent / 100.0 * 12.0, 1.0) * 0.006 + 1.016);
    updateFlag = true;
}

void ReverbFDN8::setDampHi (double hz)
{
    for (auto& f : highDamping)
        f.setCutoff (hz);
    syncDampingLanes();
}

void ReverbFDN8::setDampLo (double hz)
{
    for (auto& f : lowDamping)
        f.setCutoff (hz);
    syncDampingLanes();
}

void ReverbFDN8::setDetuneDepth (double ms)
{
    if (! std::isfinite (ms))
        return;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        detuneDepthMs[k] = ms;
        detuneDepthF[k] = (float) ms;
    }
    detuneDepthChanged = true;
}

void ReverbFDN8::setDetuneSpeed (double hz)
{
    detuneSpeed = (float) hz;
    const auto increment = RivedAre::ReverbAlgo::phaseIncrement (detuneSpeed, detuneSampleRate);
    for (auto& inc : detuneIncrement)
        inc = increment;
}

void ReverbFDN8::setLengthMs (double ms) noexcept
{
    if (! std::isnan (ms))
        lengthMs = ms;
}

void ReverbFDN8::setRoomScale (double scale) noexcept
{
    if (std::isfinite (scale) && scale >= 0.0)
        roomScale = scale;
}

void ReverbFDN8::setHoldGain (double gain) noexcept
{
    if (std::isfinite (gain))
        holdGain = gain;
}

void ReverbFDN8::setHold (bool shouldHold) noexcept
{
    if (hold != shouldHold)
        updateFlag = true;
    hold = shouldHold;
}

void ReverbFDN8::initialize (const juce::dsp::ProcessSpec& spec)
{
    roomSmoother.init (spec.sampleRate);
    // One step takes the smoother's own coefficient, so single-sample spans step exactly as it does.
    glideCoefficients[1] = roomSmoother.getCoefficient();
    for (int m = 2; m <= glideInterval; ++m)
        glideCoefficients[m] = roomSmoother.coefficientOver (m);
    glideDecayPerStep = 1.0 - roomSmoother.getCoefficient();
    glideStep = glideSteps = 0;
    roomInEffect = roomSmoother.getCurrentValue();

    lineSampleRate = spec.sampleRate;
    // A second, or what the longest line needs at the longest room the owner asked for, two samples
    // over for the rounding of the delays.
    const auto longestBaseMs = std::max (*std::max_element (leftBaseMs.begin(), leftBaseMs.end()),
                                         *std::max_element (rightBaseMs.begin(), rightBaseMs.end()));
    const auto longestLine = longestRoomScale > 0.0 ? std::ceil (longestBaseMs * longestRoomScale * 0.001 * spec.sampleRate) + 2.0
                                                    : spec.sampleRate;
    lineLength = std::max (2, (int) std::min (longestLine, spec.sampleRate));
    lineRing.assign ((size_t) (4 * numPairs) * (size_t) lineLength, 0.0f);
    lineWrite = 0;
    lineFilled = lineLength;
    lineMirrorFrom = lineLength;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
        for (size_t side = 0; side < 2; ++side)
        {
            lineReadStart[k][side] = (std::ptrdiff_t) ((2 * k + side) * 2 * (size_t) lineLength) + lineLength - 1;
            setLineDelay (k, side, lineDelayMs[k][side]);
        }
    extendMirror();

    for (auto* filters : { &highDamping, &lowDamping })
        for (auto& f : *filters)
        {
            f.setSampleRate (spec.sampleRate);
            f.reset();
        }
    syncDampingLanes();
    for (auto* lanes : { &high, &low })
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            lanes->x1[k][0] = lanes->x1[k][1] = lanes->y1[k][0] = lanes->y1[k][1] = 0.0;

    // 100 ms of left/right frames per pair.
    const auto rateF = (float) spec.sampleRate;
    detuneSamplesPerMs = rateF * 0.001f;
    auto length = (int) ((double) rateF * (100 / 1000.0) * 2);
    length -= length % 2;
    detuneLength = std::max (length, 4);
    detuneRing.assign ((size_t) (2 * numPairs) * (size_t) detuneLength, 0.0f);
    detuneWrite = 0;
    detuneMirrorFrom = detuneLength;
    detuneDepthChanged = true;
    detuneFilled = detuneLength / 2;
    ringsFresh = false;
    detuneSampleRate = spec.sampleRate;
    setDetuneSpeed (detuneSpeed);

    gainsKnown = delaysKnown = false;
}

void ReverbFDN8::processBuffer (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0)
        return;
    process (buffer.getWritePointer (0), buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1)),
             buffer.getNumSamples());
}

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
    const auto lineSpan = 2 * (size_t) lineLength;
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
            const auto* left = lines + lineReadOffset[k][0];
            const auto* right = lines + lineReadOffset[k][1];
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
        auto h = (Pair::load (high.b0[k]) * detuned + Pair::load (high.b1[k]) * Pair::load (high.x1[k]))
                 - Pair::load (high.a1[k]) * Pair::load (high.y1[k]);
        h = h.flushedBelow (1.0e-30);
        detuned.store (high.x1[k]);
        h.store (high.y1[k]);
        auto l = (Pair::load (low.b0[k]) * h + Pair::load (low.b1[k]) * Pair::load (low.x1[k]))
                 - Pair::load (low.a1[k]) * Pair::load (low.y1[k]);
        l = l.flushedBelow (1.0e-30);
        h.store (low.x1[k]);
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
        const auto mirror = lineWrite >= lineMirrorFrom;
        for (size_t k = 0; k < (size_t) numPairs; ++k)
        {
            float* left = lineRing.data() + 2 * k * lineSpan + lineWrite;
            float* right = left + lineSpan;
            storeFlushed (mixed[k] * Pair::load (gains[k]) + input, left[lineLength], right[lineLength]);
            if (mirror)
            {
                left[0] = left[lineLength];
                right[0] = right[lineLength];
            }
        }
        if (++lineWrite >= lineLength)
            lineWrite = 0;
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

    // Lane j of v into line + j x span, in the second copy of that ring, and in the first too where
    // `mirror` says a read may reach it there.
    __attribute__ ((target ("avx"))) inline void storeLanes (float* line, __m128 v, size_t span, size_t length, bool mirror) noexcept
    {
        const int bits[4] { _mm_cvtsi128_si32 (_mm_castps_si128 (v)), _mm_extract_ps (v, 1), _mm_extract_ps (v, 2),
                            _mm_extract_ps (v, 3) };
        for (size_t j = 0; j < 4; ++j)
            std::memcpy (line + j * span + length, bits + j, sizeof (float));
        if (mirror)
            for (size_t j = 0; j < 4; ++j)
                std::memcpy (line + j * span, bits + j, sizeof (float));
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

    // quadSine and quadSweptDelay on all eight pairs at once.
    __attribute__ ((target ("avx"))) inline void wideSweptDelays (float* phase, const float* offset, const float* increment,
                                                                  bool frozen, const float* depth, float samplesPerMs,
                                                                  float maxDelay, int* whole, float* fraction) noexcept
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
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (whole), w);
        _mm256_storeu_ps (fraction, _mm256_sub_ps (d, _mm256_cvtepi32_ps (w)));
    }
} // namespace

// The same operations as run<held, fresh> in the same order, on four lanes: pairs k and k + 1 as
// (left k, right k, left k + 1, right k + 1). Scattered ring reads and writes stay per line.
template <bool held, bool fresh>
__attribute__ ((target ("avx"))) int ReverbFDN8::runWide (float* left, float* right, int n) noexcept
{
    using namespace RivedAre::ReverbAlgo;

    const auto lineSpan = 2 * (size_t) lineLength;
    const auto detuneLen = (std::ptrdiff_t) detuneLength;
    const auto detuneSpan = 2 * (size_t) detuneLength;
    const auto maxDetune = (float) std::max (0, detuneLength / 2 - 1);
    const auto flushLimitF = _mm_set1_ps (1.0e-30f);
    const auto signMaskF = _mm_set1_ps (-0.0f);
    const auto half = _mm256_set1_pd (0.5);
    const auto one = _mm256_set1_pd (1.0);

    const auto lineLen = (size_t) lineLength;

    // The detune delays of a frame are taken at the start of the frame before (nothing in a frame
    // changes them), so that a frame's reads need not wait for them.
    alignas (32) int detuneWholes[2][numPairs];
    alignas (32) float detuneFractions[2][numPairs];
    if (n > 0)
        wideSweptDelays (detunePhase, detuneOffset, detuneIncrement, held, detuneDepthF, detuneSamplesPerMs, maxDetune,
                         detuneWholes[0], detuneFractions[0]);

    for (int i = 0; i < n; ++i)
    {
        const auto inL = flushTiny (left[i]), inR = flushTiny (right[i]);
        const int* const detuneWhole = detuneWholes[i & 1];
        const float* const detuneFraction = detuneFractions[i & 1];
        // The phases as this frame leaves them, for a return after it.
        alignas (32) float phaseAfter[numPairs];
        const bool ahead = i + 1 < n;
        if (ahead)
        {
            std::memcpy (phaseAfter, detunePhase, sizeof (phaseAfter));
            wideSweptDelays (detunePhase, detuneOffset, detuneIncrement, held, detuneDepthF, detuneSamplesPerMs, maxDetune,
                             detuneWholes[(i + 1) & 1], detuneFractions[(i + 1) & 1]);
        }

        const auto input = _mm256_cvtps_pd (_mm_set_ps (inR, inL, inR, inL));
        const auto* lines = lineRing.data() + lineWrite;
        auto* detunes = detuneRing.data() + detuneWrite;
        const auto detuneMirror = detuneWrite >= detuneMirrorFrom;

        __m256d mixed[numPairs / 2];
        auto sum = _mm_setzero_pd();
        for (size_t q = 0; q < (size_t) numPairs / 2; ++q)
        {
            const auto k = 2 * q;

            // Line reads: (older, newer) of left k and right k, then of left k + 1 and right k + 1.
            const auto* readK = lineReadOffset[k];
            const auto* readK1 = lineReadOffset[k + 1];
            const auto a = _mm_loadh_pi (loadTwoFloats (lines + readK[0]),
                                         reinterpret_cast<const __m64*> (lines + readK[1]));
            const auto b = _mm_loadh_pi (loadTwoFloats (lines + readK1[0]),
                                         reinterpret_cast<const __m64*> (lines + readK1[1]));
            auto olderF = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            auto newerF = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
            if (fresh)
            {
                // Reads of whole samples at or beyond what has been written since the reset give 0.
                const auto whole = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lineWhole[k]));
                const auto filled = _mm_set1_epi32 (lineFilled);
                olderF = _mm_and_ps (olderF, _mm_castsi128_ps (_mm_cmpgt_epi32 (filled, whole)));
                newerF = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (whole, filled)), newerF);
            }
            const auto older = _mm256_cvtps_pd (olderF);
            const auto newer = _mm256_cvtps_pd (newerF);
            const auto lineFrac = _mm256_loadu_pd (lineFraction[k]);
            __m128 frameF;
            if (held)
                frameF = _mm256_cvtpd_ps (_mm256_blendv_pd (older, newer, _mm256_cmp_pd (lineFrac, half, _CMP_LT_OQ)));
            else
                frameF = _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (older, lineFrac),
                                                         _mm256_mul_pd (newer, _mm256_loadu_pd (lineOneMinusFraction[k]))));

            // Detune, with each frame written to its ring's second copy before the read.
            auto* ringK = detunes + k * detuneSpan;
            auto* ringK1 = ringK + detuneSpan;
            _mm_storel_pi (reinterpret_cast<__m64*> (ringK + detuneLen), frameF);
            _mm_storeh_pi (reinterpret_cast<__m64*> (ringK1 + detuneLen), frameF);
            const auto fa = _mm_loadu_ps (ringK + detuneLen - 2 * detuneWhole[k] - 2);
            const auto fb = _mm_loadu_ps (ringK1 + detuneLen - 2 * detuneWhole[k + 1] - 2);
            auto dOlderF = _mm_movelh_ps (fa, fb);
            auto dNewerF = _mm_movehl_ps (fb, fa);
            if (fresh)
            {
                const auto pairWhole = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (detuneWhole + k));
                const auto whole = _mm_unpacklo_epi32 (pairWhole, pairWhole);
                const auto filled = _mm_set1_epi32 (detuneFilled);
                dOlderF = _mm_and_ps (dOlderF, _mm_castsi128_ps (_mm_cmpgt_epi32 (filled, whole)));
                dNewerF = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (whole, filled)), dNewerF);
            }
            const auto dOlder = _mm256_cvtps_pd (dOlderF);
            const auto dNewer = _mm256_cvtps_pd (dNewerF);
            const auto fr = loadTwoFloats (detuneFraction + k);
            const auto fraction = _mm256_cvtps_pd (_mm_unpacklo_ps (fr, fr));
            __m256d detuned;
            if (held)
                detuned = _mm256_blendv_pd (dOlder, dNewer, _mm256_cmp_pd (fraction, half, _CMP_LT_OQ));
            else
                detuned = _mm256_cvtps_pd (_mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (fraction, dOlder),
                                                                           _mm256_mul_pd (_mm256_sub_pd (one, fraction), dNewer))));
            if (detuneMirror)
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (ringK), frameF);
                _mm_storeh_pi (reinterpret_cast<__m64*> (ringK1), frameF);
            }

            // Damping.
            auto h = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (high.b0[k]), detuned),
                                                   _mm256_mul_pd (_mm256_loadu_pd (high.b1[k]), _mm256_loadu_pd (high.x1[k]))),
                                    _mm256_mul_pd (_mm256_loadu_pd (high.a1[k]), _mm256_loadu_pd (high.y1[k])));
            h = wideFlushed (h);
            _mm256_storeu_pd (high.x1[k], detuned);
            _mm256_storeu_pd (high.y1[k], h);
            auto l = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (low.b0[k]), h),
                                                   _mm256_mul_pd (_mm256_loadu_pd (low.b1[k]), _mm256_loadu_pd (low.x1[k]))),
                                    _mm256_mul_pd (_mm256_loadu_pd (low.a1[k]), _mm256_loadu_pd (low.y1[k])));
            l = wideFlushed (l);
            _mm256_storeu_pd (low.x1[k], h);
            _mm256_storeu_pd (low.y1[k], l);

            const auto out = held ? detuned : l;
            sum = _mm_add_pd (sum, _mm256_castpd256_pd128 (out));
            sum = _mm_add_pd (sum, _mm256_extractf128_pd (out, 1));
            mixed[q] = _mm256_permute_pd (out, 0b0110); // pair k + 1 crosses over
        }

        // Hadamard: the span-1 butterflies pair the two halves of one register.
        for (auto& m : mixed)
        {
            const auto swappedHalves = _mm256_permute2f128_pd (m, m, 1);
            m = _mm256_blend_pd (_mm256_add_pd (m, swappedHalves), _mm256_sub_pd (swappedHalves, m), 0b1100);
        }
        butterfly (mixed[0], mixed[1]);
        butterfly (mixed[2], mixed[3]);
        butterfly (mixed[0], mixed[2]);
        butterfly (mixed[1], mixed[3]);
        const auto scale = _mm256_set1_pd (0.35355339059327373);

        // An update may bring a line under one sample: this frame ends here, the next runs elsewhere.
        bool leave = false;
        if (updateFlag || glideStep < glideSteps)
        {
            callLeft = n - i;
            stepUpdates();
            leave = ! fitsSteadyState();
        }

        auto* ring = lineRing.data() + lineWrite;
        const auto mirror = lineWrite >= lineMirrorFrom;
        for (size_t q = 0; q < (size_t) numPairs / 2; ++q)
        {
            auto v = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (mixed[q], scale), _mm256_loadu_pd (gains[2 * q])), input);
            auto f = _mm256_cvtpd_ps (v);
            f = _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (signMaskF, f), flushLimitF), f);
            storeLanes (ring + 4 * q * lineSpan, f, lineSpan, lineLen, mirror);
        }
        if (++lineWrite >= lineLength)
            lineWrite = 0;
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

#if KV_FDN_WIDE
namespace
{
    // The base times as the line arrays hold them: left and right of each pair in turn.
    alignas (32) constexpr double interleavedBaseMs[2 * ReverbFDN8::numPairs] {
        ReverbFDN8::leftBaseMs[0], ReverbFDN8::rightBaseMs[0], ReverbFDN8::leftBaseMs[1], ReverbFDN8::rightBaseMs[1],
        ReverbFDN8::leftBaseMs[2], ReverbFDN8::rightBaseMs[2], ReverbFDN8::leftBaseMs[3], ReverbFDN8::rightBaseMs[3],
        ReverbFDN8::leftBaseMs[4], ReverbFDN8::rightBaseMs[4], ReverbFDN8::leftBaseMs[5], ReverbFDN8::rightBaseMs[5],
        ReverbFDN8::leftBaseMs[6], ReverbFDN8::rightBaseMs[6], ReverbFDN8::leftBaseMs[7], ReverbFDN8::rightBaseMs[7],
    };
} // namespace

// setLineDelays on two pairs at a time, with the same double operations.
__attribute__ ((target ("avx"))) void ReverbFDN8::setLineDelaysWide (double scale) noexcept
{
    const auto s = _mm256_set1_pd (scale);
    const auto toSamples = _mm256_set1_pd (lineSampleRate);
    const auto longest = _mm256_set1_pd ((double) (lineLength - 1));
    const auto thousandth = _mm256_set1_pd (0.001);
    const auto one = _mm256_set1_pd (1.0);
    std::uint64_t underOne = 0;
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
    {
        const auto ms = _mm256_mul_pd (_mm256_load_pd (interleavedBaseMs + 2 * k), s);
        _mm256_storeu_pd (lineDelayMs[k], ms);
        auto d = _mm256_mul_pd (_mm256_mul_pd (ms, thousandth), toSamples);
        d = _mm256_and_pd (d, _mm256_cmp_pd (d, _mm256_setzero_pd(), _CMP_GT_OQ));
        d = _mm256_min_pd (d, longest);
        const auto whole = _mm256_cvttpd_epi32 (d);
        const auto wholeDouble = _mm256_cvtepi32_pd (whole);
        _mm256_storeu_pd (lineWholeDouble[k], wholeDouble);
        const auto fraction = _mm256_sub_pd (d, wholeDouble);
        _mm256_storeu_pd (lineFraction[k], fraction);
        _mm256_storeu_pd (lineOneMinusFraction[k], _mm256_sub_pd (one, fraction));
        _mm_store_si128 (reinterpret_cast<__m128i*> (lineWhole[k]), whole);

        const auto* starts = reinterpret_cast<const __m128i*> (lineReadStart[k]);
        _mm_store_si128 (reinterpret_cast<__m128i*> (lineReadOffset[k]), _mm_sub_epi64 (starts[0], _mm_cvtepi32_epi64 (whole)));
        _mm_store_si128 (reinterpret_cast<__m128i*> (lineReadOffset[k + 1]),
                         _mm_sub_epi64 (starts[1], _mm_cvtepi32_epi64 (_mm_srli_si128 (whole, 8))));

        // A pair is under one sample when either side's whole delay is 0: one flag byte per pair.
        const auto zero = (std::uint64_t) _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (whole, _mm_setzero_si128())));
        underOne |= (((zero & 3) + 3) >> 2 | (((zero >> 2) + 3) >> 2) << 8) << (8 * k);
    }
    static_assert (sizeof (lineUnderOneSample) == sizeof (underOne));
    std::memcpy (lineUnderOneSample, &underOne, sizeof (underOne));
    extendMirror();
}

__attribute__ ((target ("avx"))) void ReverbFDN8::stepGlideWide (double scale, double moved) noexcept
{
    const auto m = _mm256_set1_pd (moved);
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
        _mm256_storeu_pd (gains[k], _mm256_add_pd (_mm256_loadu_pd (glideFromGains[k]),
                                                   _mm256_mul_pd (_mm256_loadu_pd (glideGainSlopes[k]), m)));

    const auto s = _mm256_set1_pd (scale);
    const auto toSamples = _mm256_set1_pd (lineSampleRate);
    const auto longest = _mm256_set1_pd ((double) (lineLength - 1));
    const auto thousandth = _mm256_set1_pd (0.001);
    const auto one = _mm256_set1_pd (1.0);
    auto outside = _mm256_setzero_pd();
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
    {
        const auto ms = _mm256_mul_pd (_mm256_load_pd (interleavedBaseMs + 2 * k), s);
        _mm256_storeu_pd (lineDelayMs[k], ms);
        auto d = _mm256_mul_pd (_mm256_mul_pd (ms, thousandth), toSamples);
        d = _mm256_and_pd (d, _mm256_cmp_pd (d, _mm256_setzero_pd(), _CMP_GT_OQ));
        d = _mm256_min_pd (d, longest);
        // d less the whole delay in effect: its fraction exactly when that whole is still d's.
        const auto fraction = _mm256_sub_pd (d, _mm256_loadu_pd (lineWholeDouble[k]));
        outside = _mm256_or_pd (outside, _mm256_or_pd (_mm256_cmp_pd (fraction, _mm256_setzero_pd(), _CMP_NGE_UQ),
                                                       _mm256_cmp_pd (fraction, one, _CMP_NLT_UQ)));
        _mm256_storeu_pd (lineFraction[k], fraction);
        _mm256_storeu_pd (lineOneMinusFraction[k], _mm256_sub_pd (one, fraction));
    }
    if (_mm256_movemask_pd (outside) != 0)
        setLineDelaysWide (scale);
}
#endif

void ReverbFDN8::setLineDelays (double scale) noexcept
{
#if KV_FDN_WIDE
    static_assert (sizeof (std::ptrdiff_t) == sizeof (std::int64_t));
    if (wideKernel && lineLength > 0)
    {
        setLineDelaysWide (scale);
        return;
    }
#endif
#if KV_REVERB_SSE2
    if (lineLength > 0)
    {
        // setLineDelay for both sides of a pair at once, with the same double operations.
        const auto s = _mm_set1_pd (scale);
        const auto toSamples = _mm_set1_pd (lineSampleRate);
        const auto longest = _mm_set1_pd ((double) (lineLength - 1));
        const auto thousandth = _mm_set1_pd (0.001);
        const auto one = _mm_set1_pd (1.0);
        for (size_t k = 0; k < (size_t) numPairs; ++k)
        {
            const auto ms = _mm_mul_pd (_mm_set_pd (rightBaseMs[k], leftBaseMs[k]), s);
            _mm_store_pd (lineDelayMs[k], ms);
            auto d = _mm_mul_pd (_mm_mul_pd (ms, thousandth), toSamples);
            d = _mm_and_pd (d, _mm_cmpgt_pd (d, _mm_setzero_pd()));
            d = _mm_min_pd (d, longest);
            const auto whole = _mm_cvttpd_epi32 (d);
            const auto wholeDouble = _mm_cvtepi32_pd (whole);
            _mm_store_pd (lineWholeDouble[k], wholeDouble);
            const auto fraction = _mm_sub_pd (d, wholeDouble);
            _mm_store_pd (lineFraction[k], fraction);
            _mm_store_pd (lineOneMinusFraction[k], _mm_sub_pd (one, fraction));
            const auto w0 = _mm_cvtsi128_si32 (whole), w1 = _mm_cvtsi128_si32 (_mm_srli_si128 (whole, 4));
            lineWhole[k][0] = w0;
            lineWhole[k][1] = w1;
            const auto base = (std::ptrdiff_t) (4 * k * (size_t) lineLength) + lineLength - 1;
            lineReadOffset[k][0] = base - w0;
            lineReadOffset[k][1] = base + 2 * (std::ptrdiff_t) lineLength - w1;
            lineUnderOneSample[k] = w0 == 0 || w1 == 0;
        }
        extendMirror();
        return;
    }
#endif
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        setLineDelay (k, 0, leftBaseMs[k] * scale);
        setLineDelay (k, 1, rightBaseMs[k] * scale);
    }
    extendMirror();
}

namespace
{
#if KV_FDN_WIDE
    // e^x = 2^n e^r with x = n ln 2 + r: log2(e), ln 2 in two parts (the first short enough that n times
    // it is exact), and the series' coefficients from 1/13! down to 1/2.
    constexpr double fdnExpLog2e = 1.4426950408889634;
    constexpr double fdnExpLn2High = 6.93145751953125e-1;
    constexpr double fdnExpLn2Low = 1.42860682030941723212e-6;
    constexpr double fdnExpInverseFactorials[] = { 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                                   1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,
                                                   1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,        0.5 };
#endif

    // e^x for both lanes, within about an ulp of std::exp: x = n ln 2 + r with |r| <= ln 2 / 2, e^r by
    // its series to r^13 (the next term is below 1e-17 of the result), times 2^n. Lanes outside
    // -700 ... 700 or NaN take std::exp itself.
    void fdnExpPair (const double* x, double* out) noexcept
    {
#if KV_FDN_WIDE
        const auto v = _mm_loadu_pd (x);
        const auto inside = _mm_and_pd (_mm_cmpge_pd (v, _mm_set1_pd (-700.0)), _mm_cmple_pd (v, _mm_set1_pd (700.0)));
        if (_mm_movemask_pd (inside) == 3)
        {
            const auto n = _mm_cvtpd_epi32 (_mm_mul_pd (v, _mm_set1_pd (fdnExpLog2e))); // to nearest
            const auto nd = _mm_cvtepi32_pd (n);
            auto r = _mm_sub_pd (v, _mm_mul_pd (nd, _mm_set1_pd (fdnExpLn2High)));
            r = _mm_sub_pd (r, _mm_mul_pd (nd, _mm_set1_pd (fdnExpLn2Low)));

            auto p = _mm_set1_pd (fdnExpInverseFactorials[0]);
            for (size_t k = 1; k < std::size (fdnExpInverseFactorials); ++k)
                p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (fdnExpInverseFactorials[k]));
            // 1 + r + r^2 (1/2 + ...): the small terms added first.
            p = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (p, r), r), r);
            p = _mm_add_pd (p, _mm_set1_pd (1.0));

            const auto biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
            const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52));
            _mm_storeu_pd (out, _mm_mul_pd (p, scale));
            return;
        }
#endif
        out[0] = std::exp (x[0]);
        out[1] = std::exp (x[1]);
    }

#if KV_FDN_WIDE
    // fdnExpPair on two pairs at once, with the same double operations, so the same bits. Four lanes
    // that are not all inside -700 ... 700 go through fdnExpPair two at a time.
    __attribute__ ((target ("avx"))) void fdnExpQuad (const double* x, double* out) noexcept
    {
        const auto v = _mm256_loadu_pd (x);
        const auto inside = _mm256_and_pd (_mm256_cmp_pd (v, _mm256_set1_pd (-700.0), _CMP_GE_OS),
                                           _mm256_cmp_pd (v, _mm256_set1_pd (700.0), _CMP_LE_OS));
        if (_mm256_movemask_pd (inside) != 15)
        {
            fdnExpPair (x, out);
            fdnExpPair (x + 2, out + 2);
            return;
        }

        const auto n = _mm256_cvtpd_epi32 (_mm256_mul_pd (v, _mm256_set1_pd (fdnExpLog2e))); // to nearest
        const auto nd = _mm256_cvtepi32_pd (n);
        auto r = _mm256_sub_pd (v, _mm256_mul_pd (nd, _mm256_set1_pd (fdnExpLn2High)));
        r = _mm256_sub_pd (r, _mm256_mul_pd (nd, _mm256_set1_pd (fdnExpLn2Low)));

        auto p = _mm256_set1_pd (fdnExpInverseFactorials[0]);
        for (size_t k = 1; k < std::size (fdnExpInverseFactorials); ++k)
            p = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (fdnExpInverseFactorials[k]));
        p = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (p, r), r), r);
        p = _mm256_add_pd (p, _mm256_set1_pd (1.0));

        const auto biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
        const auto low = _mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52);
        const auto high = _mm_slli_epi64 (_mm_unpackhi_epi32 (biased, _mm_setzero_si128()), 52);
        const auto scale = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_castsi128_pd (low)), _mm_castsi128_pd (high), 1);
        _mm256_storeu_pd (out, _mm256_mul_pd (p, scale));
    }
#endif
} // namespace

#if KV_FDN_WIDE
// figureGains' loop two pairs at a time: the exponents (the same operations in the same order, on
// interleavedBaseMs), their exponentials, then the clamp of a held loop.
__attribute__ ((target ("avx"))) void ReverbFDN8::figureGainsWide (double s, double decayMs, double (&out)[numPairs][2]) const noexcept
{
    constexpr double lnOneThousandth = -6.907755278982137;
    const auto scale = _mm256_set1_pd (s), decay = _mm256_set1_pd (decayMs), ln = _mm256_set1_pd (lnOneThousandth);
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
    {
        alignas (32) double exponents[4];
        _mm256_store_pd (exponents, _mm256_mul_pd (_mm256_div_pd (_mm256_mul_pd (scale, _mm256_load_pd (interleavedBaseMs + 2 * k)), decay), ln));
        fdnExpQuad (exponents, out[k]);
    }
    if (hold)
        for (auto& pair : out)
            for (auto& g : pair)
                g = std::clamp (holdGain, 0.0, g);
}
#endif

void ReverbFDN8::figureGains (double s, double (&out)[numPairs][2]) const noexcept
{
    // 0.001^x as exp (x ln 0.001): the same gain to within rounding, at a fraction of pow's cost.
    constexpr double lnOneThousandth = -6.907755278982137;
    if (! (lengthMs > 0.0))
    {
        for (auto& g : out)
            g[0] = g[1] = 0.0;
        return;
    }

    // A held loop never gains: the configured hold gain is capped by a very slow decay.
    const auto decayMs = hold ? heldDecayMs : lengthMs;
#if KV_FDN_WIDE
    if (wideKernel)
    {
        figureGainsWide (s, decayMs, out);
        return;
    }
#endif
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        const double exponents[2] = { s * leftBaseMs[k] / decayMs * lnOneThousandth, s * rightBaseMs[k] / decayMs * lnOneThousandth };
        fdnExpPair (exponents, out[k]);
        if (hold)
            for (auto& g : out[k])
                g = std::clamp (holdGain, 0.0, g);
    }
}

void ReverbFDN8::updateDelayTimes() noexcept
{
    const auto from = roomInEffect;
    const auto span = std::clamp (callLeft, 1, glideInterval);
    const auto coefficient = glideCoefficients[span] > 0.0 ? glideCoefficients[span] : roomSmoother.getCoefficient();
    updateFlag = roomSmoother.step (roomScale, coefficient);
    const auto s = roomSmoother.getCurrentValue();

    if (updateFlag && span > 1 && lineLength > 0 && s != from)
    {
        // The gains at the span's start, for the settings that hold from now on: those in effect when
        // nothing changed since they were figured.
        const auto gainsStillHold = gainsKnown && from == gainsScale && lengthMs == gainsLengthMs && hold == gainsHeld
                                    && holdGain == gainsHoldGain;
        if (! gainsStillHold)
            figureGains (from, gains);
        figureGains (s, glideToGains);
        const auto spanOfScale = s - from;
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            for (size_t side = 0; side < 2; ++side)
            {
                glideFromGains[k][side] = gains[k][side];
                glideGainSlopes[k][side] = (glideToGains[k][side] - gains[k][side]) / spanOfScale;
            }
        glideFrom = from;
        glideTo = s;
        glideTarget = roomScale;
        glideDistance = from - roomScale;
        glideDecay = 1.0;
        glideStep = 0;
        glideSteps = span;
        // What the caches describe holds again at the span's end.
        gainsKnown = true;
        gainsScale = s;
        gainsLengthMs = lengthMs;
        gainsHeld = hold;
        gainsHoldGain = holdGain;
        delaysKnown = true;
        delaysScale = s;
        stepGlide();
        return;
    }

    // Settled, or a single step: the new values hold at once.
    glideStep = glideSteps = 0;
    roomInEffect = s;
    if (! delaysKnown || s != delaysScale)
    {
        setLineDelays (s);
        delaysKnown = true;
        delaysScale = s;
    }

    if (gainsKnown && s == gainsScale && lengthMs == gainsLengthMs && hold == gainsHeld && holdGain == gainsHoldGain)
        return;
    gainsKnown = true;
    gainsScale = s;
    gainsLengthMs = lengthMs;
    gainsHeld = hold;
    gainsHoldGain = holdGain;
    figureGains (s, gains);
}

void ReverbFDN8::stepGlide() noexcept
{
    const auto last = ++glideStep >= glideSteps;
    if (last)
    {
        roomInEffect = glideTo;
        std::memcpy (gains, glideToGains, sizeof (gains));
        glideStep = glideSteps = 0;
    }
    else
    {
        // The smoother's curve towards the span's target, one step a sample.
        glideDecay *= glideDecayPerStep;
        roomInEffect = glideTarget + glideDistance * glideDecay;
        const auto moved = roomInEffect - glideFrom;
#if KV_FDN_WIDE
        if (wideKernel && lineLength > 0)
        {
            stepGlideWide (roomInEffect, moved);
            return;
        }
#endif
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            for (size_t side = 0; side < 2; ++side)
                gains[k][side] = glideFromGains[k][side] + glideGainSlopes[k][side] * moved;
    }
    setLineDelays (roomInEffect);
}

void ReverbFDN8::reset() noexcept
{
    lineFilled = 0;
    detuneFilled = 0;
    ringsFresh = lineLength > 0 || detuneLength > 0;
    for (auto* filters : { &highDamping, &lowDamping })
        for (auto& f : *filters)
            f.reset();
    for (auto* lanes : { &high, &low })
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            lanes->x1[k][0] = lanes->x1[k][1] = lanes->y1[k][0] = lanes->y1[k][1] = 0.0;
}
} // namespace Tarsk
