#include "devices/delay/DelayDucker.h"

#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_dsp/Compressor.h"
#include "framework/zod_dsp/LevelBlocks.h"
#include "framework/zod_dsp/ProcessorFeatures.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if ZOD_LEVEL_BLOCKS_AVX2
 #define KV_DUCKER_WIDE 1
 #define KV_DUCKER_AVX2 __attribute__ ((target ("avx2")))
#else
 #define KV_DUCKER_WIDE 0
#endif

namespace
{
using zod::dsp::sameBits;
using zod::dsp::levels::decibelsToGainLikeBlocks;

namespace duckerBlocks
{
#if KV_DUCKER_WIDE
// The block loops below, eight values at a time from the start of the block with the same arithmetic
// lane for lane: each returns how many values it took (a multiple of eight), the rest left to the
// four-lane loops.

// rootsOfSquares' loop; ors its findings into infinite and loud.
KV_DUCKER_AVX2 int rootsOfSquaresWide (const float* key, float* levels, int n, float gate, int& infinite, int& loud) noexcept
{
    int i = 0;
    const auto vMax = _mm256_set1_ps (std::numeric_limits<float>::max()), vGate = _mm256_set1_ps (gate);
    auto vInfinite = _mm256_setzero_ps(), vLoud = _mm256_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        const auto v = _mm256_loadu_ps (key + i);
        const auto squares = _mm256_mul_ps (v, v);
        vInfinite = _mm256_or_ps (vInfinite, _mm256_cmp_ps (squares, vMax, _CMP_NLE_US));
        const auto roots = _mm256_sqrt_ps (squares);
        _mm256_storeu_ps (levels + i, roots);
        vLoud = _mm256_or_ps (vLoud, _mm256_cmp_ps (roots, vGate, _CMP_NLT_US));
    }
    infinite |= _mm256_movemask_ps (vInfinite);
    loud |= _mm256_movemask_ps (vLoud);
    return i;
}

// gatedReductions' loop.
KV_DUCKER_AVX2 int gatedReductionsWide (const float* levels, float* reductions, int n, float gate, float threshold, float knee,
                                        float inverseKnee, float slope) noexcept
{
    int i = 0;
    const zod::dsp::Knee8 eight (threshold, knee, inverseKnee, slope);
    const auto vGate = _mm256_set1_ps (gate), sign = _mm256_set1_ps (-0.0f);
    for (; i + 8 <= n; i += 8)
    {
        const auto v = _mm256_loadu_ps (levels + i);
        const auto quiet = _mm256_cmp_ps (v, vGate, _CMP_LT_OS);
        if (_mm256_movemask_ps (quiet) == 0xff)
        {
            _mm256_storeu_ps (reductions + i, _mm256_setzero_ps());
            continue;
        }
        const auto y = eight.reductions (zod::dsp::levels::detail::gainsToDecibels8 (v));
        _mm256_storeu_ps (reductions + i, _mm256_andnot_ps (quiet, _mm256_andnot_ps (sign, y)));
    }
    return i;
}
#endif

// levels[i] = sqrt (key[i]^2), four at a time with the correctly rounded root, in one pass that also
// tells whether any level is not below the gate (NaN too). False, with levels unfinished, when a square
// is not finite (NaN too); otherwise lastSquare is the last key sample squared.
bool rootsOfSquares (const float* key, float* levels, int n, float gate, float& lastSquare, bool& anyNotBelowGate, bool wide) noexcept
{
    int i = 0, infinite = 0, loud = 0;
#if KV_DUCKER_WIDE
    if (wide)
        i = rootsOfSquaresWide (key, levels, n, gate, infinite, loud);
#else
    (void) wide;
#endif
#if defined(__SSE2__)
    const auto vMax = _mm_set1_ps (std::numeric_limits<float>::max()), vGate = _mm_set1_ps (gate);
    auto vInfinite = _mm_setzero_ps(), vLoud = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const auto v = _mm_loadu_ps (key + i);
        const auto squares = _mm_mul_ps (v, v);
        vInfinite = _mm_or_ps (vInfinite, _mm_cmpnle_ps (squares, vMax));
        const auto roots = _mm_sqrt_ps (squares);
        _mm_storeu_ps (levels + i, roots);
        vLoud = _mm_or_ps (vLoud, _mm_cmpnlt_ps (roots, vGate));
    }
    infinite |= _mm_movemask_ps (vInfinite);
    loud |= _mm_movemask_ps (vLoud);
#endif
    for (; i < n; ++i)
    {
        const auto square = key[i] * key[i];
        infinite |= square <= std::numeric_limits<float>::max() ? 0 : 1;
        levels[i] = std::sqrt (square);
        loud |= levels[i] < gate ? 0 : 1;
    }
    if (infinite != 0 || n <= 0)
        return false;
    lastSquare = key[n - 1] * key[n - 1];
    anyNotBelowGate = loud != 0;
    return true;
}

// Whether any value is above the limit; whether any is below it; whether any is not below it (NaN too).
// Written without early exits, so that they vectorise.
bool anyAbove (const float* x, int n, float limit) noexcept
{
    int found = 0;
    for (int i = 0; i < n; ++i)
        found |= x[i] > limit ? 1 : 0;
    return found != 0;
}

bool anyBelow (const float* x, int n, float limit) noexcept
{
    int found = 0;
    for (int i = 0; i < n; ++i)
        found |= x[i] < limit ? 1 : 0;
    return found != 0;
}

bool anyAtOrAbove (const float* x, int n, float limit) noexcept
{
    int found = 0;
    for (int i = 0; i < n; ++i)
        found |= x[i] < limit ? 0 : 1;
    return found != 0;
}

// |reduction| where the level is not under the gate, 0 where it is.
void keepLoud (const float* levels, float* reductions, int n, float gate) noexcept
{
    for (int i = 0; i < n; ++i)
        reductions[i] = levels[i] < gate ? 0.0f : std::abs (reductions[i]);
}

// The reductions of the levels in dB through the knee, kept where the level is not under the gate: the
// level conversion, kneeReductions and keepLoud in turn, in one pass. Four levels under the gate skip
// their logarithm, since keepLoud throws it away.
void gatedReductions (const float* levels, float* reductions, int n, float gate, float threshold, float knee,
                      float inverseKnee, float slope, bool wide) noexcept
{
    int i = 0;
#if KV_DUCKER_WIDE
    if (wide)
        i = gatedReductionsWide (levels, reductions, n, gate, threshold, knee, inverseKnee, slope);
#else
    (void) wide;
#endif
#if defined(__SSE2__) && ZOD_LEVEL_BLOCKS_SSE2
    const zod::dsp::Knee4 four (threshold, knee, inverseKnee, slope);
    const auto vGate = _mm_set1_ps (gate), sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= n; i += 4)
    {
        const auto v = _mm_loadu_ps (levels + i);
        const auto quiet = _mm_cmplt_ps (v, vGate);
        if (_mm_movemask_ps (quiet) == 0xf)
        {
            _mm_storeu_ps (reductions + i, _mm_setzero_ps());
            continue;
        }
        const auto y = four.reductions (zod::dsp::levels::detail::gainsToDecibels4 (v));
        _mm_storeu_ps (reductions + i, _mm_andnot_ps (quiet, _mm_andnot_ps (sign, y)));
    }
#endif
    zod::dsp::levels::gainsToDecibels (levels + i, reductions + i, (size_t) (n - i));
    zod::dsp::kneeReductions (reductions + i, reductions + i, (size_t) (n - i), threshold, knee, inverseKnee, slope);
    keepLoud (levels + i, reductions + i, n - i, gate);
}
} // namespace duckerBlocks
} // namespace

//==============================================================================
void DelayDucker::Ballistics::prepare (double sampleRate, int numChannels)
{
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    setAttackTime (attackTime);
    setReleaseTime (releaseTime);
    state.resize ((size_t) numChannels);
    reset();
}

float DelayDucker::Ballistics::limitedCte (float ms) const noexcept
{
    return ms < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / ms);
}

void DelayDucker::Ballistics::setAttackTime (float ms) noexcept
{
    attackTime = ms;
    cteAttack = limitedCte (ms);
}

void DelayDucker::Ballistics::setReleaseTime (float ms) noexcept
{
    releaseTime = ms;
    cteRelease = limitedCte (ms);
}

void DelayDucker::Ballistics::reset() noexcept
{
    std::fill (state.begin(), state.end(), 0.0f);
}

//==============================================================================
DelayDucker::DelayDucker()
{
    // 10^(-x / 20) rounds to exactly 1 in single precision for any x in 0 ... 1e-8 (it differs from 1 by
    // about 1e-9, far below half a rounding step): the end of a release tail needs no conversion.
    // Checked against the library rather than assumed.
    unityHeld = decibelsToGainLikeBlocks (-1.0e-8f) == 1.0f && decibelsToGainLikeBlocks (-0.5e-8f) == 1.0f ? 1.0e-8f : 0.0f;

    detector.setAttackTime (1.0f);
    detector.setReleaseTime (100.0f);
    gainBallistics.setAttackTime (1.0f);
    gainBallistics.setReleaseTime (100.0f);
    meterBallistics.setAttackTime (1.0f);
    meterBallistics.setReleaseTime (100.0f);

    detector.setAttackTime (0.0f);
    detector.setReleaseTime (0.0f);
    gainBallistics.setAttackTime (attack);
    gainBallistics.setReleaseTime (release);
    setWidePath (true);
}

bool DelayDucker::setWidePath (bool allowed) noexcept
{
#if KV_DUCKER_WIDE
    wide = allowed && zod::dsp::processorHasAvx2();
#else
    juce::ignoreUnused (allowed);
    wide = false;
#endif
    return wide;
}

void DelayDucker::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    gains.setSize (numChannels, (int) spec.maximumBlockSize);
    keyLevels.setSize (1, (int) spec.maximumBlockSize);
    unity.assign ((size_t) numChannels, false);
    meterStart.assign ((size_t) numChannels, 0.0f);

    detector.prepare (spec.sampleRate, numChannels);
    gainBallistics.prepare (spec.sampleRate, numChannels);
    gainBallistics.setAttackTime (attack);
    gainBallistics.setReleaseTime (release);
    meterBallistics.prepare (spec.sampleRate, numChannels);
    meterBallistics.setAttackTime (150.0f);
    meterBallistics.setReleaseTime (800.0f);
}

void DelayDucker::setThreshold (float dB) noexcept
{
    if (std::isfinite (dB))
        threshold = dB;
}

void DelayDucker::setRelease (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;

    release = ms;
    // Same time, same coefficient: the exponential is only worth computing for a new time.
    if (! sameBits (ms, gainBallistics.releaseTime))
        gainBallistics.setReleaseTime (ms);
}

float DelayDucker::reductionSlope() const noexcept
{
    const auto slope = 1.0f - 1.0f / ratio;
    return std::isfinite (slope) ? slope : 0.0f;
}

void DelayDucker::updateGate() noexcept
{
    if (gateValid && sameBits (gateThreshold, threshold))
        return;

    // 0.01 dB below the threshold: far more than the rounding of the level conversion, so every key
    // level under the gate converts to a level at or below the threshold and reduces nothing.
    gate = threshold > -199.0f ? (float) std::pow (10.0, ((double) threshold - 0.01) / 20.0) : 0.0f;
    gateThreshold = threshold;
    gateValid = true;
}

void DelayDucker::followReductions (int ch, bool loud, int n) noexcept
{
    auto* g = gains.getWritePointer (ch);
    auto held = gainBallistics.state[(size_t) ch];
    const auto heldAttack = gainBallistics.cteAttack, heldRelease = gainBallistics.cteRelease;
    bool restingAtUnity = false;

    if (loud)
    {
        // The reductions wait in g; the envelope runs in place.
        if (zod::dsp::Ballistics<float>::instantAttackRunFits (held, heldAttack, heldRelease))
        {
            held = zod::dsp::Ballistics<float>::runInstantAttack (held, g, g, n, heldRelease);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto input = g[i];
                held = input + (input > held ? heldAttack : heldRelease) * (held - input);
                g[i] = held;
            }
        }
    }
    else if (held == 0.0f)
    {
        // At rest: every reduction is 0, so every gain is exactly 1 (filled in below).
        restingAtUnity = true;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            held = held == 0.0f ? 0.0f : heldRelease * held;
            g[i] = held;
        }
    }

    gainBallistics.state[(size_t) ch] = held;
    finishGains (ch, restingAtUnity, n);
}

void DelayDucker::finishGains (int ch, bool restingAtUnity, int n) noexcept
{
    auto* g = gains.getWritePointer (ch);
    bool allUnity = true;
    if (restingAtUnity || ! duckerBlocks::anyAbove (g, n, unityHeld))
    {
        std::fill (g, g + n, 1.0f);
    }
    else
    {
        // Reductions up to unityHeld convert to exactly 1 (checked at construction).
        int i = 0;
        bool notOne = false;
#if KV_DUCKER_WIDE
        if (wide)
            i = (int) zod::dsp::levels::reductionsToGains8<true> (g, (size_t) n, &notOne);
#endif
        zod::dsp::levels::reductionsToGains (g + i, g + i, (size_t) (n - i));
        allUnity = ! notOne && ! duckerBlocks::anyAbove (g + i, n - i, 1.0f) && ! duckerBlocks::anyBelow (g + i, n - i, 1.0f);
    }
    unity[(size_t) ch] = allUnity;
}

void DelayDucker::computeGains (juce::dsp::AudioBlock<const float> key, int numSamples, int blockChannels) noexcept
{
    beginGains (key, numSamples, blockChannels);
    if (pairPending)
        pair.run (pendingSamples);
    endGains();
}

void DelayDucker::beginGains (juce::dsp::AudioBlock<const float> key, int numSamples, int blockChannels) noexcept
{
    pairPending = false;
    pendingSamples = 0;
    pendingBlockChannels = blockChannels;
    const auto gainChannels = gains.getNumChannels();
    jassert (numSamples <= gains.getNumSamples());
    const auto n = juce::jmin (numSamples, gains.getNumSamples());
    if (n <= 0 || gainChannels == 0)
        return;
    pendingSamples = n;

    updateGate();

    const auto keyChannels = (int) key.getNumChannels();
    const auto keySamples = (int) key.getNumSamples();

    const auto detectorAttack = detector.cteAttack, detectorRelease = detector.cteRelease;
    const auto heldAttack = gainBallistics.cteAttack, heldRelease = gainBallistics.cteRelease;
    const auto below = gate;
    // The detector's attack and release times are equal (both instant), so it needs no choice.
    const bool oneDetectorCte = sameBits (detectorAttack, detectorRelease);
    const bool instantDetector = oneDetectorCte && sameBits (detectorAttack, 0.0f);

    auto* levels = keyLevels.getWritePointer (0);

    // Per channel: its detector's level and its gain envelope's state, and whether any level is over
    // the gate (the reductions then wait in the channel's gains).
    constexpr int maxPaired = 2;
    float heldOf[maxPaired] {};
    bool loudOf[maxPaired] {};
    const bool paired = gainChannels == maxPaired;

    for (int ch = 0; ch < gainChannels; ++ch)
    {
        auto* g = gains.getWritePointer (ch);
        const auto* k = keyChannels > 0 && keySamples > 0 ? key.getChannelPointer ((size_t) juce::jmin (ch, keyChannels - 1)) : nullptr;
        const auto lastKey = keySamples - 1;
        auto level = detector.state[(size_t) ch];

        // First the detector's RMS levels, then the decibels of the levels over the gate (a block at a
        // time), then the reductions through their ballistics: the conversions stay out of the recursions.
        // With both times 0, a finite level and finite squares, each new level is exactly the squared
        // key sample (the old level is weighed by 0).
        bool detected = false, loud = false;
        if (instantDetector && k != nullptr && n <= keySamples && std::isfinite (level))
            detected = duckerBlocks::rootsOfSquares (k, levels, n, below, level, loud, wide);
        if (! detected)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto keySample = k != nullptr ? k[i < lastKey ? i : lastKey] : 0.0f;
                const auto squared = keySample * keySample;
                const auto cte = oneDetectorCte || squared > level ? detectorAttack : detectorRelease;
                level = squared + cte * (level - squared);
                levels[i] = std::sqrt (level);
            }
        }
        detector.state[(size_t) ch] = level;

        // Under the gate the level is at or below the threshold, which reduces by exactly 0; the others
        // take their decibels and knees as one block. The ballistics then run on the reductions, the
        // quiet ones 0 (which only releases, and leaves a rest at 0 alone).
        if (! detected)
            loud = duckerBlocks::anyAtOrAbove (levels, n, below);
        if (loud)
            duckerBlocks::gatedReductions (levels, g, n, below, threshold, knee, inverseKnee, reductionSlope(), wide);

        if (ch < maxPaired)
        {
            heldOf[ch] = gainBallistics.state[(size_t) ch];
            loudOf[ch] = loud;
        }
        if (! paired)
            followReductions (ch, loud, n);
    }

    // Two loud channels with an instant attack run their envelopes side by side, so that the two
    // recursions overlap (stepped by computeGains or the owner, finished in endGains).
    if (paired && loudOf[0] && loudOf[1] && zod::dsp::Ballistics<float>::instantAttackRunFits (heldOf[0], heldAttack, heldRelease)
        && zod::dsp::Ballistics<float>::instantAttackRunFits (heldOf[1], heldAttack, heldRelease))
    {
        pair = { gains.getWritePointer (0), gains.getWritePointer (1), heldOf[0], heldOf[1], heldRelease };
        pairPending = true;
    }
    else if (paired)
    {
        followReductions (0, loudOf[0], n);
        followReductions (1, loudOf[1], n);
    }
}

void DelayDucker::endGains() noexcept
{
    const auto n = std::exchange (pendingSamples, 0);
    if (n <= 0)
        return;
    const auto gainChannels = gains.getNumChannels();
    const auto blockChannels = pendingBlockChannels;

    if (std::exchange (pairPending, false))
    {
        gainBallistics.state[0] = pair.held0;
        gainBallistics.state[1] = pair.held1;
        finishGains (0, false, n);
        finishGains (1, false, n);
    }

    bool settled = true;
    for (int ch = 0; ch < gainChannels; ++ch)
    {
        // The reduction at the block's last sample is what the ballistics hold now.
        if (gainBallistics.state[(size_t) ch] >= 1.0e-15f)
            settled = false;
    }

    // The release tail would otherwise decay into subnormal numbers once the key falls silent.
    if (settled)
        gainBallistics.reset();

    if (! meterActive)
        return;

    const bool restart = std::exchange (meterRestart, false);
    for (int ch = 0; ch < gainChannels; ++ch)
    {
        const auto* g = gains.getReadPointer (ch);
        auto& y = meterBallistics.state[(size_t) ch];
        if (restart)
            y = std::abs (g[0]);
        const auto& ballistics = meterBallistics;
        auto step = [&ballistics, &y] (float x) noexcept
        {
            const auto input = std::abs (x);
            const auto cte = input > y ? ballistics.cteAttack : ballistics.cteRelease;
            y = input + cte * (y - input);
        };

        step (g[0]);
        meterStart[(size_t) ch] = y;

        if (unity[(size_t) ch])
        {
            // A constant input: once a step leaves the meter where it was, every further step does too.
            for (int i = 1; i < n; ++i)
            {
                const auto before = y;
                step (1.0f);
                if (sameBits (before, y))
                    break;
            }
        }
        else
        {
            for (int i = 1; i < n; ++i)
                step (g[i]);
        }
    }

    gainMeter = (blockChannels == 1 || gainChannels < 2) ? meterStart[0] : (meterStart[0] + meterStart[1]) * 0.5f;
}

#undef KV_DUCKER_WIDE
#undef KV_DUCKER_AVX2
