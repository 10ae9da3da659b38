#pragma once

#include <JuceHeader.h>

#include "devices/SimpleDryWet.h"
#include "devices/delay/KinoraDelay.h"
#include "devices/reverb/KinoraReverb.h"
#include "engine/Config.h"
#include "engine/EyeAnimation.h"
#include "engine/KinoraProcessor.h"
#include "engine/movement/VirodudiProcessor.h"
#include "framework/MeterDataSource.h"
#include "framework/MillisecondClock.h"
#include "framework/ZodPluginProcessor.h"
#include "framework/zod_dsp/Limiter.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_dsp/ProcessorWithBypass.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "framework/zod_synth/AssignationManager.h"
#include "plugin/EditorPresence.h"
#include "presets/FavoritesManager.h"
#include "presets/FileWatcherThread.h"
#include "presets/KinoraPresetManager.h"
#include "presets/Preferences.h"
#include "presets/PresetManager.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Marks the audio callback as a real-time context in RealtimeSanitizer builds.
#ifndef KV_NONBLOCKING
 #define KV_NONBLOCKING
#endif

// The plug-in's audio processor: owns the parameter sets of the audio path, the three effect
// devices, the movement engine, the modulation source, the meters, the preferences and the preset
// library. Every block runs gain staging, the global on switch, metering, modulation, the device
// chain in the chosen routing and order, the global dry/wet, the output gain and the limiter.
class PluginAudioProcessor : public zod::ZodPluginProcessor,
                             public KinoraPresetManager::StateOwner
{
public:
    // What the block step needs of one effect device.
    class Device
    {
    public:
        virtual ~Device() = default;
        virtual void process (const juce::dsp::ProcessContextReplacing<float>& context) = 0;
        // True once the device's own switch is off and its fade has ended; only the delays have one.
        virtual bool isBypassed() = 0;
        virtual void reset() = 0;
        // After a restore or a preset load: nothing of the sound before may be heard after.
        virtual void silence() { reset(); }
    };

    PluginAudioProcessor (juce::Identifier stateType, std::unique_ptr<KinoraConfiguration> configuration);
    ~PluginAudioProcessor() override;

    const juce::String getName() const override;
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) KV_NONBLOCKING override;
    // The host's bypass: the effect crossfades out as with the global on switch, then the blocks pass
    // as the host sent them; processBlock again crossfades it back in.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) KV_NONBLOCKING override;
    // Defined beside the editor (editor/PluginEditor.cpp): the processor includes no editor code.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Appends the movement engine's three path trees, last, in the order recording, drawn path, timeline.
    void addKinoraPathsToTree (juce::ValueTree& tree) const override;
    // Takes the path trees out of the tree and hands each one present to the movement engine.
    void setNewKinoraPathsFromValueTree (juce::ValueTree& tree) const override;

    // Message thread: the eye's default parameters with the values the latest processed block animated.
    Plugin::EyeParameters getBlobParameters();
    // The same values into a set that getBlobParameters() made (or a default one), without building one.
    void getBlobParameters (Plugin::EyeParameters& parameters);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void setSpecRequirements (juce::dsp::ProcessSpec&) override {}
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    // A state set since the last block (the host restored one while the processor was inactive) is
    // taken at once, everything starting afresh: the first block plays it.
    void prepareUnchanged() override;

    PresetManager* getPresetManager() const;
    FavoritesManager* getFavoritesManager();
    Preferences* getPreferences();
    // Whether the settings file and the preset folder are watched for changes now: while an editor shows.
    bool isWatchingFiles() const { return fileWatcherThread.isThreadRunning(); }

    void getMagnitudes (float* magnitudes, std::complex<float>* points, int count);
    void consolidateRecordingRequest();
    // Message thread: true before the first processed block and from 301 ms after the last one;
    // the movement engine's pending operations then run here.
    bool processBypassed();
    // Message thread: milliseconds since the last processed block; before the first, the largest value.
    std::int64_t millisecondsSinceLastBlock() const noexcept;
    // The monotonic clock, in milliseconds, that times processBypassed. A steady clock unless a test
    // puts in its own, before any block is processed.
    using MillisecondClock = zod::MillisecondClock;
    void setMillisecondClock (MillisecondClock clockToUse) noexcept;
    // How long the chain fades out and in around a routing change, a restore or a preset load (0.12 s
    // unless a test sets it, before prepareToPlay). Zero applies such a change at the next block.
    void setRoutingFadeSeconds (float seconds) noexcept;
    // Makes every parameter set re-read the parameter tree.
    void forceUpdate() override;
    // Before a restore or a preset load replaces the parameters' values: the audio thread keeps the
    // assignments it plays with until the chain has faded out for the new state. Waits while a block
    // takes its copy of the values (a few microseconds), so that the copy holds none of the new ones.
    void stateChangeStarting() override;
    // Once the whole new state is in: until every change started is complete the chain stays silent
    // at the fade's bottom (for a second at most), so that a load which takes longer than the fade out
    // still changes the sound once. Pair the two with a KinoraPresetManager::ScopedStateChange.
    void stateChangeComplete() override;
    // Tests: a function the audio thread calls in every block after it has looked for a state change
    // and before it keeps the values for one; null for none.
    using BlockHook = void (*) (void* context);
    void setValuesKeptHook (BlockHook hook, void* context) noexcept;

    static juce::File getDataDirectory();
    static juce::File getPresetRootDirectory();
    PresetManager::Preset getDefaultPreset() const;
    PresetManager::Preset getInitPreset() const override;

    // Puts a device of the caller's in place of device `index` (0 delay A, 1 delay B, 2 reverb) in
    // the audio path, or the built-in one back for null. Only while no block is being processed.
    void substituteDevice (int index, Device* device);

    // The value a save writes for `value`: one that a restore and the next save write again.
    static float restorableValue (const juce::RangedAudioParameter& parameter, float value);

private:
    void writeRestorableValues (juce::ValueTree& tree);

    KinoraConfiguration* configuration = nullptr;

public:
    std::unique_ptr<VirodudiProcessor> virodudiProcessor;
    KinoraProcessor* kinoraProcessor = nullptr;

private:
    zod::parameters::ProcessorParametersLite<KinoraConfiguration::General> generalParameters;
    zod::dsp::ProcessorWithBypass<zod::dsp::Limiter<float>> limiter;
    SimpleDryWet<float> globalOnDryWet;
    SimpleDryWet<float> globalDryWet;

public:
    MeterDataSource followerMeter;
    MeterDataSource inputMeter;
    MeterDataSource outputMeter;

private:
    FileWatcherThread fileWatcherThread;
    Preferences preferences;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<FavoritesManager> favoritesManager;
    zod::synth::MappingMatrixAssignationManager* assignationManager = nullptr;
    // Monotonic milliseconds at the end of the last processed block.
    std::atomic<std::int64_t> lastProcessedBlockTime;
    zod::parameters::ProcessorParametersLite<KinoraConfiguration::Delay> eyeDelayAParameters;
    zod::parameters::ProcessorParametersLite<KinoraConfiguration::Delay> eyeDelayBParameters;
    zod::parameters::ProcessorParametersLite<KinoraConfiguration::Reverb> eyeReverbParameters;
    EyeAnimation eyeAnimation;
    int appliedRouting = 0;
    int appliedDeviceOrder = 0;
    zod::dsp::LinearSmoothedBuffer<float> routingFade;
    // Audio thread: whether the host's bypass is on (processBlockBypassed) for the block being processed.
    bool hostBypassed = false;
    // The global switch turned off since the chain last ran at full level: its input fades with the switch.
    bool chainInputFades = false;
    // Raised by stateChangeStarting; the audio thread takes it.
    std::atomic<bool> stateChangeStarted { false };
    // How many state changes are between stateChangeStarting and stateChangeComplete.
    std::atomic<int> stateChangesInProgress { 0 };
    // Audio thread: up from before it looks for a state change until it has kept the values. A state
    // change that starts meanwhile waits for it to come down before writing any value.
    std::atomic<bool> keepingValues { false };
    std::atomic<BlockHook> valuesKeptHook { nullptr };
    std::atomic<void*> valuesKeptHookContext { nullptr };
    // Audio thread: how long the chain has waited at the fade's bottom for a state change to complete.
    int samplesWaitedAtBottom = 0;
    // Audio thread: from a restore or a preset load until the chain has faded out and taken the new
    // state, the General settings, the assignments and the device order stay as they were.
    bool stateChangeFading = false;

public:
    KinoraDelay delayA;
    KinoraDelay delayB;
    KinoraReverb reverb;

private:
    std::array<zod::dsp::fork_free::AudioBuffer<float>, 3> deviceBuffers;
    zod::dsp::LinearSmoothedBuffer<float> compensationGain;
    std::array<float, 3> compensationGains { { 0.0f, -2.5f, -5.0f } };
    SimpleDryWet<float> sectionDryWet;

public:
    juce::Rectangle<float> modulationPanelBounds;
    juce::Rectangle<float> overlayBounds;

private:
    std::atomic<bool> prepared { false };
    // How many editors that show hold an EditorPresence.
    std::atomic<int> openEditors { 0 };
    friend class EditorPresence;
    // Audio thread: whether the editor-only values were computed for the last block.
    bool editorValuesComputed = true;

    // The built-in devices behind the common interface, and the devices the block step runs.
    class DelaySlot;
    class ReverbSlot;
    std::unique_ptr<Device> builtInDevices[3];
    std::array<Device*, 3> devices {};

    void processAudio (juce::AudioBuffer<float>& buffer, bool bypassedByHost) noexcept;
    // Audio thread, in the first offline block after prepare or after real-time blocks (a host's
    // export), and again in the first offline block with the transport rolling after offline blocks
    // with it stopped or before the timeline's start (an export's pre-roll): everything the audio path
    // plays from goes back to where an instance made afresh, with the same state and parameter values,
    // starts its first block. The block may take its time there.
    void startOfflineRender();
    // What startOfflineRender does, on any thread while no block is being processed.
    void startAfresh();
    // With the devices empty: the state still pending is taken without a fade.
    void takePendingStateAtOnce();
    // Audio thread: whether the next offline block starts a render, and whether the next offline block
    // with the transport rolling does.
    bool offlineRenderDue = true, offlineRollDue = true;
    void startOfflineRenderIfDue (bool rolling);
    // The host's transport in a block of numSamples: whether it plays at or after the timeline's start, and,
    // when it plays before it, where in the block the timeline starts (0: not inside the block).
    struct HostTransport
    {
        bool rolling = false;
        int timelineStart = 0;
    };
    HostTransport hostTransportIn (int numSamples) const;
    // A host block, or the part of one from the timeline's start: the host's position, then the chunks.
    void processPart (juce::dsp::AudioBlock<float> part, int numSamples, bool fromTimelineStart);
    // offsetInBlock: where the chunk starts after the position the host reported for its block (or part).
    void processChunk (juce::dsp::AudioBlock<float> block, int offsetInBlock);
    // Audio thread: starts or stops the editor-only work as editors open and close.
    void followOpenEditors() noexcept;
    void updateRoutingFade (int numSamples);
    // The devices' settings of the latest restore or preset load, held while the chain sounded;
    // false when there were none.
    bool takeHeldDeviceSettings() noexcept;
    // While the chain fades out for a restore or a preset load, the audio path's parameter sets and the
    // modulation assignments answer with the values of before it; otherwise they keep a copy of their
    // values for the next one.
    void keepOrAnswerWithKeptValues() noexcept;
    // Whether any parameter set holds values of a restore or a preset load that it has not taken yet.
    bool heldSettingsWaiting() const noexcept;
    void answerKeptWhileChangeStarts (bool blockRuns) noexcept;
    void processDeviceGroups (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> delayGain,
                              juce::dsp::AudioBlock<float> reverbGain, const std::array<bool, 3>& sectionActive);
    void applyCompensation (juce::dsp::AudioBlock<float> block, int largestActiveCount);
    void feedMeter (MeterDataSource& meter, juce::dsp::AudioBlock<const float> block);
    // Feeds transform (sample) instead of each sample.
    template <typename Transform>
    void feedMeter (MeterDataSource& meter, juce::dsp::AudioBlock<const float> block, Transform&& transform);
    void removeUnreadableParameterValues (juce::ValueTree& tree);
    static void removeUnreadableNonAudioValues (juce::ValueTree& tree);
    void addMissingParameterDefaults (juce::ValueTree& tree);

    // The parameters the tree's records name (those parameters.getParameter finds), by id, with
    // their places in getParameters(); and every ranged parameter with its place. Made once: the
    // set never changes, and the tree's own search by id, per record, was most of what restores
    // and saves spent on their records.
    struct IndexedParameter
    {
        juce::RangedAudioParameter* parameter = nullptr;
        int index = -1;
    };
    std::unordered_map<juce::String, IndexedParameter> parametersById;
    std::vector<IndexedParameter> rangedParameters;
    void indexParameters();
    const IndexedParameter* findParameter (const juce::String& id) const;
    std::int64_t nowMilliseconds() const noexcept { return clock.load()(); }
    std::atomic<MillisecondClock> clock { &zod::steadyMilliseconds };

    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};

// The widgets' way to the processor; null for a foreign processor.
PluginAudioProcessor* getVirodudiAudioProcessor (juce::AudioProcessor* processor);
PluginAudioProcessor* getKinoraAudioProcessor (const juce::AudioProcessorValueTreeState& tree);
