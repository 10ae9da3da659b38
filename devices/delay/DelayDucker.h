#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include "framework/zod_dsp/Ballistics.h"

#include <vector>

// The delay's ducking compressor: ratio 10, instant attack, RMS key detection, gain ballistics in dB
// and a slow meter of the applied gain, computing exactly what zod::dsp::Ducker computes, sample for
// sample, its level conversions a block at a time (LevelBlocks.h). Two shortcuts leave the numbers
// unchanged: while the key stays clearly below the threshold and the gain rests at unity, no level or
// gain conversion runs (the gain is exactly 1); and the meter stops once a constant input has brought
// it to a fixed point.
//
// The gains are handed out rather than applied, so the owner can duck and mix in one pass.
class DelayDucker
{
public:
    DelayDucker();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // On a processor with AVX2 the level conversions run eight values at a time (the default), to the
    // same bits; off forces four. Returns whether the eight-value path is in use.
    bool setWidePath (bool allowed) noexcept;

    void setThreshold (float dB) noexcept;
    void setRelease (float ms) noexcept;

    // Computes the gains of numSamples (at most the prepared block size) from the key, whose last
    // channel also keys any further gain channel. blockChannels is the channel count of the block the
    // gains will be applied to, which decides how the meter reading is taken.
    void computeGains (juce::dsp::AudioBlock<const float> key, int numSamples, int blockChannels) noexcept;

    // computeGains in two halves, for an owner that steps the gain envelopes of a stereo key inside a
    // loop of its own, so that their recursions overlap its own: beginGains, then, where
    // pendingEnvelopes() is not null, its step for every sample from 0 to numSamples - 1 in order, then
    // endGains. Nothing else of the ducker runs in between.
    void beginGains (juce::dsp::AudioBlock<const float> key, int numSamples, int blockChannels) noexcept;
    zod::dsp::Ballistics<float>::InstantAttackPair* pendingEnvelopes() noexcept { return pairPending ? &pair : nullptr; }
    void endGains() noexcept;

    // The gains for a channel of the block; channels beyond the prepared ones use the last.
    const float* getGains (int channel) const noexcept { return gains.getReadPointer (gainChannelFor (channel)); }
    // True when every gain of the channel in the last computeGains was exactly 1.
    bool isUnity (int channel) const noexcept { return unity[(size_t) gainChannelFor (channel)]; }

    // Smoothed linear gain at the start of the last block.
    float getGainMeter() const noexcept { return gainMeter; }
    // The meter runs only while something shows it; off, it keeps its last value. Switched on again
    // it starts from the next block's first gain, as if that gain had held all along.
    void setGainMeterActive (bool shouldBeActive) noexcept
    {
        meterRestart = meterRestart || (shouldBeActive && ! meterActive);
        meterActive = shouldBeActive;
    }

private:
    // juce::dsp::BallisticsFilter's arithmetic, with its state open to the shortcuts above.
    struct Ballistics
    {
        void prepare (double sampleRate, int numChannels);
        void setAttackTime (float ms) noexcept;
        void setReleaseTime (float ms) noexcept;
        void reset() noexcept;
        float limitedCte (float ms) const noexcept;

        zod::dsp::fork_free::Vector<float> state;
        double expFactor = -0.142;
        float attackTime = 1.0f, releaseTime = 100.0f;
        float cteAttack = 0.0f, cteRelease = 0.0f;
    };

    int gainChannelFor (int channel) const noexcept { return juce::jlimit (0, juce::jmax (0, gains.getNumChannels() - 1), channel); }
    // The knee's reduction is scaled by this (1 - 1 / ratio).
    float reductionSlope() const noexcept;
    void updateGate() noexcept;
    // A channel's gain envelope from the reductions waiting in its gains (over the gate), or from none
    // (all quiet), then its gains.
    void followReductions (int channel, bool loud, int numSamples) noexcept;
    // The gains of a channel's envelope, in place; resting at unity, all of them 1.
    void finishGains (int channel, bool restingAtUnity, int numSamples) noexcept;

    Ballistics detector, gainBallistics, meterBallistics;
    zod::dsp::fork_free::AudioBuffer<float> gains;
    // One channel's key levels; sized in prepare.
    zod::dsp::fork_free::AudioBuffer<float> keyLevels;
    zod::dsp::fork_free::Vector<bool> unity;
    // The meter's output at the first sample of the last block, per gain channel.
    zod::dsp::fork_free::Vector<float> meterStart;
    float ratio = 10.0f;
    float threshold = -40.0f;
    float attack = 0.0f;
    float release = 90.0f;
    // Key levels below this (linear) are below the threshold whatever the rounding of the dB conversion.
    float gate = 0.0f;
    float gateThreshold = 0.0f;
    bool gateValid = false;
    float gainMeter = 0.0f;
    // Between beginGains and endGains: the block's length and channels, and the paired envelopes.
    zod::dsp::Ballistics<float>::InstantAttackPair pair {};
    int pendingSamples = 0, pendingBlockChannels = 0;
    bool pairPending = false;
    bool meterActive = true, meterRestart = false;
    bool wide = false;
    // Reductions up to this many dB give a gain of exactly 1.
    float unityHeld = 0.0f;

    static constexpr float knee = 1.9952624f; // 10^0.3: the knee spans twice this many dB
    static constexpr float inverseKnee = 0.5011872f;
};
