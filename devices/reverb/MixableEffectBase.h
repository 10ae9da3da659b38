#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"
#include <vector>

// Base of the reverb's sample-processing classes: a wet level that ramps per channel and the
// hooks an owner may call around its own processing. Owners run prepare() before processing;
// nothing here allocates afterwards.
class MixableEffectBase
{
public:
    virtual ~MixableEffectBase() = default;

    virtual void setMix (double newMixPercent);
    virtual void setIsPowered (bool shouldBePowered);
    virtual void initialize (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void processBuffer (juce::AudioBuffer<float>& buffer) = 0;
    virtual void processBufferDry (juce::AudioBuffer<float>&) {}
    virtual void preProcessBuffer (juce::AudioBuffer<float>&) {}
    virtual void postProcessBuffer (juce::AudioBuffer<float>&) {}
    virtual float processSample (float sample, int /*channel*/) { return sample; }
    virtual float processSampleDry (float sample, int /*channel*/) { return sample; }

    // Sizes the mix ramps, stores the sample rate, then lets the effect size itself.
    void prepare (const juce::dsp::ProcessSpec& spec);

    double getMix() const noexcept { return mix; }
    bool isPowered() const noexcept { return powered; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getRampTime() const noexcept { return rampTime; }
    const zod::dsp::fork_free::Vector<juce::SmoothedValue<float>>& getMixSmoothers() const noexcept { return mixSmoothers; }

    static constexpr float minimumMixDb = -100.0f;

protected:
    double rampTime = 0.035;
    bool powered = true;
    double mix = 100.0;
    double sampleRate = 48000.0;
    zod::dsp::fork_free::Vector<juce::SmoothedValue<float>> mixSmoothers;

private:
    void updateMixTargets();
};
