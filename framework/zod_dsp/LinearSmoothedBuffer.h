#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/VectorFill.h"

#include <cmath>
#include <limits>

namespace zod::dsp
{

// A linear ramp that renders itself into a block of its own, so a parameter's per-sample values can be
// handed to the audio code as one AudioBlock. Channel 0 carries the ramp; further channels are copies.
template <typename SampleType>
class LinearSmoothedBuffer
{
public:
    LinearSmoothedBuffer() = default;

    // Takes effect at the next prepare() or reset().
    void setRampLength (float seconds) noexcept { rampLengthSeconds = seconds; }
    float getRampLength() const noexcept { return rampLengthSeconds; }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        reset();
        buffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    }

    // Recomputes the ramp length in samples for the stored sample rate and ends any running ramp.
    // Allocates nothing, so owners may call it on the audio thread.
    void reset() noexcept
    {
        if (sampleRate > -1.0)
            smoother.reset (rampLengthInSamples (sampleRate, rampLengthSeconds));
    }

    void setTargetValue (SampleType newValue) noexcept
    {
        // A non-finite target would poison the ramp for good; the previous target stands instead.
        if (! std::isfinite (newValue))
            return;

        smoother.setTargetValue (newValue);
    }

    void setCurrentAndTargetValue (SampleType newValue) noexcept
    {
        if (std::isfinite (newValue))
            smoother.setCurrentAndTargetValue (newValue);
    }

    SampleType getNextValue() noexcept { return smoother.getNextValue(); }
    // Moves the ramp on by numSamples at once: the same end as that many values taken, to within the
    // rounding of one multiplication instead of numSamples additions.
    void skip (int numSamples) noexcept
    {
        if (numSamples > 0)
            smoother.skip (numSamples);
    }
    SampleType getCurrentValue() const noexcept { return smoother.getCurrentValue(); }
    SampleType getTargetValue() const noexcept { return smoother.getTargetValue(); }
    bool isSmoothing() const noexcept { return smoother.isSmoothing(); }

    int getRampLengthInSamples() const noexcept { return sampleRate > -1.0 ? rampLengthInSamples (sampleRate, rampLengthSeconds) : 0; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The next numSamples values as a view into the own buffer, valid until the next fill or prepare.
    // A request longer than the prepared block is cut to the buffer, never written past it.
    juce::dsp::AudioBlock<SampleType> fillBlock (size_t numSamples) noexcept
    {
        jassert (numSamples <= (size_t) buffer.getNumSamples());
        const auto n = juce::jmin (numSamples, (size_t) buffer.getNumSamples());
        const auto numChannels = buffer.getNumChannels();

        if (n > 0 && numChannels > 0)
        {
            if (smoother.isSmoothing())
            {
                auto* first = buffer.getWritePointer (0);

                for (size_t i = 0; i < n; ++i)
                    first[i] = smoother.getNextValue();

                for (int ch = 1; ch < numChannels; ++ch)
                    juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), first, (int) n);
            }
            else
            {
                const auto target = smoother.getTargetValue();

                for (int ch = 0; ch < numChannels; ++ch)
                    fillValues (buffer.getWritePointer (ch), target, n);
            }
        }

        return juce::dsp::AudioBlock<SampleType> (buffer).getSubBlock (0, n);
    }

private:
    static int rampLengthInSamples (double rate, float seconds) noexcept
    {
        const auto samples = std::floor (rate * (double) seconds);

        if (! (samples > 0.0))
            return 0;

        return samples >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) samples;
    }

    double sampleRate = -1.0;
    // One step above the float nearest 0.02 s, so the ramp is a whole 882 samples at 44.1 kHz, not 881.
    float rampLengthSeconds = 0.020000001f;
    juce::SmoothedValue<SampleType, juce::ValueSmoothingTypes::Linear> smoother;
    juce::AudioBuffer<SampleType> buffer;
};

} // namespace zod::dsp
