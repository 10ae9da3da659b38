#pragma once

// The processor as a first start leaves it: the shipped welcome preset applied through the preset
// library, so its drawn path plays along the synced timeline and moves the assigned controls. Tests and
// benchmarks run in a home where the welcome preset is kept away; this applies the embedded copy.
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <memory>

namespace test_support
{
inline const juce::String welcomePresetName ("Welcome to Kinora Vastel.kval");

// False when the program carries no welcome preset or the library refuses it.
inline bool applyWelcomePreset (PluginAudioProcessor& processor)
{
    auto* manager = processor.getPresetManager();
    if (manager == nullptr)
        return false;

    for (const auto& preset : factory_presets::getAll())
        if (preset.fileName == welcomePresetName)
        {
            juce::TemporaryFile file (".kval");
            if (! file.getFile().replaceWithData (preset.data, (size_t) preset.size))
                return false;
            return manager->loadPreset (PresetManager::Preset (file.getFile(), "All"));
        }
    return false;
}

inline std::unique_ptr<PluginAudioProcessor> makeWelcomeProcessor()
{
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    if (processor == nullptr || ! applyWelcomePreset (*processor))
        return {};
    return processor;
}
} // namespace test_support
