/*
 * Drives the low-frequency oscillators from a phase accumulator: Phase keeps a phase in [0, 1) and
 * a per-sample increment, and writes the phase at each sample before stepping it, either at a
 * fixed increment or at one scaled per sample by a rate block. Lfo::process fills the block with
 * those phases, and finish() hands it to processLfo() to shape, then smooths it one-pole per
 * channel and, when not bipolar, maps it to 0 ... 1. MultiLfo supplies the shapes. prepare() must
 * size the per-channel state before process() runs; restart() puts the phase back to zero.
 */
#include "framework/zod_dsp/Lfo.h"

#include <cstdlib>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace zod::dsp
{

template <typename SampleType>
void Phase<SampleType>::setSampleRate (double rate) noexcept
{
    // A zero, negative, NaN or infinite rate keeps the previous rate and its inverse.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;

    sampleRate = (SampleType) rate;
    inverseSampleRate = SampleType (1) / sampleRate;
}

template <typename SampleType>
void Phase<SampleType>::generateNormal (juce::dsp::AudioBlock<SampleType> out, juce::dsp::AudioBlock<const SampleType> rate) noexcept
{
    const auto n = out.getNumSamples();
    const auto numChannels = out.getNumChannels();
    const bool withRate = rate.getNumChannels() > 0 && rate.getNumSamples() > 0;

    // With no output channels the phase still advances by n samples, so later blocks stay in step.
    if (numChannels == 0)
    {
        generateNormal (nullptr, n, withRate ? rate.getChannelPointer (0) : nullptr, withRate ? rate.getNumSamples() : 0);
        return;
    }

    auto* first = out.getChannelPointer (0);
    generateNormal (first, n, withRate ? rate.getChannelPointer (0) : nullptr, withRate ? rate.getNumSamples() : 0);

    // Only the first channel of `rate` is read; every output channel gets the same phases.
    for (size_t ch = 1; ch < numChannels; ++ch)
        std::copy (first, first + n, out.getChannelPointer (ch));
}

template <typename SampleType>
void Phase<SampleType>::generateNormal (SampleType* out, size_t n, const SampleType* rates, size_t numRates) noexcept
{
    auto p = phase;

    if (rates != nullptr && numRates > 0)
    {
        // A rate block shorter than n holds its last value for the remaining samples.
        const auto lastRate = numRates - 1;
        auto inc = increment;

        if (out != nullptr && phaseOffset == SampleType (0) && p >= SampleType (0) && p < SampleType (1))
        {
            // As below, with the phase kept in [0, 1): no offset needs no wrap, and a step in [0, 1) at
            // most the one subtraction.
            const auto offset = phaseOffset;
            for (size_t i = 0; i < n; ++i)
            {
                // Each output is the phase before this sample's step, so the first sample of a
                // block continues where the previous block ended.
                out[i] = p + offset;

                // Increment = rate x frequency / sample rate; a NaN or infinite product stops the
                // phase for that sample instead of corrupting it.
                inc = rates[juce::jmin (i, lastRate)] * frequency * inverseSampleRate;
                if (! std::isfinite (inc))
                    inc = SampleType (0);

                auto v = p + inc;
                if (inc >= SampleType (0) && inc < SampleType (1))
                {
                    // Example: p = 0.9 and inc = 0.25 give v = 1.15, which becomes 0.15.
                    if (v >= SampleType (1))
                        v -= SampleType (1);
                    p = v;
                }
                else
                {
                    p = wrap (v);
                }
            }
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
            {
                if (out != nullptr)
                    out[i] = wrap (p + phaseOffset);

                inc = rates[juce::jmin (i, lastRate)] * frequency * inverseSampleRate;
                if (! std::isfinite (inc))
                    inc = SampleType (0);
                p = wrap (p + inc);
            }
        }
        // The last per-sample increment becomes the stored one, so a later call without rates
        // carries on at that speed (unchanged when n is 0).
        increment = inc;
    }
    else if (out != nullptr && phaseOffset == SampleType (0) && p >= SampleType (0) && p < SampleType (1)
             && increment >= SampleType (0) && increment < SampleType (1))
    {
        // The common case in short: with the phase in [0, 1) adding no offset needs no wrap, and a step
        // below one cycle needs at most the one subtraction.
        const auto inc = increment;
        const auto offset = phaseOffset;
        for (size_t i = 0; i < n; ++i)
        {
            out[i] = p + offset;
            // Below 2, so one subtraction lands in [0, 1).
            auto v = p + inc;
            if (v >= SampleType (1))
                v -= SampleType (1);
            p = v;
        }
    }
    else
    {
        const auto inc = increment;
        for (size_t i = 0; i < n; ++i)
        {
            if (out != nullptr)
                out[i] = wrap (p + phaseOffset);
            // Any phase, offset or step outside the fast path's ranges goes through wrap() on
            // every sample.
            p = wrap (p + inc);
        }
    }

    // Written back only once, after the loop, so the block works on a local copy.
    phase = p;
}

template <typename SampleType>
void Lfo<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    channels = (int) spec.numChannels;
    smoothingChannels = (int) spec.numChannels;
    // resize keeps the values of channels that already existed and zeroes only new ones.
    channelAdditionalPhases.resize (spec.numChannels, SampleType (0));
    smoothingState.resize (spec.numChannels, SampleType (0));

    // An unusable sample rate leaves the previous rate, increment and smoothing rate as they were.
    if (spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate))
    {
        phase.setSampleRate (spec.sampleRate);
        phase.setIncrement (phase.getInverseSampleRate() * phase.getFrequency());
        smoothingSampleRate = spec.sampleRate;
        smoothingInverseSampleRate = 1.0 / spec.sampleRate;
    }
}

template <typename SampleType>
void Lfo<SampleType>::restart() noexcept
{
    phase.setPhase (SampleType (0));
    // Resets the increment to the fixed frequency, discarding the last one a rate block left
    // behind.
    phase.setIncrement (phase.getInverseSampleRate() * phase.getFrequency());
    for (auto& state : smoothingState)
        state = SampleType (0);
}

template <typename SampleType>
void Lfo<SampleType>::setChannelAdditionalPhase (SampleType additionalPhase)
{
    jassert (channelAdditionalPhases.size() >= 2);
    if (channelAdditionalPhases.size() < 2)
        return;

    // Only the second channel takes an additional phase; a non-finite value counts as none.
    channelAdditionalPhases[1] = std::isfinite (additionalPhase) ? additionalPhase : SampleType (0);

    // Sets the flag when any channel has a non-zero phase; this loop does not clear it.
    for (auto p : channelAdditionalPhases)
        if (p != SampleType (0))
            hasChannelPhases = true;
}

template <typename SampleType>
void Lfo<SampleType>::process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept
{
    auto block = context.getOutputBlock();

    if (hasChannelPhases)
    {
        const auto n = block.getNumSamples();
        const auto numChannels = block.getNumChannels();

        // Sample-major order: all channels read the same phase before advance() steps it once,
        // each with its own offset added and wrapped.
        for (size_t i = 0; i < n; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto extra = ch < channelAdditionalPhases.size() ? channelAdditionalPhases[ch] : SampleType (0);
                block.getChannelPointer (ch)[i] = Phase<SampleType>::wrap (phase.getPhaseOffset() + phase.getPhase() + extra);
            }
            phase.advance();
        }
    }
    else
    {
        // The empty rate block makes generateNormal use the stored increment.
        phase.generateNormal (block, {});
    }

    finish (block);
}

template <typename SampleType>
void Lfo<SampleType>::process (const juce::dsp::ProcessContextReplacing<SampleType>& context,
                               juce::dsp::AudioBlock<SampleType> rate) noexcept
{
    auto block = context.getOutputBlock();

    // Every channel gets the same phase, so unless a channel has a state of its own (smoothing) or
    // the shape draws afresh per channel (noise), the first channel is shaped and copied to the rest.
    const auto numChannels = block.getNumChannels();
    // Example: a stereo sine without smoothing is computed and shaped once for channel 0, then
    // copied to channel 1.
    if (numChannels > 1 && ! smoothingOn && ! drawsPerChannel)
    {
        auto first = block.getSingleChannelBlock (0);
        phase.generateNormal (first, rate);
        finish (first);

        const auto n = block.getNumSamples();
        const auto* source = first.getChannelPointer (0);
        for (size_t ch = 1; ch < numChannels; ++ch)
            std::copy (source, source + n, block.getChannelPointer (ch));
        return;
    }

    phase.generateNormal (block, rate);
    finish (block);
}

template <typename SampleType>
SampleType Lfo<SampleType>::processFirstValue (size_t numSamples) noexcept
{
    jassert (canProcessFirstValue());
    if (numSamples == 0)
        return SampleType (0);

    // Writes the first sample's phase, then advances through the other numSamples - 1 without
    // output, leaving the phase where a full block would.
    SampleType value = 0;
    phase.generateNormal (&value, 1, nullptr, 0);
    phase.generateNormal (nullptr, numSamples - 1, nullptr, 0);

    SampleType* channels[] = { &value };
    juce::dsp::AudioBlock<SampleType> first (channels, 1, 1);
    // Shaped, smoothed and scaled like one sample of a block, so smoothing takes a single step
    // here rather than numSamples steps.
    finish (first);
    return value;
}

template <typename SampleType>
void Lfo<SampleType>::finish (juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    // processLfo turns the raw phases into the waveform; smoothing and the unipolar mapping then
    // work on the waveform, not the phase.
    processLfo (block);

    const auto n = block.getNumSamples();

    if (smoothingOn)
    {
        // Channels beyond the prepared smoothing states are left unsmoothed.
        for (size_t ch = 0; ch < block.getNumChannels() && ch < smoothingState.size(); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            auto& state = smoothingState[ch];
            for (size_t i = 0; i < n; ++i)
            {
                // One-pole low-pass; its state carries over between blocks and restart() zeroes
                // it.
                state = smoothingA * data[i] + smoothingB * state;
                data[i] = state;
            }
        }
    }

    if (! bipolar)
    {
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            for (size_t i = 0; i < n; ++i)
                data[i] = (data[i] + SampleType (1)) * SampleType (0.5);
        }
    }
}

template <typename SampleType>
void MultiLfo<SampleType>::processLfo (juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    const auto n = block.getNumSamples();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);

        // Each case reads the phase in [0, 1) left in the block and replaces it with the waveform
        // value.
        switch (shape)
        {
            case sine:
                for (size_t i = 0; i < n; ++i)
                    data[i] = std::sin (SampleType (6.2831855f) * data[i]);
                break;
            case square:
                for (size_t i = 0; i < n; ++i)
                    data[i] = data[i] >= SampleType (0.5) ? SampleType (1) : SampleType (-1);
                break;
            case fallingRamp:
                // Example: phase 0 gives 1, 0.5 gives 0, and near 1 it approaches -1.
                for (size_t i = 0; i < n; ++i)
                    data[i] = SampleType (1) - SampleType (2) * std::abs (data[i]);
                break;
            case fallingHalfRamp:
                // Falls from 0 at phase 0 through -0.5 at 0.5 towards -1.
                for (size_t i = 0; i < n; ++i)
                    data[i] = std::abs (data[i] - SampleType (1)) - SampleType (1);
                break;
            case risingHalfRamp:
                // Rises from 0 at phase 0 through 0.5 at 0.5 towards 1.
                for (size_t i = 0; i < n; ++i)
                    data[i] = SampleType (1) - std::abs (data[i] - SampleType (1));
                break;
            case noise:
                // Ignores the phase; each sample and channel draws its own value in [0, 1].
                for (size_t i = 0; i < n; ++i)
                    data[i] = (SampleType) std::rand() / (SampleType) RAND_MAX;
                break;
            default:
                break;
        }
    }
}

void advancePhasesTogether (Phase<float>* const* phases, size_t count, size_t steps) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    // More than four phases, or any phase or step outside [0, 1), takes the per-phase loop below.
    bool plain = count <= 4;
    // Unused lanes hold a zero phase and a zero step, and are never written back.
    alignas (16) float p[4] {}, inc[4] {};
    for (size_t k = 0; k < count && plain; ++k)
    {
        p[k] = phases[k]->getPhase();
        inc[k] = phases[k]->getIncrement();
        plain = p[k] >= 0.0f && p[k] < 1.0f && inc[k] >= 0.0f && inc[k] < 1.0f;
    }
    if (plain)
    {
        // p + inc lies below 2: one subtraction of 1 where it reached 1, as wrap() takes it.
        auto v = _mm_load_ps (p);
        const auto step = _mm_load_ps (inc);
        const auto one = _mm_set1_ps (1.0f);
        for (size_t i = 0; i < steps; ++i)
        {
            v = _mm_add_ps (v, step);
            // Example: 0.75 + 0.5 = 1.25, which reaches 1 and becomes 0.25, the same arithmetic
            // the scalar fast path uses.
            v = _mm_sub_ps (v, _mm_and_ps (_mm_cmpge_ps (v, one), one));
        }
        _mm_store_ps (p, v);
        for (size_t k = 0; k < count; ++k)
            phases[k]->setPhase (p[k]);
        return;
    }
#endif
    for (size_t k = 0; k < count; ++k)
        phases[k]->generateNormal (nullptr, steps, nullptr, 0);
}

// Only float versions are built; other sample types would not link.
template class Phase<float>;
template class Lfo<float>;
template class MultiLfo<float>;

} // namespace zod::dsp
