#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"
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
    // A request longer than the prepared block is cut to the buffer, never written past it. One copy
    // for its many callers, which would cost more in instruction-cache misses inlined.
    __attribute__ ((noinline)) juce::dsp::AudioBlock<SampleType> fillBlock (size_t numSamples) noexcept
    {
        jassert (numSamples <= (size_t) buffer.getNumSamples());
        const auto n = juce::jmin (numSamples, (size_t) buffer.getNumSamples());
        const auto numChannels = (size_t) buffer.getNumChannels();
        auto* const* channels = buffer.getArrayOfWritePointers();

        if (n > 0 && numChannels > 0)
        {
            if (smoother.isSmoothing())
            {
                fillRamp (channels, numChannels, n);
            }
            else
            {
                const auto target = smoother.getTargetValue();

                for (size_t ch = 0; ch < numChannels; ++ch)
                    fillValues (channels[ch], target, n);
            }
        }

        return juce::dsp::AudioBlock<SampleType> (channels, numChannels, n);
    }

private:
    // A running ramp into every channel: out of line, so that a block at rest stays short.
    __attribute__ ((noinline)) void fillRamp (SampleType* const* channels, size_t numChannels, size_t n) noexcept
    {
        auto* first = channels[0];

        smoother.fill (first, n);

        for (size_t ch = 1; ch < numChannels; ++ch)
            juce::FloatVectorOperations::copy (channels[ch], first, (int) n);
    }

    static int rampLengthInSamples (double rate, float seconds) noexcept
    {
        const auto samples = std::floor (rate * (double) seconds);

        if (! (samples > 0.0))
            return 0;

        return samples >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) samples;
    }

    // juce::SmoothedValue's linear ramp with its very arithmetic (the same values, step for step), and a
    // fill of many values at once whose loop keeps the ramp in registers and tests its end once.
    struct LinearRamp
    {
        SampleType current = 0, target = 0, step = 0;
        int countdown = 0, stepsToTarget = 0;

        bool isSmoothing() const noexcept { return countdown > 0; }
        SampleType getCurrentValue() const noexcept { return current; }
        SampleType getTargetValue() const noexcept { return target; }

        void setCurrentAndTargetValue (SampleType newValue) noexcept
        {
            target = current = newValue;
            countdown = 0;
        }

        void reset (int numSteps) noexcept
        {
            stepsToTarget = numSteps;
            setCurrentAndTargetValue (target);
        }

        void setTargetValue (SampleType newValue) noexcept
        {
            if (newValue == target)
                return;
            if (stepsToTarget <= 0)
            {
                setCurrentAndTargetValue (newValue);
                return;
            }
            target = newValue;
            countdown = stepsToTarget;
            step = (target - current) / (SampleType) countdown;
        }

        SampleType getNextValue() noexcept
        {
            if (! isSmoothing())
                return target;
            --countdown;
            if (isSmoothing())
                current += step;
            else
                current = target;
            return current;
        }

        SampleType skip (int numSamples) noexcept
        {
            if (numSamples >= countdown)
            {
                setCurrentAndTargetValue (target);
                return target;
            }
            current += step * (SampleType) numSamples;
            countdown -= numSamples;
            return current;
        }

        // The next n values of getNextValue(): the steps before the last add the step, the last and
        // any after it are the target (a finished ramp holds current == target).
        void fill (SampleType* out, size_t n) noexcept
        {
            const auto adding = juce::jmin (n, (size_t) juce::jmax (0, countdown - 1));
            auto value = current;
            for (size_t i = 0; i < adding; ++i)
            {
                value += step;
                out[i] = value;
            }
            current = value;
            countdown -= (int) adding;
            if (adding < n)
            {
                current = target;
                countdown = 0;
                for (auto i = adding; i < n; ++i)
                    out[i] = target;
            }
        }
    };

    double sampleRate = -1.0;
    // One step above the float nearest 0.02 s, so the ramp is a whole 882 samples at 44.1 kHz, not 881.
    float rampLengthSeconds = 0.020000001f;
    LinearRamp smoother;
    zod::dsp::fork_free::AudioBuffer<SampleType> buffer;
};

} // namespace zod::dsp
