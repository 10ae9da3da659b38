#pragma once

// A modulation source for tests: each source holds a value the test sets, or a per-sample ramp.
#include <JuceHeader.h>

#include "framework/zod_synth/ModulatorInterface.h"

#include <vector>

class StubModulator : public zod::synth::ModulatorInterface
{
public:
    explicit StubModulator (int numSourcesToUse) : numSources (numSourcesToUse), values ((size_t) numSourcesToUse, 0.0f),
                                                   ramps ((size_t) numSourcesToUse, false)
    {
        buffers.resize ((size_t) numSources);
    }

    // Source m holds v on every sample.
    void setValue (int m, float v) { values[(size_t) m] = v; ramps[(size_t) m] = false; }
    // Source m runs from 0 up by `step` per sample, from sample 0 of each block.
    void setRamp (int m, float step) { values[(size_t) m] = step; ramps[(size_t) m] = true; }

    juce::dsp::AudioBlock<float> getModulationBlock (int m, int numSamples, int startSample) override
    {
        return juce::dsp::AudioBlock<float> (buffers[(size_t) m]).getSubBlock ((size_t) startSample, (size_t) numSamples);
    }

    void generate (int numSamples) override
    {
        ++generateCount;
        lastGenerated = numSamples;

        for (size_t m = 0; m < buffers.size(); ++m)
            for (int ch = 0; ch < buffers[m].getNumChannels(); ++ch)
                for (int i = 0; i < numSamples; ++i)
                    buffers[m].setSample (ch, i, ramps[m] ? values[m] * (float) i : values[m]);
    }

    void prepare (juce::dsp::ProcessSpec const& spec) override
    {
        preparedSpec = spec;
        for (auto& b : buffers)
            b.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    }

    int numSources;
    std::vector<float> values;
    std::vector<bool> ramps;
    std::vector<juce::AudioBuffer<float>> buffers;
    juce::dsp::ProcessSpec preparedSpec { 0.0, 0, 0 };
    int generateCount = 0;
    int lastGenerated = 0;
};
