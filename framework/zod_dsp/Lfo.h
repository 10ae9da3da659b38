#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include <cstdint>
#include <vector>

namespace zod::dsp
{

// Phase accumulator in cycles, kept in [0, 1).
template <typename SampleType>
class Phase
{
public:
    void setSampleRate (double rate) noexcept;
    SampleType getSampleRate() const noexcept { return sampleRate; }
    SampleType getInverseSampleRate() const noexcept { return inverseSampleRate; }

    void setFrequency (SampleType hz) noexcept { frequency = hz; }
    SampleType getFrequency() const noexcept { return frequency; }

    // Added to the phase when it is written out; never accumulated.
    void setPhaseOffset (SampleType offset) noexcept { phaseOffset = offset; }
    SampleType getPhaseOffset() const noexcept { return phaseOffset; }

    void setPhase (SampleType newPhase) noexcept { phase = wrap (newPhase); }
    SampleType getPhase() const noexcept { return phase; }

    // Phase step per sample, in cycles.
    void setIncrement (SampleType newIncrement) noexcept { increment = std::isfinite (newIncrement) ? newIncrement : SampleType (0); }
    SampleType getIncrement() const noexcept { return increment; }

    // Writes the phase ramp into every channel of out and advances by out's length. With a rate block
    // (channel 0, in multiples of the frequency) the increment follows it per sample; an empty rate
    // block keeps the stored increment.
    void generateNormal (juce::dsp::AudioBlock<SampleType> out, juce::dsp::AudioBlock<const SampleType> rate) noexcept;
    // The same over one channel (out may be null: the phase only advances); rates holds numRates values.
    void generateNormal (SampleType* out, size_t n, const SampleType* rates, size_t numRates) noexcept;

    void advance() noexcept { phase = wrap (phase + increment); }

    // One subtraction in the normal case; anything further out (negative or fast rates, NaN) is folded
    // back too, so a bad rate can never push the phase out of range for good.
    static SampleType wrap (SampleType v) noexcept
    {
        if (v >= SampleType (1))
            v -= SampleType (1);

        if (v >= SampleType (0) && v < SampleType (1))
            return v;

        if (! std::isfinite (v))
            return SampleType (0);

        v -= std::floor (v);
        return v < SampleType (1) ? v : SampleType (0);
    }

private:
    SampleType sampleRate = SampleType (44100);
    SampleType inverseSampleRate = SampleType (1) / SampleType (44100);
    SampleType frequency = SampleType (1);
    SampleType phaseOffset = SampleType (0);
    SampleType phase = SampleType (0);
    SampleType increment = SampleType (0);
};

// Advances `count` phases by `steps` samples each at their stored increments, exactly as
// generateNormal (nullptr, steps, nullptr, 0) advances each one: up to four at once in one register
// while they run in the plain range (phase and increment in [0, 1)), where every lane takes the scalar
// operations.
void advancePhasesTogether (Phase<float>* const* phases, size_t count, size_t steps) noexcept;

// Turns a phase into a shaped control signal, bipolar or mapped to 0..1.
template <typename SampleType>
class Lfo
{
public:
    virtual ~Lfo() = default;

    virtual void prepare (const juce::dsp::ProcessSpec& spec);

    // Extra phase of the second channel, in cycles; needs a prepare for two channels or more.
    virtual void setChannelAdditionalPhase (SampleType additionalPhase);

    // The phase and the smoothing back where a new oscillator starts, at the prepared rate.
    // Allocates nothing.
    void restart() noexcept;

    // Generates one block with the stored increment, honouring per-channel phases.
    virtual void process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept;

    // Generates one block with a per-sample rate (channel 0 of rate, at least as long as the block).
    virtual void process (const juce::dsp::ProcessContextReplacing<SampleType>& context,
                          juce::dsp::AudioBlock<SampleType> rate) noexcept;

    // What process (context, {}) gives at sample 0 of a numSamples block on every channel, with the
    // phase advanced as that block advances it, without computing the other samples. For a caller that
    // reads only the start of each block; needs a shape that draws nothing per channel and no smoothing.
    SampleType processFirstValue (size_t numSamples) noexcept;
    bool canProcessFirstValue() const noexcept { return ! smoothingOn && ! drawsPerChannel; }

    void setBipolar (bool shouldBeBipolar) noexcept { bipolar = shouldBeBipolar; }
    bool isBipolar() const noexcept { return bipolar; }

    Phase<SampleType>& getPhase() noexcept { return phase; }
    const Phase<SampleType>& getPhase() const noexcept { return phase; }

    int getNumChannels() const noexcept { return channels; }

protected:
    virtual void processLfo (juce::dsp::AudioBlock<SampleType>& block) noexcept = 0;
    // Set by a shape that gives different values to channels holding the same phase.
    bool drawsPerChannel = false;

private:
    void finish (juce::dsp::AudioBlock<SampleType>& block) noexcept;

    int channels = -1;
    bool bipolar = true;
    Phase<SampleType> phase;
    bool hasChannelPhases = false;
    zod::dsp::fork_free::Vector<SampleType> channelAdditionalPhases;
    int smoothingChannels = -1;
    double smoothingSampleRate = -1.0;
    double smoothingInverseSampleRate = -1.0;
    SampleType smoothingA = SampleType (1);
    SampleType smoothingB = SampleType (0);
    zod::dsp::fork_free::Vector<SampleType> smoothingState;
    bool smoothingOn = false;
};

template <typename SampleType>
class MultiLfo : public Lfo<SampleType>
{
public:
    enum Shape : std::int32_t
    {
        sine = 0,
        square = 1,
        fallingRamp = 2,       // 1 .. -1
        fallingHalfRamp = 3,   // 0 .. -1
        risingHalfRamp = 4,    // 0 .. 1
        noise = 5              // uniform in [0, 1], independent of the phase
    };

    void setShape (int newShape) noexcept
    {
        shape = newShape;
        this->drawsPerChannel = newShape == noise;
    }
    int getShape() const noexcept { return shape; }

protected:
    void processLfo (juce::dsp::AudioBlock<SampleType>& block) noexcept override;

private:
    std::int32_t shape = sine;
};

// An oscillator together with the buffer its output goes to.
template <typename Oscillator, typename SampleType>
class ModulatorWrapper
{
public:
    virtual ~ModulatorWrapper() = default;

    // Sizes the output buffer only: the oscillator's sample rate comes from its own prepare.
    virtual void prepare (const juce::dsp::ProcessSpec& spec)
    {
        buffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    }

    // Generates numSamples values into the buffer with a per-sample rate; returns them as a view.
    juce::dsp::AudioBlock<SampleType> generate (size_t numSamples, juce::dsp::AudioBlock<SampleType> rate) noexcept
    {
        jassert (numSamples <= (size_t) buffer.getNumSamples());
        const auto n = juce::jmin (numSamples, (size_t) buffer.getNumSamples());
        auto block = juce::dsp::AudioBlock<SampleType> (buffer).getSubBlock (0, n);
        oscillator.process (juce::dsp::ProcessContextReplacing<SampleType> (block), rate);
        validSamples = (std::uint64_t) n;
        return block;
    }

    // The value generate (numSamples, {}) leaves at sample 0 of channel 0, for callers that read
    // nothing else: the buffer is written only when the oscillator cannot give the value by itself.
    // Valid samples counts what was written.
    SampleType generateFirstValue (size_t numSamples) noexcept
    {
        if (numSamples == 0 || buffer.getNumChannels() == 0)
        {
            generate (numSamples, {});
            return SampleType (0);
        }

        if (! oscillator.canProcessFirstValue())
            return generate (numSamples, {}).getSample (0, 0);

        validSamples = 0;
        return oscillator.processFirstValue (juce::jmin (numSamples, (size_t) buffer.getNumSamples()));
    }

    Oscillator& getOscillator() noexcept { return oscillator; }
    const Oscillator& getOscillator() const noexcept { return oscillator; }
    const juce::AudioBuffer<SampleType>& getBuffer() const noexcept { return buffer; }
    std::uint64_t getValidSamples() const noexcept { return validSamples; }

private:
    Oscillator oscillator;
    std::uint64_t validSamples = 0;
    zod::dsp::fork_free::AudioBuffer<SampleType> buffer;
};

template <typename SampleType>
class LfoWrapper : public ModulatorWrapper<MultiLfo<SampleType>, SampleType>
{
public:
    // Owners keep LFOs in arrays of their own; the audio thread runs them at every block.
    ZOD_FORK_FREE_NEW
};

extern template class Phase<float>;
extern template class Lfo<float>;
extern template class MultiLfo<float>;

} // namespace zod::dsp
