#pragma once

#include <JuceHeader.h>

#include "devices/SimpleDryWet.h"

// wet = wet × g + dry × (1 − g) in one pass per channel, with the arithmetic of the mixer's
// mixWetSamples (gain block as wet gain) where the dry samples come from a caller's block that still
// holds them: no copy into the mixer, no separate passes. Returns false, doing nothing, for shapes
// the mixer would handle differently (more channels than it was prepared for, short dry or gain).
inline bool mixInOnePass (const SimpleDryWet<float>& mixer, juce::dsp::AudioBlock<float> wet,
                          juce::dsp::AudioBlock<const float> dry, juce::dsp::AudioBlock<const float> gain) noexcept
{
    const auto n = wet.getNumSamples();
    const auto numWet = wet.getNumChannels();
    const auto numGain = gain.getNumChannels();
    const auto mixerChannels = (size_t) mixer.dryBuffer.getNumChannels();

    if (numGain == 0 || gain.getNumSamples() != n || dry.getNumSamples() < n || dry.getNumChannels() < numWet
        || numWet > mixerChannels || numGain > mixerChannels || n > (size_t) mixer.dryBuffer.getNumSamples())
        return false;

    for (size_t ch = 0; ch < numWet; ++ch)
    {
        auto* out = wet.getChannelPointer (ch);
        const auto* d = dry.getChannelPointer (ch);
        const auto* g = gain.getChannelPointer (numGain == 1 ? 0 : juce::jmin (ch, numGain - 1));
        for (size_t i = 0; i < n; ++i)
            out[i] = out[i] * g[i] + d[i] * (1.0f - g[i]);
    }
    return true;
}
