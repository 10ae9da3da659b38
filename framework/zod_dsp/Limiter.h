#pragma once

#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "framework/zod_dsp/Levels.h"

#include <cstring>

#include <JuceHeader.h>

namespace zod::dsp
{

// Peak limiter at 0 dBFS: instant attack, 300 ms release, one gain curve for all channels.
template <typename SampleType>
class Limiter
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        envelope.prepare (spec);
        work.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
        envelope.setAttackTime (0);
        envelope.setReleaseTime (300);
    }

    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept
    {
        auto block = context.getOutputBlock();
        const auto chunk = (size_t) work.getNumSamples();
        jassert (chunk > 0 && work.getNumChannels() > 0);
        if (chunk == 0 || work.getNumChannels() == 0)
            return;

        // A block longer than prepared is limited chunk by chunk rather than overrunning the work buffer.
        for (size_t start = 0; start < block.getNumSamples(); start += chunk)
            processChunk (block.getSubBlock (start, juce::jmin (chunk, block.getNumSamples() - start)));
    }

    // True when process() would leave the block exactly as it is: the envelope rests at 0 and every
    // sample is finite and at most 0.999 in magnitude, so the excess is 0 throughout and every gain 1.
    bool passesUnchanged (juce::dsp::AudioBlock<const SampleType> block) const noexcept
    {
        if (work.getNumChannels() == 0 || envelope.getNumChannels() == 0 || envelope.getState (0) != SampleType (0))
            return false;

        int louder = 0;
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* x = block.getChannelPointer (ch);
            // Without an early exit, so that it vectorises; NaN is not at or below the bound.
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                louder |= std::abs (x[i]) <= SampleType (0.999) ? 0 : 1;
        }
        return louder == 0;
    }

private:
    void processChunk (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        const auto n = (int) block.getNumSamples();
        // Only the block's own channels count: a narrower block must not see older audio in the rest.
        const auto numChannels = juce::jmin ((int) block.getNumChannels(), work.getNumChannels());
        if (numChannels == 0 || n == 0)
            return;

        auto* peak = work.getWritePointer (0);
        juce::FloatVectorOperations::abs (peak, block.getChannelPointer (0), n);

        for (int ch = 1; ch < numChannels; ++ch)
        {
            auto* channel = work.getWritePointer (ch);
            juce::FloatVectorOperations::abs (channel, block.getChannelPointer ((size_t) ch), n);
            juce::FloatVectorOperations::max (peak, peak, channel, n);
        }

        SampleType level = 0;
        SampleType lastLevel = 0, lastGain = levels::decibelsToGain (-lastLevel);
        for (int i = 0; i < n; ++i)
        {
            // At or below full scale the level in dB is not positive, so the excess is 0 without a logarithm.
            const auto excess = std::abs (peak[i]) <= SampleType (0.999) ? SampleType (0)
                                                                          : juce::jmax (SampleType (0), levels::gainToDecibels (peak[i]));
            level = envelope.processSample (0, excess);

            // A steady level repeats its gain: only a new value needs the power.
            if (std::memcmp (&level, &lastLevel, sizeof (SampleType)) != 0)
            {
                lastLevel = level;
                lastGain = levels::decibelsToGain (-level);
            }
            peak[i] = lastGain;
        }

        // The release tail would otherwise decay into subnormal numbers during silence.
        if (level < SampleType (1.0e-15))
            envelope.reset();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                // The last stage: never hand on inf or NaN, nor a sample that the gain, rounded on its way
                // through decibels, left a few steps above full scale.
                const auto y = data[i] * peak[i];
                data[i] = std::isfinite (y) ? juce::jlimit (SampleType (-1), SampleType (1), y) : SampleType (0);
            }
        }
    }

    Ballistics<SampleType> envelope;
    zod::dsp::fork_free::AudioBuffer<SampleType> work;
};

} // namespace zod::dsp
