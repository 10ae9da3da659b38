// Start-up: the processor owns the program's preset library over its data folder and applies the
// welcome preset when there is one.
#include <gtest/gtest.h>
#include "tests/presets/KinoraPresetRig.h"
#include "support/PluginFactory.h"

using namespace kinora_preset_test;

namespace
{
juce::File dataFolder (const juce::File& home)
{
    // Where the processor is expected to keep its data under the given home.
    return home.getChildFile (".config/Lumora Audio/Kinora Vastel");
}

juce::File welcomeFile (const juce::File& home)
{
    // The welcome preset is expected in the "All" folder with the ".kval" extension.
    return dataFolder (home).getChildFile ("Presets/All/Welcome to Kinora Vastel.kval");
}

using test_support::makeProcessor;
} // namespace

TEST (KinoraPresetStartup, TheWelcomePresetIsAppliedWhenPresent)
{
    ScratchFolder home;
    // HOME must point at the scratch home before the processor is built, since the processor finds
    // its data folder at construction.
    const ScopedHome scopedHome (home.root);

    juce::ValueTree welcome ("KinoraVastel");
    welcome.appendChild (parameterRecord ("mix", 0.3f), nullptr); // an old ID, migrated on load
    welcome.appendChild (parameterRecord ("hexrange", 0.9f), nullptr);
    welcome.appendChild (parameterRecord ("timelineoffset", 0.25f), nullptr);
    welcome.appendChild (parameterRecord ("delayMix0", 0.4f), nullptr);
    writePresetTree (welcomeFile (home.root), welcome);

    auto processor = makeProcessor();
    auto& tree = processor->parameters;
    // The file's "mix" record arrives as "generalmix".
    EXPECT_NEAR (tree.getRawParameterValue ("generalmix")->load(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (tree.getRawParameterValue ("hexrange")->load(), 0.9f, 1.0e-6f);
    EXPECT_NEAR (tree.getRawParameterValue ("timelineoffset")->load(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (tree.getRawParameterValue ("delayMix0")->load(), 0.4f, 1.0e-6f);
    // The file holds no play record, yet the switch is 1 after loading.
    EXPECT_EQ (tree.getRawParameterValue ("timelineplay")->load(), 1.0f);

    auto* manager = dynamic_cast<KinoraPresetManager*> (processor->getPresetManager());
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->getPresetFolder(), dataFolder (home.root).getChildFile ("Presets"));
    EXPECT_EQ (manager->getCurrentPreset().getPresetFile(), welcomeFile (home.root));
    EXPECT_EQ (manager->getCurrentPreset().getPresetCategory().toString(), "All");
    // At start-up both flags are 6, so saves and loads take every part.
    EXPECT_EQ (manager->saveFlags.load(), 6);
    EXPECT_EQ (manager->loadFlags.load(), 6);

    // The default preset is the welcome file, while the init preset is "-Default-.kval" in the
    // same folder.
    EXPECT_EQ (processor->getDefaultPreset().getPresetFile(), welcomeFile (home.root));
    EXPECT_EQ (processor->getInitPreset().getPresetFile(),
               dataFolder (home.root).getChildFile ("Presets/All/-Default-.kval"));
    EXPECT_NE (processor->getFavoritesManager(), nullptr);
    EXPECT_NE (processor->getPreferences(), nullptr);
    EXPECT_TRUE (dataFolder (home.root).getChildFile ("settings.pref").existsAsFile());
}

// (A missing one is installed from the program first: FactoryPresetsTest.)
TEST (KinoraPresetStartup, AnEmptyOrUnreadableWelcomePresetLeavesTheDefaults)
{
    // An empty file and one holding plain text; each gets its own fresh home below.
    const std::function<void (const juce::File&)> setUps[] = {
        [] (const juce::File& file) { file.getParentDirectory().createDirectory(); file.replaceWithText ({}); },
        [] (const juce::File& file) { file.getParentDirectory().createDirectory(); file.replaceWithText ("garbage"); },
    };

    for (const auto& setUp : setUps)
    {
        ScratchFolder home;
        const ScopedHome scopedHome (home.root);
        setUp (welcomeFile (home.root));

        auto processor = makeProcessor();
        // The User folder is created even when the welcome preset cannot be used.
        EXPECT_TRUE (dataFolder (home.root).getChildFile ("Presets/User").isDirectory());
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
        // With no usable preset, the current preset's name equals PresetManager::Invalid.
        EXPECT_EQ (processor->getPresetManager()->getCurrentPreset().getPresetName(), PresetManager::Invalid);
    }
}
