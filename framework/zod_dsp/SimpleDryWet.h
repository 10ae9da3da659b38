#pragma once

#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_dsp/ForkFreeMemory.h"

#include <JuceHeader.h>

namespace zod::dsp
{

// Linear crossfade between a stored dry block and the wet block handed to mixWetSamples.
template <typename SampleType>
class SimpleDryWet
{
public:
    // Sizes the dry and gain buffers and prepares the mix ramp (set its length before).
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        dry.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
        dryGain.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
        mix.prepare (spec);
    }

    // The wet proportion, 0 (dry) to 1 (wet), ramping linearly.
    LinearSmoothedBuffer<SampleType>& getMix() noexcept { return mix; }

    void pushDrySamples (juce::dsp::AudioBlock<const SampleType> block) noexcept
    {
        jassert (block.getNumSamples() <= (size_t) dry.getNumSamples());
        const auto n = (int) juce::jmin (block.getNumSamples(), (size_t) dry.getNumSamples());
        drySampleCount = n;

        const auto numChannels = juce::jmin ((int) block.getNumChannels(), dry.getNumChannels());
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::copy (dry.getWritePointer (ch), block.getChannelPointer ((size_t) ch), n);
    }

    void mixWetSamples (juce::dsp::AudioBlock<SampleType> wet) noexcept
    {
        mixWetSamples (wet, mix.fillBlock (wet.getNumSamples()));
    }

    // wet := wet * g + dry * (1 - g), per sample; g from one channel for all, or one per channel.
    void mixWetSamples (juce::dsp::AudioBlock<SampleType> wet, juce::dsp::AudioBlock<const SampleType> wetGains) noexcept
    {
        const auto gainChannels = (int) wetGains.getNumChannels();
        const auto gainSamples = (int) wetGains.getNumSamples();
        jassert (gainChannels > 0 && drySampleCount >= 0);
        if (gainChannels == 0 || gainSamples == 0)
            return;

        const auto m = juce::jlimit (0, dryGain.getNumSamples(), drySampleCount);
        const auto wetSamples = (int) wet.getNumSamples();
        const auto wetChannels = (int) wet.getNumChannels();
        const auto dryChannels = dry.getNumChannels();
        const auto gainCopies = juce::jmin (dryGain.getNumChannels(), gainChannels);

        for (int ch = 0; ch < gainCopies; ++ch)
        {
            auto* dg = dryGain.getWritePointer (ch);
            const auto* g = wetGains.getChannelPointer ((size_t) ch);
            const auto copied = juce::jmin (m, gainSamples);
            juce::FloatVectorOperations::copy (dg, g, copied);
            // A gain block shorter than the dry block holds its last value.
            if (copied < m)
                juce::FloatVectorOperations::fill (dg + copied, g[gainSamples - 1], m - copied);
            juce::FloatVectorOperations::negate (dg, dg, m);
            juce::FloatVectorOperations::add (dg, (SampleType) 1, m);
        }

        // Channels beyond the gain block's use its last channel.
        for (int ch = 0; ch < wetChannels; ++ch)
            juce::FloatVectorOperations::multiply (wet.getChannelPointer ((size_t) ch),
                                                   wetGains.getChannelPointer ((size_t) juce::jmin (ch, gainChannels - 1)),
                                                   juce::jmin (gainSamples, wetSamples));

        if (gainCopies == 0)
            return;

        for (int ch = 0; ch < dryChannels; ++ch)
            juce::FloatVectorOperations::multiply (dry.getWritePointer (ch), dryGain.getReadPointer (juce::jmin (ch, gainCopies - 1)), m);

        const auto added = juce::jmin (m, wetSamples);
        for (int ch = 0; ch < juce::jmin (wetChannels, dryChannels); ++ch)
            juce::FloatVectorOperations::add (wet.getChannelPointer ((size_t) ch), dry.getReadPointer (ch), added);
    }

    int getDrySampleCount() const noexcept { return drySampleCount; }

private:
    int drySampleCount = -1;
    LinearSmoothedBuffer<SampleType> mix;
    zod::dsp::fork_free::AudioBuffer<SampleType> dry;
    zod::dsp::fork_free::AudioBuffer<SampleType> dryGain;
};

} // namespace zod::dsp
