#pragma once

// A modulation source of its own on the product's parameter tree, prepared as the modulation manager
// prepares it (one channel), so its blocks can be generated and read directly.
#include <JuceHeader.h>

#include "engine/KinoraProcessor.h"
#include "plugin/PluginProcessor.h"

#include <memory>

namespace modulation_test
{
struct ModulationRig
{
    explicit ModulationRig (double sampleRate = 44100.0, int blockSize = 512)
        : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter())),
          source (processor->parameters, *getKinoraConfiguration (processor->parameters)->modulationsConfiguration)
    {
        source.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // One block of a constant input through the follower; returns the follower value at the last sample.
    float follow (float input, int numSamples)
    {
        juce::AudioBuffer<float> in (1, numSamples);
        juce::FloatVectorOperations::fill (in.getWritePointer (0), input, numSamples);
        source.setInputBlock (juce::dsp::AudioBlock<const float> (in));
        source.generate (numSamples);
        return source.getModulationBlock (KinoraProcessor::followerIndex, numSamples, 0).getSample (0, numSamples - 1);
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    KinoraProcessor source;
};
} // namespace modulation_test
