#pragma once

// The product's processor as the host builds it, with a test play head, parameter setters by ID,
// block helpers and gain devices that can stand in for the three effect devices.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/PluginFactory.h"
#include "support/TestPlayHead.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace processor_test
{
using test_support::makeProcessor;

// The level the routing tests feed in, and the compensation gains of a sum of two and of three devices.
constexpr float routingInput = 0.01f;
constexpr float sumOfTwoGain = 0.7498942f, sumOfThreeGain = 0.5623413f;

// Multiplies by a fixed gain; notes the order of its calls in a shared log and counts its resets.
struct GainDevice : public PluginAudioProcessor::Device
{
    GainDevice (int indexToUse, float gainToUse) : index (indexToUse), gain (gainToUse) {}

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        context.getOutputBlock().multiplyBy (gain);
        if (log != nullptr && logSize != nullptr && *logSize < (int) log->size())
            (*log)[(size_t) (*logSize)++] = index;
    }

    bool isBypassed() override { return bypassed; }
    void reset() override { ++resets; }

    int index;
    float gain;
    bool bypassed = false;
    int resets = 0;
    std::array<int, 64>* log = nullptr;
    int* logSize = nullptr;
};

struct ProcessorRig
{
    explicit ProcessorRig (double sampleRateToUse = 44100.0, int blockSizeToUse = 512,
                           juce::AudioChannelSet input = juce::AudioChannelSet::stereo(),
                           juce::AudioChannelSet output = juce::AudioChannelSet::stereo())
        : processor (makeProcessor()), sampleRate (sampleRateToUse), blockSize (blockSizeToUse)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        processor->setBusesLayout (layout);
        processor->setPlayHead (&playHead);
        playHead.setBpm (120.0).setTimeInSamples (0).setPlaying (false);
    }

    ~ProcessorRig()
    {
        for (int d = 0; d < 3; ++d)
            processor->substituteDevice (d, nullptr);
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // Parameter by host ID, in its own units.
    void set (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const juce::String& id) const
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
    }

    // Gain devices of the test in place of delay A, delay B and the reverb.
    void useGainDevices (float gainA, float gainB, float gainC)
    {
        devices[0] = std::make_unique<GainDevice> (0, gainA);
        devices[1] = std::make_unique<GainDevice> (1, gainB);
        devices[2] = std::make_unique<GainDevice> (2, gainC);
        for (int d = 0; d < 3; ++d)
            processor->substituteDevice (d, devices[(size_t) d].get());
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        playHead.advance (buffer.getNumSamples());
    }

    // Runs `numSamples` of a constant input through in blocks of the prepared size; returns the output
    // of channel 0, sample by sample.
    std::vector<float> run (int numSamples, float input, int channels = 2)
    {
        std::vector<float> out;
        out.reserve ((size_t) numSamples);
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = juce::jmin (blockSize, numSamples - done);
            buffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, n);
            process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    int samplesFor (double seconds) const { return (int) std::ceil (seconds * sampleRate); }

    // The meters and the eye run only while an editor shows them: the processor then behaves as with
    // an editor open.
    void showEditor() { editor = std::make_unique<EditorPresence> (*processor); }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<EditorPresence> editor;
    TestPlayHead playHead;
    double sampleRate;
    int blockSize;
    std::array<std::unique_ptr<GainDevice>, 3> devices;
};
} // namespace processor_test
