#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

namespace zod::synth
{

// A modulation source: computes every source's signal for the current block into buffers of its own.
class ModulatorInterface
{
public:
    // Sources run on the audio thread at every block.
    ZOD_FORK_FREE_NEW

    // A view of source `modulator` over samples startSample .. startSample + numSamples - 1 of the
    // current block, with every channel of that source's buffer.
    virtual juce::dsp::AudioBlock<float> getModulationBlock (int modulator, int numSamples, int startSample) = 0;
    // Computes samples 0 .. numSamples - 1 of the current block for every source.
    virtual void generate (int numSamples) = 0;
    // Sizes the source buffers to the spec's channels and maximum block size.
    virtual void prepare (juce::dsp::ProcessSpec const& spec) = 0;
    virtual ~ModulatorInterface() = default;
    virtual void trigger() {}
    virtual void stop() {}
    virtual void reset() {}
};

} // namespace zod::synth
