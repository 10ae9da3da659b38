/*
 * Declares a processor that neither takes nor makes MIDI. It has one fixed, unnamed program,
 * reports no tail and keeps its saved state in a ValueTree of type KinoraVastel.
 */
#pragma once

#include <JuceHeader.h>

// Minimal pass-through processor; the audio engine replaces it.
class PluginAudioProcessor : public juce::AudioProcessor
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override = default;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;
    // The using line above keeps the base class's other processBlock overloads from being hidden
    // by this override.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Kinora Vastel"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Returns a mutable reference, so whatever changes this tree changes what getStateInformation
    // saves next.
    juce::ValueTree& getState() { return state; }

private:
    // This type is the tag setStateInformation requires before it replaces the state.
    juce::ValueTree state { "KinoraVastel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
