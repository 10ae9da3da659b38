#pragma once

#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "framework/zod_dsp/LevelBlocks.h"
#include "framework/zod_dsp/Levels.h"
#include "framework/zod_dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <JuceHeader.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace zod::dsp
{

// The soft knee's gain reduction in dB for each level in dB, before any range limit, with the
// compressor's arithmetic: over = max (0, level - threshold); over < 2 knee ? (over / 2)^2 / knee :
// over - knee; times the slope. Four levels at a time where SSE2 is there. The arrays may be the same.
#if defined(__SSE2__) || defined(_M_X64)
// The knee's constants for four levels at a time.
struct Knee4
{
    Knee4 (float thresholdDb, float kneeDb, float kneeInverse, float reductionSlope) noexcept
        : threshold (_mm_set1_ps (thresholdDb)), knee (_mm_set1_ps (kneeDb)), inverseKnee (_mm_set1_ps (kneeInverse)),
          twoKnee (_mm_set1_ps (2.0f * kneeDb)), slope (_mm_set1_ps (reductionSlope))
    {
    }

    __m128 reductions (__m128 levelsDb) const noexcept
    {
        // max (x, 0) as jmax (0, x) gives it: NaN becomes 0.
        const auto over = _mm_max_ps (_mm_sub_ps (levelsDb, threshold), _mm_setzero_ps());
        const auto halfOver = _mm_mul_ps (over, _mm_set1_ps (0.5f));
        const auto inKnee = _mm_mul_ps (_mm_mul_ps (halfOver, halfOver), inverseKnee);
        const auto aboveKnee = _mm_sub_ps (over, knee);
        const auto within = _mm_cmplt_ps (over, twoKnee);
        const auto y = _mm_or_ps (_mm_and_ps (within, inKnee), _mm_andnot_ps (within, aboveKnee));
        return _mm_mul_ps (y, slope);
    }

    __m128 threshold, knee, inverseKnee, twoKnee, slope;
};
#endif

#if ZOD_LEVEL_BLOCKS_AVX2
// Knee4 on eight levels, lane for lane the same arithmetic. Only on processors with AVX2.
struct Knee8
{
    ZOD_LEVEL_BLOCKS_AVX2_INLINE Knee8 (float thresholdDb, float kneeDb, float kneeInverse, float reductionSlope) noexcept
        : threshold (_mm256_set1_ps (thresholdDb)), knee (_mm256_set1_ps (kneeDb)), inverseKnee (_mm256_set1_ps (kneeInverse)),
          twoKnee (_mm256_set1_ps (2.0f * kneeDb)), slope (_mm256_set1_ps (reductionSlope))
    {
    }

    ZOD_LEVEL_BLOCKS_AVX2_INLINE __m256 reductions (__m256 levelsDb) const noexcept
    {
        const auto over = _mm256_max_ps (_mm256_sub_ps (levelsDb, threshold), _mm256_setzero_ps());
        const auto halfOver = _mm256_mul_ps (over, _mm256_set1_ps (0.5f));
        const auto inKnee = _mm256_mul_ps (_mm256_mul_ps (halfOver, halfOver), inverseKnee);
        const auto aboveKnee = _mm256_sub_ps (over, knee);
        const auto within = _mm256_cmp_ps (over, twoKnee, _CMP_LT_OS);
        const auto y = _mm256_or_ps (_mm256_and_ps (within, inKnee), _mm256_andnot_ps (within, aboveKnee));
        return _mm256_mul_ps (y, slope);
    }

    __m256 threshold, knee, inverseKnee, twoKnee, slope;
};

// The compressor's target reductions of levels above the quiet bound, eight at a time from the start
// of the block (see Compressor::targetReductions): how many it took, a multiple of eight.
__attribute__ ((target ("avx2"))) inline int loudReductions8 (float* g, int n, float quietBound, float quietReduction, float top,
                                                              const float (&kneeSettings)[4]) noexcept
{
    const Knee8 eight (kneeSettings[0], kneeSettings[1], kneeSettings[2], kneeSettings[3]);
    const auto bound = _mm256_set1_ps (quietBound), quiet = _mm256_set1_ps (quietReduction), vTop = _mm256_set1_ps (top);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const auto v = _mm256_loadu_ps (g + i);
        const auto isQuiet = _mm256_cmp_ps (v, bound, _CMP_LE_OS);
        if (_mm256_movemask_ps (isQuiet) == 0xff)
        {
            _mm256_storeu_ps (g + i, quiet);
            continue;
        }
        const auto limited = _mm256_min_ps (eight.reductions (levels::detail::gainsToDecibels8 (v)), vTop);
        _mm256_storeu_ps (g + i, _mm256_or_ps (_mm256_and_ps (isQuiet, quiet), _mm256_andnot_ps (isQuiet, limited)));
    }
    return i;
}

#endif

inline void kneeReductions (const float* levelsDb, float* out, size_t n, float threshold, float knee, float inverseKnee,
                            float slope) noexcept
{
    size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const Knee4 four (threshold, knee, inverseKnee, slope);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, four.reductions (_mm_loadu_ps (levelsDb + i)));
#endif
    for (; i < n; ++i)
    {
        const auto over = juce::jmax (0.0f, levelsDb[i] - threshold);
        const auto y = over < 2.0f * knee ? juce::square (over * 0.5f) * inverseKnee : over - knee;
        out[i] = y * slope;
    }
}

// Feed-forward compressor driven by a separate key signal, with a fixed soft knee, gain ballistics in dB
// and a slow meter of the applied gain.
template <typename SampleType>
class Compressor
{
public:
    Compressor()
    {
        detector.setAttackTime (0);
        detector.setReleaseTime (0);
    }

    virtual ~Compressor() = default;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        gain.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
        loudIndices.assign (spec.maximumBlockSize, 0);
        loudLevels.assign (spec.maximumBlockSize, SampleType (0));
        loudDecibels.assign (spec.maximumBlockSize, SampleType (0));
        detector.prepare (spec);
        gainBallistics.prepare (spec);
        gainBallistics.setAttackTime (attack);
        gainBallistics.setReleaseTime (release);
        meterBallistics.prepare (spec);
        meterBallistics.setAttackTime (150);
        meterBallistics.setReleaseTime (800);
    }

    void setRatio (SampleType newRatio) noexcept { if (std::isfinite (newRatio)) ratio = newRatio; }
    void setThreshold (SampleType dB) noexcept { if (std::isfinite (dB)) threshold = dB; }
    void setAttack (SampleType ms) noexcept { if (std::isfinite (ms)) { attack = ms; gainBallistics.setAttackTime (ms); } }
    void setRelease (SampleType ms) noexcept { if (std::isfinite (ms)) { release = ms; gainBallistics.setReleaseTime (ms); } }
    void setRange (SampleType dB) noexcept { if (std::isfinite (dB)) range = dB; }
    void setRangeLimit (bool shouldLimit) noexcept { rangeLimit = shouldLimit; }

    SampleType getRatio() const noexcept { return ratio; }
    SampleType getThreshold() const noexcept { return threshold; }
    SampleType getAttack() const noexcept { return attack; }
    SampleType getRelease() const noexcept { return release; }
    SampleType getRange() const noexcept { return range; }
    bool getRangeLimit() const noexcept { return rangeLimit; }

    // Smoothed linear gain at the start of the last block.
    SampleType getGainMeter() const noexcept { return gainMeter; }

    // Gain reduction in dB, before the ballistics, for a key level in dB.
    SampleType computeGainReductionDb (SampleType levelDb) const noexcept { return reductionFor (levelDb, getSlope()); }

    // The gain meter is on by default; a meter nobody reads can be switched off to save its envelope.
    // While off, getGainMeter() keeps its last value and the meter's envelope stands still.
    void setGainMeterActive (bool shouldBeActive) noexcept { meterActive = shouldBeActive; }

    // On a processor with AVX2 the float level conversions run eight values at a time (the default),
    // to the same bits; off forces four. Returns whether the eight-value path is in use.
    bool setWidePath (bool allowed) noexcept
    {
#if ZOD_LEVEL_BLOCKS_AVX2
        wide = allowed && processorHasAvx2();
#else
        juce::ignoreUnused (allowed);
        wide = false;
#endif
        return wide;
    }

    // Compresses the context's block by the level of key (same channel count as prepared, at least as
    // many samples as the block).
    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context, juce::dsp::AudioBlock<const SampleType> key) noexcept
    {
        auto block = context.getOutputBlock();
        const auto chunk = (size_t) gain.getNumSamples();
        jassert (chunk > 0 && gain.getNumChannels() > 0);
        if (chunk == 0 || gain.getNumChannels() == 0)
            return;

        for (size_t start = 0; start < block.getNumSamples(); start += chunk)
        {
            const auto n = juce::jmin (chunk, block.getNumSamples() - start);
            const auto keyStart = juce::jmin (start, key.getNumSamples());
            processChunk (block.getSubBlock (start, n), key.getSubBlock (keyStart, key.getNumSamples() - keyStart), start == 0);
        }
    }

    // process for a block no longer than the prepared one, in two halves, for an owner that steps the
    // gain envelopes of a stereo key inside a loop of its own, where their recursions overlap its own:
    // beginBlock, then, where pendingEnvelopes() is not null, its step for every sample of the block in
    // order, then endBlock with the same block, whose samples the owner may change in between (the
    // key's may not). False, with nothing done, for a longer block.
    bool beginBlock (juce::dsp::AudioBlock<SampleType> block, juce::dsp::AudioBlock<const SampleType> key) noexcept
    {
        if (gain.getNumChannels() == 0 || block.getNumSamples() > (size_t) gain.getNumSamples())
            return false;
        beginChunk (block, key);
        return true;
    }
    typename Ballistics<SampleType>::InstantAttackPair* pendingEnvelopes() noexcept { return pairPending ? &pair : nullptr; }
    void endBlock (juce::dsp::AudioBlock<SampleType> block) noexcept { endChunk (block, true); }

protected:
    Ballistics<SampleType>& getDetector() noexcept { return detector; }

private:
    void processChunk (juce::dsp::AudioBlock<SampleType> block, juce::dsp::AudioBlock<const SampleType> key, bool firstChunk) noexcept
    {
        beginChunk (block, key);
        if (pairPending)
            pair.run ((int) block.getNumSamples());
        endChunk (block, firstChunk);
    }

    // Passes 1 and 2 of a chunk, but for a pair of instant-attack envelopes, which wait in `pair`.
    void beginChunk (juce::dsp::AudioBlock<SampleType> block, juce::dsp::AudioBlock<const SampleType> key) noexcept
    {
        const auto n = (int) block.getNumSamples();
        const auto gainChannels = gain.getNumChannels();
        const auto blockChannels = (int) block.getNumChannels();
        const auto keyChannels = (int) key.getNumChannels();
        const auto keySamples = (int) key.getNumSamples();
        pairPending = false;

        updateQuietBound();
        // Every key level at or below the threshold gives this one gain reduction.
        const auto slope = getSlope();
        const auto quietReduction = reductionFor (threshold, slope);

        // The envelopes run inline with their states in registers, as their processSample would; the
        // gain and meter envelopes are never RMS.
        jassert (! gainBallistics.isRms() && ! meterBallistics.isRms());
        const bool detectorRms = detector.isRms();
        const auto detectorAttack = detector.getAttackCoefficient(), detectorRelease = detector.getReleaseCoefficient();
        const auto gainAttack = gainBallistics.getAttackCoefficient(), gainRelease = gainBallistics.getReleaseCoefficient();

        // Scaling in the same pass is safe only while no key sample still to be read lies in the block.
        auto& keyIsSeparate = chunkKeyIsSeparate;
        keyIsSeparate = true;
        for (int b = 0; b < blockChannels && keyIsSeparate; ++b)
            for (int c = 0; c < keyChannels && keyIsSeparate; ++c)
            {
                const auto* blockStart = block.getChannelPointer ((size_t) b);
                const auto* keyStart = key.getChannelPointer ((size_t) c);
                keyIsSeparate = keyStart + keySamples <= blockStart || blockStart + n <= keyStart;
            }

        for (int ch = 0; ch < gainChannels; ++ch)
        {
            auto* g = gain.getWritePointer (ch);
            const auto* k = keyChannels > 0 && keySamples > 0 ? key.getChannelPointer ((size_t) juce::jmin (ch, keyChannels - 1)) : nullptr;

            // Pass 1: the detector's envelope, then the target reduction of each sample, into g. A key
            // shorter than the block holds its last sample.
            const auto numKeyed = k != nullptr ? juce::jmin (n, keySamples) : 0;
            auto detectorState = detector.getState (ch);
            auto runDetector = [&] (auto rms)
            {
                auto rectified = [] (SampleType x) { return decltype (rms)::value ? x * x : std::abs (x); };

                // With both coefficients zero a step returns its input (input + 0 * finite difference)
                // as long as the state and the input are finite: no recursion to run.
                if (numKeyed == n && n > 0 && detectorAttack == SampleType (0) && detectorRelease == SampleType (0)
                    && std::isfinite (detectorState))
                {
                    // Counted without an early exit or a bool, so that it vectorises.
                    int infinite = 0;
                    for (int i = 0; i < n; ++i)
                    {
                        g[i] = rectified (k[i]);
                        infinite |= g[i] <= std::numeric_limits<SampleType>::max() ? 0 : 1;
                    }
                    if (infinite == 0)
                    {
                        detectorState = g[n - 1];
                        return;
                    }
                }

                for (int i = 0; i < n; ++i)
                {
                    const auto keySample = i < numKeyed ? k[i] : (k != nullptr ? k[numKeyed - 1] : SampleType (0));
                    detectorState = Ballistics<SampleType>::step (detectorState, rectified (keySample), detectorAttack, detectorRelease);
                    g[i] = detectorState;
                }
            };
            if (detectorRms)
                runDetector (std::true_type());
            else
                runDetector (std::false_type());
            detector.setState (ch, detectorState);

            targetReductions (g, n, detectorRms, slope, quietReduction);

        }

        // Pass 2: the gain envelopes in dB, then the linear gains of the whole block. Two channels that
        // both take the instant attack's run go side by side, so that their recursions overlap.
        // The knee gives +0 or more: with a slope and range that are not negative, so is every
        // reduction, and |x| changes nothing.
        const bool reductionsNotNegative = slope >= SampleType (0) && (! rangeLimit || range > SampleType (0));
        auto fitsInstantAttack = [&] (int ch)
        {
            return Ballistics<SampleType>::instantAttackRunFits (gainBallistics.getState (ch), gainAttack, gainRelease);
        };
        auto makeNotNegative = [&] (SampleType* g)
        {
            if (! reductionsNotNegative)
                for (int i = 0; i < n; ++i)
                    g[i] = std::abs (g[i]);
        };

        if (gainChannels == 2 && fitsInstantAttack (0) && fitsInstantAttack (1))
        {
            auto* g0 = gain.getWritePointer (0);
            auto* g1 = gain.getWritePointer (1);
            makeNotNegative (g0);
            makeNotNegative (g1);
            pair = { g0, g1, gainBallistics.getState (0), gainBallistics.getState (1), gainRelease };
            pairPending = true;
        }
        else
        {
            for (int ch = 0; ch < gainChannels; ++ch)
            {
                auto* g = gain.getWritePointer (ch);
                auto gainState = gainBallistics.getState (ch);
                if (fitsInstantAttack (ch))
                {
                    makeNotNegative (g);
                    gainState = Ballistics<SampleType>::runInstantAttack (gainState, g, g, n, gainRelease);
                }
                else
                {
                    for (int i = 0; i < n; ++i)
                    {
                        gainState = Ballistics<SampleType>::step (gainState, std::abs (g[i]), gainAttack, gainRelease);
                        g[i] = gainState;
                    }
                }
                gainBallistics.setState (ch, gainState);
            }
        }
    }

    // The rest of a chunk after beginChunk and the steps of a waiting pair: the gains, applied.
    void endChunk (juce::dsp::AudioBlock<SampleType> block, bool firstChunk) noexcept
    {
        const auto n = (int) block.getNumSamples();
        const auto gainChannels = gain.getNumChannels();
        const auto blockChannels = (int) block.getNumChannels();
        const auto keyIsSeparate = chunkKeyIsSeparate;
        const auto meterAttack = meterBallistics.getAttackCoefficient(), meterRelease = meterBallistics.getReleaseCoefficient();
        SampleType firstMetered[2] = { 0, 0 };
        bool settled = true;

        if (std::exchange (pairPending, false))
        {
            gainBallistics.setState (0, pair.held0);
            gainBallistics.setState (1, pair.held1);
        }

        for (int ch = 0; ch < gainChannels; ++ch)
        {
            auto* g = gain.getWritePointer (ch);
            auto* out = keyIsSeparate && ch < blockChannels ? block.getChannelPointer ((size_t) ch) : nullptr;
            toGains (g, n);

            if (n > 0 && gainBallistics.getState (ch) >= SampleType (1.0e-15))
                settled = false;

            if (out != nullptr)
                for (int i = 0; i < n; ++i)
                    out[i] *= g[i];

            // Only the meter's state and its first output of the block are ever read.
            if (meterActive)
            {
                auto meterState = meterBallistics.getState (ch);
                for (int i = 0; i < n; ++i)
                    meterState = Ballistics<SampleType>::step (meterState, std::abs (g[i]), meterAttack, meterRelease);
                if (n > 0 && ch < 2)
                    firstMetered[ch] = Ballistics<SampleType>::step (meterBallistics.getState (ch), std::abs (g[0]), meterAttack, meterRelease);
                meterBallistics.setState (ch, meterState);
            }
        }

        // The release tail would otherwise decay into subnormal numbers once the key falls silent.
        if (settled && n > 0)
            gainBallistics.reset();

        // Block channels beyond the gain's take the last gain channel.
        for (int ch = keyIsSeparate ? gainChannels : 0; ch < blockChannels; ++ch)
            juce::FloatVectorOperations::multiply (block.getChannelPointer ((size_t) ch),
                                                   gain.getReadPointer (juce::jmin (ch, gainChannels - 1)), n);

        if (firstChunk && n > 0 && meterActive)
            gainMeter = (blockChannels == 1 || gainChannels < 2) ? firstMetered[0] : (firstMetered[0] + firstMetered[1]) * SampleType (0.5);
    }

    // Each detector output in g becomes its target reduction. Below the quiet bound the level in dB lies
    // under the threshold for sure: quietReduction, no logarithm needed. For float the levels above it
    // take their logarithms and knees as one block; otherwise they are gathered first.
    void targetReductions (SampleType* g, int n, bool detectorRms, SampleType slope, SampleType quietReduction) noexcept
    {
        if constexpr (std::is_same_v<SampleType, float>)
        {
            int loud = 0, i = 0;
#if defined(__SSE2__) || defined(_M_X64)
            // sqrt and |x| as the scalar calls give them; "not at or below the bound" holds NaN too.
            const auto bound = _mm_set1_ps (quietBound), sign = _mm_set1_ps (-0.0f);
            auto louder = _mm_setzero_ps();
            for (; i + 4 <= n; i += 4)
            {
                auto v = _mm_loadu_ps (g + i);
                v = _mm_andnot_ps (sign, detectorRms ? _mm_sqrt_ps (v) : v);
                _mm_storeu_ps (g + i, v);
                louder = _mm_or_ps (louder, _mm_cmpnle_ps (v, bound));
            }
            loud = _mm_movemask_ps (louder);
#endif
            for (; i < n; ++i)
            {
                g[i] = std::abs (detectorRms ? std::sqrt (g[i]) : g[i]);
                loud |= g[i] <= quietBound ? 0 : 1;
            }
            if (loud == 0)
            {
                std::fill (g, g + n, quietReduction);
                return;
            }

            // Four quiet levels at a time skip their logarithm: their reduction is quietReduction whatever it gives.
            auto* reductions = loudDecibels.data();
            i = 0;
#if ZOD_LEVEL_BLOCKS_AVX2
            if (wide)
            {
                const float kneeSettings[4] = { threshold, knee, inverseKnee, slope };
                i = loudReductions8 (g, n, quietBound, quietReduction, rangeLimit ? range : std::numeric_limits<float>::infinity(), kneeSettings);
            }
#endif
#if (defined(__SSE2__) || defined(_M_X64)) && ZOD_LEVEL_BLOCKS_SSE2
            const Knee4 four (threshold, knee, inverseKnee, slope);
            const auto top = _mm_set1_ps (rangeLimit ? range : std::numeric_limits<float>::infinity());
            const auto quiet = _mm_set1_ps (quietReduction);
            for (; i + 4 <= n; i += 4)
            {
                const auto v = _mm_loadu_ps (g + i);
                const auto isQuiet = _mm_cmple_ps (v, bound);
                if (_mm_movemask_ps (isQuiet) == 0xf)
                {
                    _mm_storeu_ps (g + i, quiet);
                    continue;
                }
                // jmin (y, range) is y unless range < y: minps with y first.
                const auto limited = _mm_min_ps (four.reductions (levels::detail::gainsToDecibels4 (v)), top);
                _mm_storeu_ps (g + i, _mm_or_ps (_mm_and_ps (isQuiet, quiet), _mm_andnot_ps (isQuiet, limited)));
            }
#endif
            levels::gainsToDecibels (g + i, reductions + i, (size_t) (n - i));
            kneeReductions (reductions + i, reductions + i, (size_t) (n - i), threshold, knee, inverseKnee, slope);
            for (; i < n; ++i)
            {
                const auto limited = rangeLimit ? juce::jmin (reductions[i], range) : reductions[i];
                g[i] = g[i] <= quietBound ? quietReduction : limited;
            }
        }
        else
        {
            int numLoud = 0;
            for (int i = 0; i < n; ++i)
            {
                const auto magnitude = std::abs (detectorRms ? std::sqrt (g[i]) : g[i]);
                if (magnitude <= quietBound)
                {
                    g[i] = quietReduction;
                }
                else
                {
                    loudIndices[(size_t) numLoud] = i;
                    loudLevels[(size_t) numLoud++] = magnitude;
                }
            }
            toDecibels (loudLevels.data(), loudDecibels.data(), numLoud);
            for (int j = 0; j < numLoud; ++j)
                g[loudIndices[(size_t) j]] = reductionFor (loudDecibels[(size_t) j], slope);
        }
    }

    // levels::gainToDecibels of n magnitudes; for float a block at a time (LevelBlocks.h).
    static void toDecibels (const SampleType* magnitudes, SampleType* decibels, int n) noexcept
    {
        if constexpr (std::is_same_v<SampleType, float>)
        {
            levels::gainsToDecibels (magnitudes, decibels, (size_t) juce::jmax (0, n));
        }
        else
        {
            for (int i = 0; i < n; ++i)
                decibels[i] = levels::gainToDecibels (magnitudes[i]);
        }
    }

    // Each reduction in dB becomes its linear gain; a block of one reduction (nothing to duck: 0 dB)
    // converts once.
    void toGains (SampleType* g, int n) const noexcept
    {
        if (n <= 0)
            return;
        bool steady = true;
        for (int i = 1; i < n && steady; ++i)
            steady = std::memcmp (&g[i], &g[0], sizeof (SampleType)) == 0;

        if constexpr (std::is_same_v<SampleType, float>)
        {
            if (steady)
            {
                const auto steadyGain = levels::decibelsToGainLikeBlocks (-g[0]);
                std::fill (g, g + n, steadyGain);
                return;
            }
            int i = 0;
#if ZOD_LEVEL_BLOCKS_AVX2
            if (wide)
                i = (int) levels::reductionsToGains8 (g, (size_t) n);
#endif
            levels::reductionsToGains (g + i, g + i, (size_t) (n - i));
        }
        else
        {
            if (steady)
            {
                std::fill (g, g + n, levels::decibelsToGain (-g[0]));
                return;
            }
            for (int i = 0; i < n; ++i)
                g[i] = levels::decibelsToGain (-g[i]);
        }
    }

    SampleType getSlope() const noexcept
    {
        auto slope = SampleType (1) - SampleType (1) / ratio;
        return std::isfinite (slope) ? slope : SampleType (0);
    }

    SampleType reductionFor (SampleType levelDb, SampleType slope) const noexcept
    {
        const auto over = juce::jmax (SampleType (0), levelDb - threshold);
        auto y = over < SampleType (2) * knee ? juce::square (over * SampleType (0.5)) * inverseKnee : over - knee;
        y *= slope;
        return rangeLimit ? juce::jmin (y, range) : y;
    }

    // Key magnitudes at or below quietBound have a level in dB under the threshold, with half a dB to
    // spare for the rounding of the logarithm; negative when no magnitude is sure to.
    void updateQuietBound() noexcept
    {
        if (threshold == quietBoundThreshold)
            return;

        quietBoundThreshold = threshold;
        if (threshold >= SampleType (200))
            quietBound = std::numeric_limits<SampleType>::max();
        else if (threshold >= SampleType (-200))
            quietBound = (SampleType) std::pow (10.0, ((double) threshold - 0.5) / 20.0);
        else
            quietBound = SampleType (-1);
    }

    SampleType ratio = 1;
    SampleType threshold = -40;
    SampleType quietBoundThreshold = std::numeric_limits<SampleType>::quiet_NaN();
    SampleType quietBound = -1;
    SampleType attack = 1000;
    SampleType release = 10;
    SampleType range = 24;
    bool rangeLimit = false;
    Ballistics<SampleType> detector;
    Ballistics<SampleType> gainBallistics;
    zod::dsp::fork_free::AudioBuffer<SampleType> gain;
    SampleType knee = SampleType (1.9952624);        // 10^0.3: the knee spans twice this many dB
    SampleType inverseKnee = SampleType (0.5011872);
    Ballistics<SampleType> meterBallistics;
    SampleType gainMeter = 0;
    bool meterActive = true;
    // The level conversions run eight values at a time (to the same bits) where the processor has AVX2
    // and setWidePath allows it.
    bool wide = processorHasAvx2();
    // From beginChunk to endChunk: a pair of envelopes still to step, and whether the key lay apart
    // from the block.
    typename Ballistics<SampleType>::InstantAttackPair pair {};
    bool pairPending = false;
    bool chunkKeyIsSeparate = true;
    // Work space of one channel's key levels above the quiet bound, sized in prepare.
    zod::dsp::fork_free::Vector<int> loudIndices;
    zod::dsp::fork_free::Vector<SampleType> loudLevels, loudDecibels;
};

// Compressor tuned for ducking: ratio 10, instant attack, 90 ms release, RMS key detection.
class Ducker : public Compressor<float>
{
public:
    Ducker()
    {
        setRatio (10.0f);
        setAttack (0.0f);
        setRelease (90.0f);
        getDetector().setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);
    }
};

} // namespace zod::dsp
