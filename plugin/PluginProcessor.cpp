#include "plugin/PluginProcessor.h"

#include "devices/OnePassMix.h"
#include "engine/StateNumber.h"
#include "engine/movement/MovementPathTrees.h"
#include "framework/BinaryXml.h"
#include "framework/zod_dsp/Levels.h"
#include "presets/FactoryPresets.h"
#include "presets/KinoraPresetManager.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr std::int64_t neverProcessed = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t bypassedAfterMilliseconds = 301;

using zod::dsp::levels::decibelsToGain;

void toGains (juce::dsp::AudioBlock<float> decibels) noexcept
{
    if (decibels.getNumChannels() == 0 || decibels.getNumSamples() == 0)
        return;

    // A settled gain repeats its value: the conversion runs only where the value moves.
    auto* values = decibels.getChannelPointer (0);
    auto lastDecibels = values[0];
    auto lastGain = decibelsToGain (lastDecibels);
    values[0] = lastGain;

    for (size_t i = 1; i < decibels.getNumSamples(); ++i)
    {
        if (values[i] != lastDecibels)
        {
            lastDecibels = values[i];
            lastGain = decibelsToGain (lastDecibels);
        }
        values[i] = lastGain;
    }
}

// Every channel of the block times channel 0 of the gain block.
void multiplyBy (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<const float> gain) noexcept
{
    if (gain.getNumChannels() == 0)
        return;

    const auto n = (int) juce::jmin (block.getNumSamples(), gain.getNumSamples());


    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), gain.getChannelPointer (0), n);
}

// multiplyBy for a block that comes out of the chain's own arithmetic: such a block holds no subnormal
// number (the audio thread flushes them to zero), so x * 1 is x itself and a settled unity gain, the
// usual case, needs no pass. A block straight from the host must go through multiplyBy.
void multiplyByComputed (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<const float> gain) noexcept
{
    if (gain.getNumChannels() == 0)
        return;

    const auto* g = gain.getChannelPointer (0);
    const auto n = juce::jmin (block.getNumSamples(), gain.getNumSamples());
    int differs = 0;
    for (size_t i = 0; i < n; ++i)
        differs |= g[i] != 1.0f ? 1 : 0;
    if (differs != 0)
        multiplyBy (block, gain);
}

// A host's NaN or infinite sample is silence: it would otherwise stay in every recursive state
// downstream. Finite samples, however loud, pass as they are.
void silenceNonFinite (juce::dsp::AudioBlock<float> block) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= largest))
                samples[i] = 0.0f;
    }
}

int routingOf (int value) noexcept { return juce::jlimit (0, 3, value); }

int deviceOrderOf (float value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0, general::numDeviceOrders - 1, (int) value) : 0;
}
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

// A restored value passes through the parameter's normalised range and can come back a float step or
// more off on skewed or stepped ranges; round trip after round trip it can keep drifting the same way.
// A value that comes back as itself restores exactly, and saves again as itself; one lies within a few
// tens of float steps of any value (the nearest one, the lower on a tie, is saved).
float PluginAudioProcessor::restorableValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto comesBack = [&parameter] (float v) { return parameter.convertFrom0to1 (parameter.convertTo0to1 (v)) == v; };
    if (! std::isfinite (value) || comesBack (value))
        return value;

    auto below = value, above = value;
    for (int step = 0; step < 4096; ++step)
    {
        below = std::nextafter (below, -std::numeric_limits<float>::infinity());
        above = std::nextafter (above, std::numeric_limits<float>::infinity());
        if (comesBack (below))
            return below;
        if (comesBack (above))
            return above;
    }
    return value;
}

void PluginAudioProcessor::writeRestorableValues (juce::ValueTree& tree)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : tree)
    {
        if (! child.hasProperty (idKey) || ! child.hasProperty (valueKey))
            continue;

        if (const auto* indexed = findParameter (child[idKey].toString()))
            child.setProperty (valueKey, restorableValue (*indexed->parameter, (float) child[valueKey]), nullptr);
    }
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the latest parameter values; the paths go only into this copy.
    auto tree = parameters.copyState();
    writeRestorableValues (tree);
    addKinoraPathsToTree (tree);

    zod::writeBinaryXml (tree, destData);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto xml = zod::parseBinaryXml (data, (size_t) sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    removeUnreadableNonAudioValues (tree);
    configuration->addNonAudioParameters (tree);
    auto paths = movement::trees::takePathTrees (tree);
    removeUnreadableParameterValues (tree);
    addMissingParameterDefaults (tree);
    parameters.replaceState (tree);
    forceUpdate();

    // The paths go to the movement engine after the parameters they come with: handed over first,
    // they could be taken over by a block that still runs with the parameters of before, and a
    // gesture still being recorded would add its points to a restored recording.
    setNewKinoraPathsFromValueTree (paths);
}

void PluginAudioProcessor::removeUnreadableParameterValues (juce::ValueTree& tree)
{
    // The parameter tree would hand the text to the framework's number parser, which overflows on a
    // long exponent; a record whose value is not a plain number a float can hold counts as missing.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    std::vector<juce::ValueTree> unreadable;
    for (const auto& child : tree)
        if (child.hasProperty (valueProperty) && ! restored::isParameterValue (child.getProperty (valueProperty))
            && findParameter (child.getProperty (idProperty).toString()) != nullptr)
            unreadable.push_back (child);

    for (auto& child : unreadable)
        tree.removeChild (child, nullptr);
}

void PluginAudioProcessor::removeUnreadableNonAudioValues (juce::ValueTree& tree)
{
    // The non-automatable values are flags and whole numbers that the widgets convert from text the
    // same way; an unreadable one counts as missing and takes its default.
    static const juce::Identifier nonAudioType ("NonAudioParameters");

    auto values = tree.getChildWithName (nonAudioType);
    for (int i = values.getNumProperties(); --i >= 0;)
    {
        const auto name = values.getPropertyName (i);
        const auto number = restored::readNumber (values.getProperty (name));
        if (! number.has_value() || ! (std::abs (*number) <= (double) std::numeric_limits<int>::max()))
            values.removeProperty (name, nullptr);
    }
}

void PluginAudioProcessor::addMissingParameterDefaults (juce::ValueTree& tree)
{
    // The parameter tree keeps the current value of a parameter the state lacks; a record with the
    // default makes it take the default instead.
    static const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");

    // One pass over the records, each looked up by its id: a search per parameter would cost
    // parameters times records.
    std::vector<bool> recorded ((size_t) getParameters().size());
    for (const auto& child : tree)
        if (const auto* id = child.getPropertyPointer (idProperty))
            if (const auto* indexed = findParameter (id->toString()))
                recorded[(size_t) indexed->index] = true;

    for (const auto& [parameter, index] : rangedParameters)
    {
        if (recorded[(size_t) index])
            continue;

        juce::ValueTree record (parameterType);
        record.setProperty (idProperty, parameter->paramID, nullptr);
        record.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        tree.appendChild (record, nullptr);
    }
}

void PluginAudioProcessor::indexParameters()
{
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        if (parameter == nullptr)
            continue;

        rangedParameters.push_back ({ parameter, i });
        if (parameters.getParameter (parameter->paramID) == parameter)
            parametersById.emplace (parameter->paramID, IndexedParameter { parameter, i });
    }
}

const PluginAudioProcessor::IndexedParameter* PluginAudioProcessor::findParameter (const juce::String& id) const
{
    const auto found = parametersById.find (id);
    return found != parametersById.end() ? &found->second : nullptr;
}

void PluginAudioProcessor::addKinoraPathsToTree (juce::ValueTree& tree) const
{
    if (virodudiProcessor == nullptr)
        return;

    tree.appendChild (virodudiProcessor->serializeRecordedPath(), nullptr);
    tree.appendChild (virodudiProcessor->serializeDrawnPath(), nullptr);
    tree.appendChild (virodudiProcessor->serializeTimelinePath(), nullptr);
}

void PluginAudioProcessor::setNewKinoraPathsFromValueTree (juce::ValueTree& tree) const
{
    using Setter = bool (VirodudiProcessor::*) (const juce::ValueTree&);
    const std::pair<juce::Identifier, Setter> kinds[] = {
        { movement::trees::recordingType, &VirodudiProcessor::setNewRecordedPath },
        { movement::trees::drawnPathType, &VirodudiProcessor::setNewDrawnPath },
        { movement::trees::timelineType, &VirodudiProcessor::setNewTimelinePath },
    };

    for (const auto& [type, setter] : kinds)
    {
        auto child = tree.getChildWithName (type);
        if (! child.isValid())
            continue;

        // Any duplicates leave too: the live tree never holds a path.
        for (auto extra = child; extra.isValid(); extra = tree.getChildWithName (type))
            tree.removeChild (extra, nullptr);

        if (virodudiProcessor != nullptr)
            ((*virodudiProcessor).*setter) (child);
    }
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
    // The devices' sets hand over first; the audio thread holds their values until the chain has
    // faded out and the devices are reset. The General set's values, when the audio thread takes
    // them, raise the routing flag that starts that fade, so it goes after them.
    delayA.parameters.forceUpdate();
    delayB.parameters.forceUpdate();
    reverb.forceUpdate();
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
void PluginAudioProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sectionDryWet.prepare (spec);

    eyeDelayAParameters.prepare (spec);
    eyeDelayBParameters.prepare (spec);
    eyeReverbParameters.prepare (spec);

    delayA.prepare (spec);
    delayB.prepare (spec);
    reverb.prepare (spec);

    for (auto& buffer : deviceBuffers)
        buffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    routingFade.prepare (spec);
    routingFade.setCurrentAndTargetValue (1.0f);

    modulationManager.prepare (spec);
    modulationManager.setModulationReplaceParameter (true);

    for (auto* meter : { &inputMeter, &outputMeter, &followerMeter })
    {
        meter->prepare (spec);
        meter->setAttackTime (0.0f);
        meter->setReleaseTime (10.0f);
    }

    limiter.prepare (spec);

    generalParameters.prepare (spec);
    virodudiProcessor->setSampleRate (spec.sampleRate);
    virodudiProcessor->reserveRecordingRoom (spec.sampleRate, (int) juce::jmin (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max()));

    globalOnDryWet.prepare (spec);
    globalDryWet.prepare (spec);

    compensationGain.prepare (spec);

    // The devices start empty here, so a change still pending (the state set before the first block)
    // needs no fade: the first blocks simply fade in.
    takeHeldDeviceSettings();
    generalParameters.consumeChoiceChanged (general::routing);
    appliedRouting = routingOf (generalParameters.getParameter (general::routing));

    preparedChannels = (int) spec.numChannels;
    preparedBlockSize = (int) juce::jmin (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max());
    prepared = true;
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numBufferChannels = buffer.getNumChannels();

    // Outputs without an input hold whatever the host left in them; a mono input feeds both outputs.
    for (int ch = getTotalNumInputChannels(); ch < numBufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 && numBufferChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    if (! prepared.load() || preparedBlockSize <= 0)
        return;

    storePlayheadInformation (numSamples);

    juce::ScopedNoDenormals noDenormals;

    // Only the prepared channels have state and buffers; a host that sends more gets silence there.
    const auto numChannels = juce::jmin (numBufferChannels, preparedChannels);
    for (int ch = numChannels; ch < numBufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numChannels == 0 || numSamples == 0)
        return;

    auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels);

    // A block longer than prepared runs in pieces of at most the prepared size.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processChunk (whole.getSubBlock ((size_t) start, (size_t) juce::jmin (preparedBlockSize, numSamples - start)));
}

void PluginAudioProcessor::processChunk (juce::dsp::AudioBlock<float> block)
{
    const auto n = block.getNumSamples();

    auto inputGain = generalParameters.getSmoothParameterBuffer (general::inputGain).fillBlock (n);
    auto outputGain = generalParameters.getSmoothParameterBuffer (general::outputGain).fillBlock (n);
    toGains (inputGain);
    toGains (outputGain);

    // Off and settled: the block stays exactly as the host gave it.
    auto& globalOn = globalOnDryWet.mix;
    globalOn.setTargetValue (generalParameters.getParameter (general::bypass) ? 1.0f : 0.0f);
    if (globalOn.getTargetValue() == 0.0f && ! globalOn.isSmoothing())
        return;

    followOpenEditors();
    const bool editorShown = editorValuesComputed;

    silenceNonFinite (block);
    globalOnDryWet.pushDrySamples (block);

    multiplyBy (block, inputGain);
    if (editorShown)
        feedMeter (inputMeter, block);

    kinoraProcessor->setInputBlock (block);
    modulationManager.generateModulations ((int) n);

    // Follower meter: -72 .. 0 dB shown as 0 .. 1, mapped on the fly (the level block is read nowhere else).
    if (editorShown)
        feedMeter (followerMeter, kinoraProcessor->getFollowerLevelBlock ((int) n), [] (float dB)
        {
            // The vector clip's own order: the upper bound first, then the lower.
            const auto upper = dB < 0.0f ? dB : 0.0f;
            return ((upper > -72.0f ? upper : -72.0f) + 72.0f) * (1.0f / 72.0f);
        });

    globalDryWet.pushDrySamples (block);

    const bool inputThrough = generalParameters.getParameter (general::inputThrough);
    reverb.setInputThrough (inputThrough);
    delayA.setInputThrough (inputThrough);
    delayB.setInputThrough (inputThrough);

    // A section that is switched off still runs while its fade lasts.
    auto sectionIsActive = [this] (general::Booleans sectionSwitch)
    {
        if (generalParameters.getParameter (sectionSwitch))
            return true;
        generalParameters.updateSmoothParameterBuffer (sectionSwitch);
        return generalParameters.getSmoothBooleanBuffer (sectionSwitch).isSmoothing();
    };
    const bool delaySectionActive = sectionIsActive (general::delayBypass);
    const bool reverbSectionActive = sectionIsActive (general::reverbBypass);

    generalParameters.updateSmoothParameterBuffer (general::delayBypass);
    generalParameters.updateSmoothParameterBuffer (general::reverbBypass);
    auto delayGain = generalParameters.getSmoothBooleanBuffer (general::delayBypass).fillBlock (n);
    auto reverbGain = generalParameters.getSmoothBooleanBuffer (general::reverbBypass).fillBlock (n);

    updateRoutingFade();
    auto fade = routingFade.fillBlock (n);
    multiplyByComputed (block, fade);

    processDeviceGroups (block, delayGain, reverbGain, { delaySectionActive, delaySectionActive, reverbSectionActive });

    multiplyByComputed (block, fade);

    globalOnDryWet.mixWetSamples (block);
    auto mixGain = generalParameters.getSmoothParameterBuffer (general::mix).fillBlock (n);
    if (! mixInOnePass (globalDryWet, block, juce::dsp::AudioBlock<const float> (globalDryWet.dryBuffer).getSubBlock (0, (size_t) juce::jmax (0, globalDryWet.numDrySamples)), mixGain))
        globalDryWet.mixWetSamples (block, mixGain, true);
    multiplyByComputed (block, outputGain);

    limiter.process (juce::dsp::ProcessContextReplacing<float> (block), generalParameters.getParameter (general::limiter));

    if (editorShown)
        feedMeter (outputMeter, block);

    virodudiProcessor->update ((int) n);

    if (editorShown)
        eyeAnimation.process (eyeDelayAParameters, eyeDelayBParameters, eyeReverbParameters,
                              generalParameters.getParameter (general::delayBypass),
                              generalParameters.getParameter (general::reverbBypass), (int) n, bpm.load());

    lastProcessedBlockTime.store (nowMilliseconds());
}

void PluginAudioProcessor::updateRoutingFade()
{
    // The new routing applies only once the chain has faded out completely, so the switch cannot click.
    if (routingFade.getTargetValue() == 0.0f)
    {
        if (routingFade.isSmoothing())
            return;

        appliedRouting = routingOf (generalParameters.getParameter (general::routing));
        // After a restore or a preset load nothing of the old sound may follow the fade; a plain
        // routing change lets pre-delayed and reflected input drain.
        const bool restored = takeHeldDeviceSettings();
        for (auto* device : devices)
            restored ? device->silence() : device->reset();
        routingFade.setTargetValue (1.0f);
        return;
    }

    // Every raised flag fades, also when the routing stays: a restore or a preset load raises it, and
    // the devices must not carry the old settings' echoes and tails into the new ones.
    if (! routingFade.isSmoothing() && generalParameters.consumeChoiceChanged (general::routing))
        routingFade.setTargetValue (0.0f);
}

bool PluginAudioProcessor::takeHeldDeviceSettings() noexcept
{
    const bool a = delayA.parameters.takeHeldForcedValues();
    const bool b = delayB.parameters.takeHeldForcedValues();
    const bool c = reverb.parameters.takeHeldForcedValues();
    return a || b || c;
}

void PluginAudioProcessor::processDeviceGroups (juce::dsp::AudioBlock<float> block,
                                                juce::dsp::AudioBlock<float> delayGain,
                                                juce::dsp::AudioBlock<float> reverbGain,
                                                const std::array<bool, 3>& sectionActive)
{
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();

    const int b0 = appliedRouting & 1;
    const int b1 = (appliedRouting >> 1) & 1;
    const int groupSizes[3] = { (b1 + 1) * b0 + 1, (1 - b0) * b1 + 1, 1 };
    const int numGroups = (b0 ^ 3) - b1;

    const auto& order = general::sDeviceOrders[(size_t) deviceOrderOf (generalParameters.getParameter (general::deviceOrder))];

    int position = 0;
    int largestActiveCount = 0;

    for (int group = 0; group < numGroups; ++group)
    {
        std::array<bool, 3> placeActive {};
        int activeCount = 0;

        // Every device of the group works on its own copy of the block, which itself stays untouched
        // while they run: it is the dry signal.
        std::array<size_t, 3> placeDevice {};
        std::array<juce::dsp::AudioBlock<float>, 3> placeBlock;
        for (int place = 0; place < groupSizes[group]; ++place)
        {
            placeDevice[(size_t) place] = (size_t) order[(size_t) position++];
            auto& work = deviceBuffers[(size_t) place];
            placeBlock[(size_t) place] = juce::dsp::AudioBlock<float> (work)
                                             .getSubsetChannelBlock (0, juce::jmin (numChannels, (size_t) work.getNumChannels()))
                                             .getSubBlock (0, juce::jmin (n, (size_t) work.getNumSamples()));
            placeBlock[(size_t) place].copyFrom (block);
        }

        // The two built-in delays side by side run as a pair: neither's block depends on the other's.
        const bool delayPair = groupSizes[group] == 2 && placeDevice[0] + placeDevice[1] == 1 && sectionActive[0]
                               && sectionActive[1] && devices[0] == builtInDevices[0].get() && devices[1] == builtInDevices[1].get();
        if (delayPair)
            KinoraDelay::processPair (placeDevice[0] == 0 ? delayA : delayB, placeBlock[0],
                                      placeDevice[0] == 0 ? delayB : delayA, placeBlock[1]);

        for (int place = 0; place < groupSizes[group]; ++place)
        {
            const auto d = placeDevice[(size_t) place];
            auto deviceBlock = placeBlock[(size_t) place];

            if (sectionActive[d])
            {
                auto sectionGain = d == 2 ? reverbGain : delayGain;
                if (! delayPair)
                    devices[d]->process (juce::dsp::ProcessContextReplacing<float> (deviceBlock));
                if (! mixInOnePass (sectionDryWet, deviceBlock, block, sectionGain))
                {
                    sectionDryWet.pushDrySamples (block);
                    sectionDryWet.mixWetSamples (deviceBlock, sectionGain, true);
                }
            }

            placeActive[(size_t) place] = sectionActive[d] && (d == 2 || ! devices[d]->isBypassed());
            activeCount += placeActive[(size_t) place] ? 1 : 0;
        }

        if (activeCount == 0)
            continue;

        block.clear();
        for (int place = 0; place < groupSizes[group]; ++place)
        {
            if (! placeActive[(size_t) place])
                continue;

            auto& work = deviceBuffers[(size_t) place];
            block.add (juce::dsp::AudioBlock<float> (work)
                           .getSubsetChannelBlock (0, juce::jmin (numChannels, (size_t) work.getNumChannels()))
                           .getSubBlock (0, juce::jmin (n, (size_t) work.getNumSamples())));
        }

        largestActiveCount = juce::jmax (largestActiveCount, activeCount);
    }

    applyCompensation (block, largestActiveCount);
}

void PluginAudioProcessor::applyCompensation (juce::dsp::AudioBlock<float> block, int largestActiveCount)
{
    const auto gain = compensationGains[(size_t) (juce::jlimit (1, 3, largestActiveCount) - 1)];

    if (gain != compensationGain.getTargetValue())
    {
        compensationGain.setRampLength (0.1f);
        compensationGain.reset();
        compensationGain.setTargetValue (gain);
    }

    multiplyByComputed (block, compensationGain.fillBlock (block.getNumSamples()));
}

void PluginAudioProcessor::feedMeter (MeterDataSource& meter, juce::dsp::AudioBlock<const float> block)
{
    feedMeter (meter, block, [] (float x) { return x; });
}

template <typename Transform>
void PluginAudioProcessor::feedMeter (MeterDataSource& meter, juce::dsp::AudioBlock<const float> block, Transform&& transform)
{
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), preparedChannels);
    const auto numSamples = block.getNumSamples();
    float level = 0.0f;

    // The meter's envelope step inline, its state in a register.
    auto& envelope = meter.getEnvelope();
    const bool rms = envelope.isRms();
    const auto attack = envelope.getAttackCoefficient(), release = envelope.getReleaseCoefficient();

    int firstScalarChannel = 0;
   #if defined(__SSE2__)
    // Two channels run side by side in two lanes: the same operations on each, so the same results.
    if (numChannels == 2 && numSamples > 0)
    {
        const auto* left = block.getChannelPointer (0);
        const auto* right = block.getChannelPointer (1);
        const auto attacks = _mm_set1_ps (attack), releases = _mm_set1_ps (release);
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto state = _mm_setr_ps (envelope.getState (0), envelope.getState (1), 0.0f, 0.0f);
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_set_ss (transform (left[i])), _mm_set_ss (transform (right[i])));
            x = rms ? _mm_mul_ps (x, x) : _mm_and_ps (x, magnitude);
            const auto rising = _mm_cmpgt_ps (x, state);
            const auto coefficient = _mm_or_ps (_mm_and_ps (rising, attacks), _mm_andnot_ps (rising, releases));
            state = _mm_add_ps (x, _mm_mul_ps (coefficient, _mm_sub_ps (state, x)));
        }
        float states[4];
        _mm_storeu_ps (states, state);
        envelope.setState (0, states[0]);
        envelope.setState (1, states[1]);
        level = rms ? std::sqrt (states[1]) : states[1];
        firstScalarChannel = 2;
    }
   #endif

    for (int ch = firstScalarChannel; ch < numChannels && numSamples > 0; ++ch)
    {
        const auto* samples = block.getChannelPointer ((size_t) ch);
        auto state = envelope.getState (ch);
        if (rms)
            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto x = transform (samples[i]);
                state = zod::dsp::Ballistics<float>::step (state, x * x, attack, release);
            }
        else
            for (size_t i = 0; i < numSamples; ++i)
                state = zod::dsp::Ballistics<float>::step (state, std::abs (transform (samples[i])), attack, release);
        envelope.setState (ch, state);
        level = rms ? std::sqrt (state) : state;
    }

    meter.value.store (level);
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
