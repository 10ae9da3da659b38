#pragma once

#include <JuceHeader.h>

#include "framework/ConfigurationDescriptor.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "framework/zod_synth/ModulationManager.h"

#include <atomic>
#include <memory>

namespace zod
{

// Base of a product's audio processor: owns the configuration, the parameter catalogue and tree
// built from it and the modulation manager; fixes the buses, program and MIDI answers; saves and
// restores the parameter tree; prepares the product only when the host's settings really change;
// keeps a lock-free snapshot of the host transport.
class ZodPluginProcessor : public juce::AudioProcessor
{
public:
    ZodPluginProcessor (juce::Identifier stateType, std::unique_ptr<ConfigurationDescriptor> configuration);
    ~ZodPluginProcessor() override;

    // A processor and the devices inside it hold state the audio thread writes at every block.
    ZOD_FORK_FREE_NEW

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, juce::String const&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (void const* data, int sizeInBytes) override;

    // Lets a product adjust the spec before it is stored and handed to prepare().
    virtual void setSpecRequirements (juce::dsp::ProcessSpec&) {}
    virtual void prepare (juce::dsp::ProcessSpec const& spec) = 0;
    // prepareToPlay with the settings of the last prepare, which it does not repeat.
    virtual void prepareUnchanged() {}

    // Audio thread, at the start of every block: copies the host's play-head data into the atomics. A block's
    // part that starts at the timeline's start (the host's block began before it) reads the position there:
    // the host's negative positions as 0.
    void storePlayheadInformation (int numSamples, bool fromTimelineStart = false);
    // Audio thread: the transport snapshot and its events as before the first block, so the next block
    // reads the host's transport as a fresh processor's first block does.
    void forgetTransport() noexcept;

    ConfigurationDescriptor& getConfigurationDescriptor() const noexcept { return *configurationDescriptor; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    zod::synth::ModulationManager& getModulationManager() noexcept { return modulationManager; }

    // The framework processor that owns a tree, and its modulation manager; null for any other processor's tree.
    static ZodPluginProcessor* of (juce::AudioProcessorValueTreeState& tree) noexcept
    {
        return dynamic_cast<ZodPluginProcessor*> (&tree.processor);
    }
    static zod::parameters::ModulationManagerInterface* modulationManagerOf (juce::AudioProcessorValueTreeState& tree) noexcept
    {
        auto* processor = of (tree);
        return processor != nullptr ? &processor->getModulationManager() : nullptr;
    }
    juce::dsp::ProcessSpec const& getPreparedSpec() const noexcept { return preparedSpec; }
    juce::dsp::ProcessSpec const& getRequestedSpec() const noexcept { return requestedSpec; }

protected:
    std::unique_ptr<ConfigurationDescriptor> configurationDescriptor;

public:
    juce::AudioProcessorValueTreeState parameters;

private:
    double steadyQuarters (double reported, bool playing, bool samplesJumped, int numSamples) noexcept;

protected:
    juce::dsp::ProcessSpec requestedSpec { -1.0, std::numeric_limits<juce::uint32>::max(), 0 };
    // Audio thread only.
    bool wasPlaying = false;
    // The length of the block whose position was stored last; -1 before the first.
    int storedBlockSamples = -1;
    // Whether that block was a part from the timeline's start.
    bool startedFromTimelineStart = false;
    // The position in quarters counted on in samples from where the host last reported it afresh (the
    // transport's start, a jump, a tempo change): a host that rounds its quarters (Ardour 7 to 1/1920)
    // reads the same at every sample whatever its blocks. ppqSamplesCounted < 0: nothing to count from.
    double ppqAnchor = 0.0, ppqAnchorTempo = 0.0;
    juce::int64 ppqSamplesCounted = -1;

public:
    // Host transport as last seen by the audio thread; any thread may read these.
    std::atomic<double> bpm { 0.0 };
    std::atomic<int> timeSigNumerator { 0 };
    std::atomic<int> timeSigDenominator { 0 };
    std::atomic<double> timeInSeconds { 0.0 };
    std::atomic<juce::int64> timeInSamples { 0 };
    std::atomic<bool> isPlaying { false };
    std::atomic<bool> isRecording { false };
    std::atomic<bool> isLooping { false };
    std::atomic<double> ppqPosition { 0.0 };

    zod::synth::ModulationManager modulationManager;

protected:
    juce::dsp::ProcessSpec preparedSpec { -1.0, 0, 0 };

public:
    // Transport events. Readers take positionJumped and tempoChanged by exchanging them with false;
    // transportStarted and transportStopped hold for the one block in which the change was seen.
    std::atomic<bool> positionJumped { false };
    std::atomic<bool> transportStarted { false };
    std::atomic<bool> transportStopped { false };
    std::atomic<bool> tempoChanged { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZodPluginProcessor)
};

} // namespace zod
