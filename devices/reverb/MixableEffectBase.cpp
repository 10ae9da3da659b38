/*
 * Keeps each channel's wet-level ramp aimed at the mix percentage in decibels, or at the floor
 * while unpowered. Setting mix or power retargets every ramp, and prepare sizes the ramps before
 * the effect's own initialize.
 */
#include "devices/reverb/MixableEffectBase.h"

#include <cmath>

void MixableEffectBase::setMix (double newMixPercent)
{
    mix = newMixPercent;
    updateMixTargets();
}

void MixableEffectBase::setIsPowered (bool shouldBePowered)
{
    powered = shouldBePowered;
    updateMixTargets();
}

void MixableEffectBase::prepare (const juce::dsp::ProcessSpec& spec)
{
    mixSmoothers.resize ((size_t) spec.numChannels);
    for (auto& smoother : mixSmoothers)
        smoother.reset (spec.sampleRate, rampTime);
    sampleRate = spec.sampleRate;
    initialize (spec);
}

void MixableEffectBase::updateMixTargets()
{
    // Example: mix 50 and powered gives 0.5, about -6.02 dB; unpowered gives 0, so the floor.
    const auto amount = (powered ? mix : 0.0) / 100.0;
    // NaN and non-positive amounts both land on the floor.
    auto level = amount > 0.0 ? (float) (20.0 * std::log10 (amount)) : minimumMixDb;
    if (! (level >= minimumMixDb))
        level = minimumMixDb;

    for (auto& smoother : mixSmoothers)
        if (smoother.getTargetValue() != level)
            smoother.setTargetValue (level);
}
