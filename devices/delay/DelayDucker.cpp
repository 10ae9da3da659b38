#include "devices/delay/DelayDucker.h"

#include "framework/zod_dsp/Levels.h"
#include "framework/zod_dsp/Samples.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using zod::dsp::sameBits;
using zod::dsp::levels::decibelsToGain;
using zod::dsp::levels::gainToDecibels;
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
    unityHeld = decibelsToGain (-1.0e-8f) == 1.0f && decibelsToGain (-0.5e-8f) == 1.0f ? 1.0e-8f : 0.0f;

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
}

void DelayDucker::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    gains.setSize (numChannels, (int) spec.maximumBlockSize);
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

float DelayDucker::reductionDb (float levelDb) const noexcept
{
    const auto over = juce::jmax (0.0f, levelDb - threshold);
    auto y = over < 2.0f * knee ? juce::square (over * 0.5f) * inverseKnee : over - knee;

    auto slope = 1.0f - 1.0f / ratio;
    if (! std::isfinite (slope))
        slope = 0;

    return y * slope;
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

void DelayDucker::computeGains (juce::dsp::AudioBlock<const float> key, int numSamples, int blockChannels) noexcept
{
    const auto gainChannels = gains.getNumChannels();
    jassert (numSamples <= gains.getNumSamples());
    const auto n = juce::jmin (numSamples, gains.getNumSamples());
    if (n <= 0 || gainChannels == 0)
        return;

    updateGate();

    const auto keyChannels = (int) key.getNumChannels();
    const auto keySamples = (int) key.getNumSamples();
    bool settled = true;

    const auto detectorAttack = detector.cteAttack, detectorRelease = detector.cteRelease;
    const auto heldAttack = gainBallistics.cteAttack, heldRelease = gainBallistics.cteRelease;
    const auto below = gate;
    // The detector's attack and release times are equal (both instant), so it needs no choice.
    const bool oneDetectorCte = sameBits (detectorAttack, detectorRelease);
    const bool instantDetector = oneDetectorCte && sameBits (detectorAttack, 0.0f);

    for (int ch = 0; ch < gainChannels; ++ch)
    {
        auto* g = gains.getWritePointer (ch);
        const auto* k = keyChannels > 0 && keySamples > 0 ? key.getChannelPointer ((size_t) juce::jmin (ch, keyChannels - 1)) : nullptr;
        const auto lastKey = keySamples - 1;
        auto level = detector.state[(size_t) ch];
        auto held = gainBallistics.state[(size_t) ch];
        bool allUnity = true;

        // First the reductions in dB, then their gains: the conversion loop stays free of the
        // detector's state and the detector's loop free of library calls.
        for (int i = 0; i < n; ++i)
        {
#if defined(__SSE2__)
            // With an instant detector (both times 0) and a finite level, each new level is exactly the
            // squared key sample (the old level is weighed by 0), so four samples that all stay under
            // the gate are tested in one go: with nothing held everything stays at 0, otherwise the
            // held reduction only releases.
            if (instantDetector && k != nullptr && std::isfinite (level))
            {
                const auto gate4 = _mm_set1_ps (below);
                while (i + 4 <= n && i + 3 <= lastKey)
                {
                    const auto x = _mm_loadu_ps (k + i);
                    const auto squared = _mm_mul_ps (x, x);
                    if (_mm_movemask_ps (_mm_cmplt_ps (_mm_sqrt_ps (squared), gate4)) != 0xf)
                        break;

                    if (held == 0.0f)
                    {
                        held = 0.0f;
                        _mm_storeu_ps (g + i, _mm_setzero_ps());
                    }
                    else
                    {
                        for (int j = 0; j < 4; ++j)
                        {
                            held = held == 0.0f ? 0.0f : heldRelease * held;
                            g[i + j] = held;
                        }
                    }
                    level = _mm_cvtss_f32 (_mm_shuffle_ps (squared, squared, 0xff));
                    i += 4;
                }

                if (i >= n)
                    break;
            }
#endif

            // RMS detection.
            const auto keySample = k != nullptr ? k[i < lastKey ? i : lastKey] : 0.0f;
            const auto squared = keySample * keySample;
            const auto cte = oneDetectorCte || squared > level ? detectorAttack : detectorRelease;
            level = squared + cte * (level - squared);
            const auto rms = std::sqrt (level);

            // Under the gate the level is at or below the threshold, which reduces by exactly 0;
            // with nothing held either, the ballistics stay at 0.
            if (rms < below)
            {
                held = held == 0.0f ? 0.0f : heldRelease * held;
                g[i] = held;
                continue;
            }

            const auto input = std::abs (reductionDb (gainToDecibels (rms)));
            held = input + (input > held ? heldAttack : heldRelease) * (held - input);
            g[i] = held;
        }

        int converted = 0;
        for (int i = 0; i < n; ++i)
            converted |= g[i] <= unityHeld ? 0 : 1;

        if (converted == 0)
        {
            std::fill (g, g + n, 1.0f);
        }
        else
        {
            int reduced = 0;
            for (int i = 0; i < n; ++i)
            {
                g[i] = g[i] <= unityHeld ? 1.0f : decibelsToGain (-g[i]);
                reduced |= g[i] == 1.0f ? 0 : 1;
            }
            allUnity = reduced == 0;
        }

        detector.state[(size_t) ch] = level;
        gainBallistics.state[(size_t) ch] = held;
        unity[(size_t) ch] = allUnity;

        // The reduction at the block's last sample is what the ballistics hold now.
        if (held >= 1.0e-15f)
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
