#include "plugin/PluginProcessor.h"

#include "presets/FactoryPresets.h"
#include "presets/KinoraPresetManager.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr std::int64_t neverProcessed = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t bypassedAfterMilliseconds = 301;
} // namespace

//==============================================================================
class PluginAudioProcessor::DelaySlot : public Device
{
public:
    explicit DelaySlot (KinoraDelay& d) : device (d) {}
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override { device.process (context); }
    bool isBypassed() override { return device.isBypassed(); }
    void reset() override { device.reset(); }
    void silence() override { device.silence(); }

private:
    KinoraDelay& device;
};

class PluginAudioProcessor::ReverbSlot : public Device
{
public:
    explicit ReverbSlot (KinoraReverb& r) : device (r) {}
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override { device.process (context); }
    bool isBypassed() override { return false; }
    void reset() override { device.reset(); }
    void silence() override { device.silence(); }

private:
    KinoraReverb& device;
};

//==============================================================================
PluginAudioProcessor::PluginAudioProcessor (juce::Identifier stateType, std::unique_ptr<KinoraConfiguration> configurationToUse)
    : zod::ZodPluginProcessor (stateType, std::move (configurationToUse)),
      configuration (dynamic_cast<KinoraConfiguration*> (&getConfigurationDescriptor())),
      generalParameters (configuration->general, parameters, nullptr, {}, nullptr),
      preferences (getDataDirectory().getChildFile ("settings.pref").getFullPathName(), &fileWatcherThread),
      lastProcessedBlockTime (neverProcessed),
      eyeDelayAParameters (configuration->delay, parameters, nullptr, "0", &modulationManager),
      eyeDelayBParameters (configuration->delay, parameters, nullptr, "1", &modulationManager),
      eyeReverbParameters (configuration->reverb, parameters, nullptr, {}, &modulationManager),
      eyeAnimation (*configuration),
      delayA (parameters, 0),
      delayB (parameters, 1),
      reverb (parameters)
{
    indexParameters();

    routingFade.setRampLength (0.12f);
    compensationGain.setRampLength (0.1f);
    compensationGain.setCurrentAndTargetValue (0.0f);

    // The devices must not hear their settings jump while they sound: a restore or a preset load
    // reaches them once the routing fade has silenced the chain (or when preparing).
    delayA.parameters.setForcedValuesHeld (true);
    delayB.parameters.setForcedValuesHeld (true);
    reverb.parameters.setForcedValuesHeld (true);
    // Nor may the gains, the mix and the section switches jump at a restore or a preset load: they move
    // to their new values once the chain has faded out.
    generalParameters.setForcedValuesHeld (true);

    builtInDevices[0] = std::make_unique<DelaySlot> (delayA);
    builtInDevices[1] = std::make_unique<DelaySlot> (delayB);
    builtInDevices[2] = std::make_unique<ReverbSlot> (reverb);
    for (size_t d = 0; d < devices.size(); ++d)
        devices[d] = builtInDevices[d].get();

    auto source = std::make_unique<KinoraProcessor> (parameters, *configuration->modulationsConfiguration);
    kinoraProcessor = source.get();
    modulationManager.replaceModulationProcessor (std::move (source));

    assignationManager = dynamic_cast<zod::synth::MappingMatrixAssignationManager*> (modulationManager.getAssignationManager());

    virodudiProcessor = std::make_unique<VirodudiProcessor> (parameters, kinoraProcessor);

    // The shipped presets go into "All" where they are missing, before the library's first scan.
    factory_presets::install (getPresetRootDirectory());

    presetManager = std::make_unique<KinoraPresetManager> (*this, parameters, preferences, getPresetRootDirectory(), &fileWatcherThread);
    favoritesManager = std::make_unique<FavoritesManager> (preferences, *presetManager);

    // A missing or unreadable welcome preset leaves the defaults in place.
    presetManager->loadPreset (getDefaultPreset());

    forceUpdate();

    for (auto& gain : compensationGains)
        gain = gain > -100.0f ? std::pow (10.0f, gain * 0.05f) : 0.0f;
}

PluginAudioProcessor::~PluginAudioProcessor() = default;

const juce::String PluginAudioProcessor::getName() const
{
    return "Kinora Vastel";
}

Plugin::EyeParameters PluginAudioProcessor::getBlobParameters()
{
    return eyeAnimation.getParameters();
}

void PluginAudioProcessor::getBlobParameters (Plugin::EyeParameters& parameters)
{
    eyeAnimation.getParameters (parameters);
}

EditorPresence::EditorPresence (PluginAudioProcessor& processorToShow) noexcept
    : processor (processorToShow)
{
    count (true);
}

EditorPresence::~EditorPresence()
{
    setShown (false);
}

void EditorPresence::setShown (bool shown) noexcept
{
    if (shown == counted)
        return;

    counted = shown;
    count (shown);
}

void EditorPresence::count (bool shown) noexcept
{
    const auto before = shown ? processor.openEditors.fetch_add (1, std::memory_order_release)
                              : processor.openEditors.fetch_sub (1, std::memory_order_release);

    // The first editor to show, or the last to go: the devices' display timers follow, and so does the
    // thread that reads the settings file and the preset folder again, which only an editor shows (its
    // first look brings both up to date).
    if (before != (shown ? 0 : 1))
        return;

    for (auto* delay : { &processor.delayA, &processor.delayB })
        delay->followEditorShown (shown);

    if (shown)
        processor.fileWatcherThread.startThread();
    else
        processor.fileWatcherThread.stopThread (5000);
}

void PluginAudioProcessor::followOpenEditors() noexcept
{
    const bool shown = openEditors.load (std::memory_order_acquire) > 0;
    if (shown == editorValuesComputed)
        return;

    editorValuesComputed = shown;
    modulationManager.setMetersActive (shown);
    delayA.setDisplayShown (shown);
    delayB.setDisplayShown (shown);
    reverb.setGraphShown (shown);
    if (! shown)
        return;

    // The eye's ramps and the level meters start from where the sound is now.
    eyeDelayAParameters.restOnCurrentValues();
    eyeDelayBParameters.restOnCurrentValues();
    eyeReverbParameters.restOnCurrentValues();
    for (auto* meter : { &inputMeter, &outputMeter, &followerMeter })
        meter->getEnvelope().reset();
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (in == mono && out == mono) || (in == stereo && out == stereo) || (in == mono && out == stereo);
}

//==============================================================================
PresetManager* PluginAudioProcessor::getPresetManager() const { return presetManager.get(); }
FavoritesManager* PluginAudioProcessor::getFavoritesManager() { return favoritesManager.get(); }
Preferences* PluginAudioProcessor::getPreferences() { return &preferences; }

void PluginAudioProcessor::getMagnitudes (float* magnitudes, std::complex<float>* points, int count)
{
    reverb.getFilterMagnitudes (magnitudes, points, count);
}

void PluginAudioProcessor::consolidateRecordingRequest()
{
    if (virodudiProcessor != nullptr)
        virodudiProcessor->consolidateRecordingRequest();
}

void PluginAudioProcessor::setMillisecondClock (MillisecondClock clockToUse) noexcept
{
    clock.store (clockToUse != nullptr ? clockToUse : &zod::steadyMilliseconds);
}

void PluginAudioProcessor::setRoutingFadeSeconds (float seconds) noexcept
{
    routingFade.setRampLength (juce::jmax (0.0f, seconds));
}

std::int64_t PluginAudioProcessor::millisecondsSinceLastBlock() const noexcept
{
    const auto last = lastProcessedBlockTime.load();
    return last == neverProcessed ? std::numeric_limits<std::int64_t>::max() : nowMilliseconds() - last;
}

bool PluginAudioProcessor::processBypassed()
{
    const auto last = lastProcessedBlockTime.load();

    if (last != neverProcessed && nowMilliseconds() - last < bypassedAfterMilliseconds)
        return false;

    if (virodudiProcessor != nullptr)
        virodudiProcessor->processPendingOperations();
    return true;
}

void PluginAudioProcessor::forceUpdate()
{
    // The devices' sets hand over first, the General set after them; the audio thread holds their
    // values until the chain has faded out and the devices are reset.
    delayA.parameters.forceUpdate();
    delayB.parameters.forceUpdate();
    reverb.forceUpdate();
    // Memory for the delays' new times is mapped here, before the fade lets the audio thread play them.
    delayA.reserveMemoryForSettings();
    delayB.reserveMemoryForSettings();
    generalParameters.forceUpdate();
    eyeDelayAParameters.forceUpdate();
    eyeDelayBParameters.forceUpdate();
    eyeReverbParameters.forceUpdate();

    if (virodudiProcessor != nullptr)
        virodudiProcessor->forceUpdate();

    if (kinoraProcessor != nullptr)
        kinoraProcessor->getFollower().parameters.forceUpdate();

    if (assignationManager != nullptr)
        for (auto* assignation : assignationManager->assignationParameters)
            if (assignation != nullptr)
                assignation->forceUpdate();
}

void PluginAudioProcessor::stateChangeStarting()
{
    stateChangesInProgress.fetch_add (1);
    stateChangeStarted.store (true);
    // A block that looked for a change before this one was announced keeps the values of before it;
    // they change only once its copy is done. Either it sees the flag or this sees it copying.
    while (keepingValues.load())
        std::this_thread::yield();
}

void PluginAudioProcessor::stateChangeComplete()
{
    auto count = stateChangesInProgress.load();
    while (count > 0 && ! stateChangesInProgress.compare_exchange_weak (count, count - 1))
    {
    }
}

void PluginAudioProcessor::setValuesKeptHook (BlockHook hook, void* context) noexcept
{
    valuesKeptHookContext.store (context, std::memory_order_release);
    valuesKeptHook.store (hook, std::memory_order_release);
}

juce::File PluginAudioProcessor::getDataDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Lumora Audio")
        .getChildFile ("Kinora Vastel");
}

juce::File PluginAudioProcessor::getPresetRootDirectory()
{
    auto folder = getDataDirectory().getChildFile ("Presets/");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

PresetManager::Preset PluginAudioProcessor::getDefaultPreset() const
{
    return presetManager->createPresetFromFile (getPresetRootDirectory().getChildFile ("./All/Welcome to Kinora Vastel.kval"));
}

PresetManager::Preset PluginAudioProcessor::getInitPreset() const
{
    return presetManager->createPresetFromFile (getPresetRootDirectory().getChildFile ("./All/-Default-.kval"));
}

void PluginAudioProcessor::substituteDevice (int index, Device* device)
{
    const bool valid = index >= 0 && (size_t) index < devices.size();
    jassert (valid);
    if (valid)
        devices[(size_t) index] = device != nullptr ? device : builtInDevices[index].get();
}

//==============================================================================
PluginAudioProcessor* getVirodudiAudioProcessor (juce::AudioProcessor* processor)
{
    return dynamic_cast<PluginAudioProcessor*> (processor);
}

PluginAudioProcessor* getKinoraAudioProcessor (const juce::AudioProcessorValueTreeState& tree)
{
    return dynamic_cast<PluginAudioProcessor*> (&tree.processor);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    juce::OwnedArray<zod::parameters::ProcessorDescriptor> modulatorDescriptors;
    modulatorDescriptors.add (new zod::parameters::ProcessorDescriptor());
    std::vector<int> instanceCounts { 7 };

    auto modulations = std::make_unique<zod::synth::ModulationsConfiguration> (
        modulatorDescriptors, instanceCounts, 1, std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>(), 0,
        zod::synth::SampleAndHoldDescriptor());

    return new PluginAudioProcessor ("KinoraVastel",
                                     std::make_unique<KinoraConfiguration> ("KinoraVastel", std::move (modulations)));
}
