#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/LinearSmoothedBuffer.h"

// Blends a processed block with a stored copy of the unprocessed one: wet × g + dry × (1 − g) per sample.
// The gain g comes either from the own ramp (`mix`, whose target the owner sets) or from a caller's block.
// Everything is sized in prepare(); the mixing calls only run vector operations over existing buffers.
template <typename SampleType>
class SimpleDryWet
{
public:
    SimpleDryWet() = default;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        const auto numChannels = (int) spec.numChannels;
        const auto numSamples = (int) spec.maximumBlockSize;

        dryBuffer.setSize (numChannels, numSamples);
        gainBuffer.setSize (numChannels, numSamples);
        dryBuffer.clear();
        gainBuffer.clear();
        numDrySamples = 0;

        mix.setRampLength (0.05f);
        mix.prepare (spec);
        mix.setCurrentAndTargetValue ((SampleType) 0);
    }

    void pushDrySamples (juce::dsp::AudioBlock<SampleType> block)
    {
        // Never more than the prepared block: a longer block keeps only its first part as dry signal.
        numDrySamples = juce::jmin ((int) block.getNumSamples(), dryBuffer.getNumSamples());

        const auto numCopied = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels());

        for (int ch = 0; ch < numCopied; ++ch)
            juce::FloatVectorOperations::copy (dryBuffer.getWritePointer (ch), block.getChannelPointer ((size_t) ch), numDrySamples);

        // A block with fewer channels must not let an older block's audio through on the others.
        for (int ch = numCopied; ch < dryBuffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clear (dryBuffer.getWritePointer (ch), numDrySamples);
    }

    void mixWetSamples (juce::dsp::AudioBlock<SampleType> wet)
    {
        mixWetSamples (wet, mix.fillBlock (wet.getNumSamples()), true);
    }

    void mixWetSamples (juce::dsp::AudioBlock<SampleType> wet, juce::dsp::AudioBlock<SampleType> gain, bool gainIsWet)
    {
        const auto numGainChannels = (int) gain.getNumChannels();
        const auto numGainSamples = (int) gain.getNumSamples();

        if (! gainIsWet)
            for (int ch = 0; ch < numGainChannels; ++ch)
                complement (gain.getChannelPointer ((size_t) ch), numGainSamples);

        if (numGainChannels == 0 || numGainSamples == 0)
            return;

        const auto numWetChannels = (int) wet.getNumChannels();
        const auto numScaled = juce::jmin (numGainSamples, (int) wet.getNumSamples());

        // Dry samples only count where a gain exists for them.
        const auto numDry = juce::jmax (0, juce::jmin (numDrySamples, numGainSamples));
        const auto numDryGains = juce::jmin (numGainChannels, gainBuffer.getNumChannels());

        for (int ch = 0; ch < numDryGains; ++ch)
        {
            auto* dryGain = gainBuffer.getWritePointer (ch);
            juce::FloatVectorOperations::copy (dryGain, gain.getChannelPointer ((size_t) ch), numDry);
            complement (dryGain, numDry);
        }

        const auto numMixed = juce::jmin (numDry, (int) wet.getNumSamples());

        for (int ch = 0; ch < numWetChannels; ++ch)
        {
            auto* out = wet.getChannelPointer ((size_t) ch);
            juce::FloatVectorOperations::multiply (out, gain.getChannelPointer ((size_t) gainChannelFor (ch, numGainChannels)), numScaled);

            if (ch >= dryBuffer.getNumChannels() || numDryGains == 0)
                continue;

            auto* dry = dryBuffer.getWritePointer (ch);
            juce::FloatVectorOperations::multiply (dry, gainBuffer.getReadPointer (gainChannelFor (ch, numDryGains)), numDry);
            juce::FloatVectorOperations::add (out, dry, numMixed);
        }
    }

    int numDrySamples = -1;
    zod::dsp::LinearSmoothedBuffer<SampleType> mix;
    zod::dsp::fork_free::AudioBuffer<SampleType> dryBuffer;
    zod::dsp::fork_free::AudioBuffer<SampleType> gainBuffer;

private:
    // A one-channel gain drives every channel; otherwise channel c follows gain channel c, the last one when short.
    static int gainChannelFor (int channel, int numGainChannels) noexcept
    {
        return numGainChannels == 1 ? 0 : juce::jmin (channel, numGainChannels - 1);
    }

    static void complement (SampleType* data, int numSamples) noexcept
    {
        juce::FloatVectorOperations::negate (data, data, numSamples);
        juce::FloatVectorOperations::add (data, (SampleType) 1, numSamples);
    }
};
