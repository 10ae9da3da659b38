// Preset files as the library reads them: the bytes become a file in the preset folder of one long-lived
// processor (in the run's own home) and go through the library's own load path: a load of a ".kvp",
// ".kve", ".kva" or ".kval" file with the matching load flags, or "Clear" reading the initial preset.
// A file that is not a preset changes nothing; one that is applies, saves as a preset and reads back with
// the same values and paths. No audio is processed: the loaded paths are taken over on the message thread.
#include <JuceHeader.h>

#include "engine/movement/MovementPathTrees.h"
#include "framework/BinaryXml.h"
#include "fuzz/FuzzTarget.h"
#include "plugin/PluginProcessor.h"
#include "plugin/state/StateRig.h"
#include "presets/KinoraPresetManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace preset_fuzz
{
namespace
{
struct Instance
{
    Instance() : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()))
    {
        processor->setRateAndBufferSizeDetails (48000.0, 64);
        processor->prepareToPlay (48000.0, 64);
        manager = dynamic_cast<KinoraPresetManager*> (processor->getPresetManager());
        processor->getStateInformation (baseline);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    KinoraPresetManager* manager = nullptr;
    juce::MemoryBlock baseline;
    // Whether the state is the baseline's as restored, and what it then saves (empty until needed).
    bool atBaseline = false;
    juce::MemoryBlock baselineSaved;
};

std::unique_ptr<Instance>& instance()
{
    static std::unique_ptr<Instance> prepared;
    return prepared;
}

// How an input is read, chosen by its size so that every file is read one way, the same way each time.
struct Reading
{
    const char* extension; // null: "Clear", which reads the initial preset
    KinoraPresetManager::PresetTypeFlags loadFlags;
};

const Reading readings[] = { { ".kvp", 2 }, { ".kve", 4 }, { ".kva", 6 }, { ".kval", 0 }, { nullptr, 6 }, { nullptr, 4 } };

juce::MemoryBlock save (PluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Every value but the timeline's play switch, which a load switches on whenever the preset holds the
// timeline: reading back a saved preset, which always does, may switch it on where the first load did not.
std::vector<float> values (PluginAudioProcessor& processor)
{
    std::vector<float> result;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged == nullptr || ranged->paramID != "timelineplay")
            result.push_back (parameter->getValue());
    return result;
}

juce::ValueTree paths (PluginAudioProcessor& processor)
{
    juce::ValueTree tree ("paths");
    processor.addKinoraPathsToTree (tree);
    return tree;
}

const char* run (const std::uint8_t* data, std::size_t size)
{
    auto& prepared = instance();
    if (prepared == nullptr)
        prepared = std::make_unique<Instance>();

    auto& processor = *prepared->processor;
    auto& manager = *prepared->manager;
    auto& state = processor.parameters.state;
    const auto& reading = readings[size % std::size (readings)];

    // Every input starts from the same state, so that what it does depends on it alone (a load of one part
    // keeps the other), and records of no parameter that earlier presets carried in do not pile up. A file
    // that was not a preset was checked to leave that state as it was, so it need not be restored again.
    if (! prepared->atBaseline)
    {
        processor.setStateInformation (prepared->baseline.getData(), (int) prepared->baseline.getSize());
        prepared->atBaseline = true;
        prepared->baselineSaved.reset();
    }

    // One name per extension: of same-named files in one folder the library lists only one.
    const auto file = reading.extension != nullptr
                          ? manager.getPresetFolder().getChildFile ("User").getChildFile (juce::String ("Fuzzed ")
                                                                                           + (reading.extension + 1) + reading.extension)
                          : processor.getInitPreset().getPresetFile();
    const bool known = file.existsAsFile();
    if (! file.replaceWithData (data, size))
        return "the preset file could not be written";
    // The library lists a new file at its next rescan, as a user sees it in the browser.
    if (! known)
        manager.rescanAndUpdate();

    const auto xml = zod::parseBinaryXml (data, size);
    const bool readable = xml != nullptr && juce::ValueTree::fromXml (*xml).hasType (state.getType());

    if (! readable && prepared->baselineSaved.isEmpty())
        prepared->baselineSaved = save (processor);
    const auto& before = prepared->baselineSaved;
    prepared->atBaseline = false;
    const auto presetBefore = manager.getCurrentPreset();
    const auto nonAudioBefore = state.getChildWithName ("NonAudioParameters").createCopy();
    const auto scaleBefore = state.getProperty ("scale_fac_id");

    manager.loadFlags = reading.loadFlags;
    const bool loaded = reading.extension != nullptr ? manager.loadPreset (manager.createPresetFromFile (file))
                                                     : manager.initState();
    fuzzing::deliverPendingMessages();

    if (! readable)
    {
        if (loaded)
            return "a file that is not a preset loaded";
        if (save (processor) != before)
            return "a file that is not a preset changed the state";
        if (manager.getCurrentPreset() != presetBefore
            || manager.getCurrentPreset().getPresetCategory() != presetBefore.getPresetCategory())
            return "a file that is not a preset changed the current preset";
        prepared->atBaseline = true;
        return nullptr;
    }

    if (! loaded)
        return "a preset did not load";
    for (const auto& type : { movement::trees::recordingType, movement::trees::drawnPathType, movement::trees::timelineType })
        if (state.getChildWithName (type).isValid())
            return "a path child stayed in the live tree";
    if (! fuzzing::sameTree (state.getChildWithName ("NonAudioParameters"), nonAudioBefore))
        return "a preset changed the non-automatable values";
    if (state.getProperty ("scale_fac_id") != scaleBefore)
        return "a preset changed the editor scale";
    if (reading.extension != nullptr && manager.getCurrentPreset().getPresetFile() != file)
        return "the loaded preset is not the current one";

    juce::MemoryBlock onDisk;
    if (! file.loadFileAsData (onDisk) || onDisk != juce::MemoryBlock (data, size))
        return "loading changed the preset file";

    // What was loaded saves as a preset and reads back the same.
    processor.processBypassed();
    const auto loadedValues = values (processor);
    const auto loadedPaths = paths (processor);

    manager.saveFlags = KinoraPresetManager::allTypes;
    if (! manager.savePreset ("Read back"))
        return "a loaded preset did not save";
    manager.loadFlags = KinoraPresetManager::allTypes;
    if (! manager.loadPreset (manager.getCurrentPreset()))
        return "a saved preset did not load";
    fuzzing::deliverPendingMessages();
    processor.processBypassed();

    if (values (processor) != loadedValues)
        return "a preset saved and read back has different values";
    if (! fuzzing::sameTree (paths (processor), loadedPaths))
        return "a preset saved and read back has different paths";
    return nullptr;
}

void release()
{
    instance().reset();
}

void writeSeeds (const juce::File& folder)
{
    auto processor = state_test::makeProcessor();
    auto* manager = dynamic_cast<KinoraPresetManager*> (processor->getPresetManager());
    if (manager == nullptr)
        return;

    // The shipped presets, as start-up installed them.
    for (const auto& entry : juce::RangedDirectoryIterator (manager->getPresetFolder().getChildFile ("All"), false, "*.kv*"))
    {
        juce::MemoryBlock data;
        if (entry.getFile().loadFileAsData (data) && ! data.isEmpty())
            fuzzing::writeSeed (folder, data);
    }

    // A preset of each type with everything moved and every path.
    state_test::moveEverythingAwayFromDefaults (*processor);
    state_test::loadSamplePaths (*processor);
    processor->processBypassed();
    for (const auto flags : { 2, 4, 6 })
    {
        manager->saveFlags = flags;
        const auto file = manager->getPresetFolder().getChildFile ("User").getChildFile ("Seed" + manager->getPresetExtension (false));
        juce::MemoryBlock data;
        if (manager->savePreset (file) && file.loadFileAsData (data))
            fuzzing::writeSeed (folder, data);
        file.deleteFile();
    }
}
} // namespace
} // namespace preset_fuzz

namespace fuzzing
{
const Target presetTarget { "preset", Format::binaryXml, &preset_fuzz::run, &preset_fuzz::release, &preset_fuzz::writeSeeds };
}
