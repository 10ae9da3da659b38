// The shipped presets: they are what their recipes write, a fresh data folder gets them and starts
// with the welcome preset, a user's own file is never replaced, and a data folder that takes no
// files leaves the program at its defaults with nothing claimed that was not written.
//
//   KV_WRITE_FACTORY_PRESETS=1   rewrites resources/presets from the recipes (then rebuild)
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "tests/presets/FactoryPresetRecipes.h"
#include "tests/presets/KinoraPresetRig.h"
#include "support/PluginFactory.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace kinora_preset_test;

namespace
{
const juce::String welcomeName ("Welcome to Kinora Vastel.kval");

juce::File presetFolder (const juce::File& home) { return home.getChildFile (".config/Lumora Audio/Kinora Vastel/Presets"); }
juce::File allFolder (const juce::File& home) { return presetFolder (home).getChildFile ("All"); }

using test_support::makeProcessor;

juce::ValueTree treeOf (const void* data, size_t size)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

// What a recipe writes: its settings on a processor at the defaults, saved with its type. The file
// names itself as the current preset, in "All", wherever it was made.
juce::MemoryBlock generate (const factory_recipes::Recipe& recipe)
{
    ScratchFolder home;
    const ScopedHome scopedHome (home.root);
    // An unreadable welcome preset keeps the shipped one from loading.
    allFolder (home.root).createDirectory();
    allFolder (home.root).getChildFile (welcomeName).replaceWithText ({});

    auto processor = makeProcessor();
    recipe.apply (*processor);
    processor->processBypassed(); // no block has run: the movement engine takes the paths over here

    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    manager.saveFlags = recipe.type;
    juce::MemoryBlock state;
    manager.getState (state);

    auto tree = treeOf (state.getData(), state.getSize());
    auto current = tree.getOrCreateChildWithName (PresetManager::CurrPresetTreeId, nullptr);
    current.setProperty (PresetManager::CurrPresetFileId, recipe.fileName, nullptr);
    current.setProperty (PresetManager::CurrPresetCatId, "All", nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// Equal trees, numbers compared with room for another compiler's last bits in the path geometry.
::testing::AssertionResult sameContent (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& where)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return ::testing::AssertionFailure() << where << ": " << a.getType().toString() << " differs in shape";

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto x = a[name].toString(), y = b[name].toString();
        if (x == y)
            continue;
        const bool numbers = x.containsOnly ("0123456789.-+eE") && y.containsOnly ("0123456789.-+eE");
        if (! numbers || std::abs (x.getDoubleValue() - y.getDoubleValue()) > 1.0e-5 * (1.0 + std::abs (y.getDoubleValue())))
            return ::testing::AssertionFailure() << where << "/" << a.getType().toString() << ": " << name.toString()
                                                 << " is " << x << ", expected " << y;
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
    {
        auto result = sameContent (a.getChild (i), b.getChild (i), where + "/" + juce::String (i));
        if (! result)
            return result;
    }
    return ::testing::AssertionSuccess();
}

const factory_presets::Preset* shipped (const juce::String& fileName)
{
    static const auto all = factory_presets::getAll();
    for (const auto& preset : all)
        if (preset.fileName == fileName)
            return &preset;
    return nullptr;
}

bool sameBytes (const juce::File& file, const factory_presets::Preset& preset)
{
    juce::MemoryBlock data;
    return file.loadFileAsData (data) && data == juce::MemoryBlock (preset.data, (size_t) preset.size);
}

juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names; // hidden files included
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    return names;
}

void expectDefaults (PluginAudioProcessor& processor, const juce::StringArray& except = {})
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! except.contains (ranged->paramID))
                EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
}

// The initial preset: every default but the output's level, turned down with the limiter on; the
// timeline starts, as every load of a timeline does.
void expectInitialPreset (PluginAudioProcessor& processor)
{
    expectDefaults (processor, { "timelineplay", "generaloutputGain", "generallimiter" });
    auto value = [&] (const char* id) { return processor.parameters.getParameter (id)->convertFrom0to1 (processor.parameters.getParameter (id)->getValue()); };
    EXPECT_EQ (value ("generaloutputGain"), -12.0f);
    EXPECT_EQ (value ("generallimiter"), 1.0f);
}
} // namespace

TEST (FactoryPresets, ShippedPresetsAreWhatTheirRecipesWrite)
{
    const auto target = juce::File (KV_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("resources/presets");
    const bool rewrite = std::getenv ("KV_WRITE_FACTORY_PRESETS") != nullptr;

    for (const auto& recipe : factory_recipes::all())
    {
        const auto block = generate (recipe);
        if (rewrite)
        {
            target.getChildFile (recipe.fileName).replaceWithData (block.getData(), block.getSize());
            continue;
        }

        const auto* preset = shipped (recipe.fileName);
        ASSERT_NE (preset, nullptr) << recipe.fileName << " is not embedded";
        EXPECT_TRUE (sameContent (treeOf (preset->data, (size_t) preset->size), treeOf (block.getData(), block.getSize()),
                                  recipe.fileName));
    }

    if (! rewrite)
        EXPECT_EQ (factory_presets::getAll().size(), factory_recipes::all().size()) << "an embedded preset without a recipe";
}

TEST (FactoryPresets, EachTypeShipsAndTheDefaultBringsBackEveryDefaultButTheOutputLevel)
{
    int kinds[3] {};
    for (const auto& preset : factory_presets::getAll())
    {
        const auto extension = preset.fileName.fromLastOccurrenceOf (".", false, false);
        kinds[0] += extension.startsWith ("kva") ? 1 : 0;
        kinds[1] += extension == "kve" ? 1 : 0;
        kinds[2] += extension == "kvp" ? 1 : 0;
    }
    EXPECT_GE (kinds[0], 3); // both ".kval" presets and at least one more
    EXPECT_GE (kinds[1], 1);
    EXPECT_GE (kinds[2], 1);

    // Loaded over a processor that was moved everywhere, the default preset brings back every default
    // but the output's level, and the default paths.
    ProcessorRig rig;
    rig.moveEverything (5);
    rig.loadPaths (0.1f);
    rig.processor->processBypassed();
    const auto defaults = allFolder (rig.home.root).getChildFile ("-Default-.kval");
    ASSERT_TRUE (rig.manager->loadPreset (rig.manager->createPresetFromFile (defaults)));
    rig.processor->processBypassed();
    expectInitialPreset (*rig.processor);
    EXPECT_FALSE (rig.processor->virodudiProcessor->hasDrawPath());
    EXPECT_FALSE (rig.processor->virodudiProcessor->hasRecordedPath());
}

TEST (FactoryPresets, AFreshDataFolderGetsThemAndStartsWithTheWelcomePreset)
{
    ScratchFolder home;
    const ScopedHome scopedHome (home.root);
    auto processor = makeProcessor();
    processor->processBypassed();

    for (const auto& preset : factory_presets::getAll())
        EXPECT_TRUE (sameBytes (allFolder (home.root).getChildFile (preset.fileName), preset)) << preset.fileName;

    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    EXPECT_EQ (manager.getCurrentPreset().getPresetFile(), allFolder (home.root).getChildFile (welcomeName));
    EXPECT_EQ (manager.getPresetsInCategory ("All").size(), (int) factory_presets::getAll().size());

    // Both delays, the reverb and a hexagon path that plays.
    auto value = [&] (const juce::String& id) { return processor->parameters.getParameter (id)->convertFrom0to1 (processor->parameters.getParameter (id)->getValue()); };
    EXPECT_EQ (value ("delayindividualBypass0"), 1.0f);
    EXPECT_EQ (value ("delayindividualBypass1"), 1.0f);
    EXPECT_EQ (value ("generaldelayBypass"), 1.0f);
    EXPECT_EQ (value ("generalreverbBypass"), 1.0f);
    EXPECT_EQ (value ("timelineplay"), 1.0f);
    EXPECT_EQ (value ("timelinedraw"), 0.0f) << "the drawn path plays";
    EXPECT_TRUE (processor->virodudiProcessor->hasDrawPath());
    int assigned = 0;
    for (int d = 0; d < 52; ++d)
        assigned += value ("assignationAssign" + juce::String (d)) > 0.0f ? 1 : 0;
    EXPECT_GE (assigned, 4);

    // The initial preset is there, so "Clear" works.
    EXPECT_TRUE (manager.initState());
    processor->processBypassed();
    expectInitialPreset (*processor);
    EXPECT_FALSE (processor->virodudiProcessor->hasDrawPath());
}

TEST (FactoryPresets, AFileTheUserHasIsNeverReplaced)
{
    ScratchFolder home;
    const ScopedHome scopedHome (home.root);
    juce::ValueTree mine ("KinoraVastel");
    mine.appendChild (parameterRecord ("generalmix", 0.3f), nullptr);
    writePresetTree (allFolder (home.root).getChildFile (welcomeName), mine);
    const auto orbit = allFolder (home.root).getChildFile ("Orbit.kvp");
    ASSERT_TRUE (orbit.replaceWithText ("not a preset, but the user's"));

    juce::MemoryBlock welcomeBefore;
    allFolder (home.root).getChildFile (welcomeName).loadFileAsData (welcomeBefore);

    auto processor = makeProcessor();
    juce::MemoryBlock welcomeAfter;
    allFolder (home.root).getChildFile (welcomeName).loadFileAsData (welcomeAfter);
    EXPECT_EQ (welcomeAfter, welcomeBefore);
    EXPECT_EQ (orbit.loadFileAsString(), "not a preset, but the user's");
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("generalmix")->load(), 0.3f, 1.0e-6f);

    // The missing ones are written all the same.
    EXPECT_TRUE (sameBytes (allFolder (home.root).getChildFile ("-Default-.kval"), *shipped ("-Default-.kval")));
}

// The data folder takes no files: "All" is not a folder, the disk is full, or (for a user other than
// root) the preset folder is read-only. The program runs at its defaults, nothing is claimed written
// and nothing half-written is left behind.
TEST (FactoryPresets, ADataFolderThatTakesNoFilesLeavesTheDefaults)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& presets)> block;
        std::function<void()> unblock;
    };

    const Case cases[] = {
        { "All is a file", [] (const juce::File& presets) { presets.getChildFile ("All").replaceWithText ("x"); }, [] {} },
        { "full disk", [] (const juce::File&)
          {
              std::signal (SIGXFSZ, SIG_IGN);
              const rlimit limit { 100, RLIM_INFINITY };
              setrlimit (RLIMIT_FSIZE, &limit);
          },
          [] {
              const rlimit limit { RLIM_INFINITY, RLIM_INFINITY };
              setrlimit (RLIMIT_FSIZE, &limit);
          } },
        { "read-only", [] (const juce::File& presets)
          {
              presets.getChildFile ("All").createDirectory();
              presets.getChildFile ("All").setReadOnly (true, false);
          },
          [] {} },
    };

    for (const auto& c : cases)
    {
        if (juce::String (c.name) == "read-only" && geteuid() == 0)
            continue; // root writes into read-only folders

        SCOPED_TRACE (c.name);
        ScratchFolder home;
        const ScopedHome scopedHome (home.root);
        presetFolder (home.root).createDirectory();
        c.block (presetFolder (home.root));

        EXPECT_TRUE (factory_presets::install (presetFolder (home.root)).isEmpty());
        std::unique_ptr<PluginAudioProcessor> processor;
        processor = makeProcessor();
        c.unblock();
        presetFolder (home.root).getChildFile ("All").setReadOnly (false, false);

        expectDefaults (*processor);
        auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
        EXPECT_EQ (manager.getCurrentPreset().getPresetName(), PresetManager::Invalid);
        EXPECT_FALSE (manager.initState());
        EXPECT_TRUE (manager.getPresetsInCategory ("All").isEmpty());
        for (const auto& name : filesIn (presetFolder (home.root)))
            EXPECT_FALSE (name.contains (".kv") || name.contains (".partial")) << name;
    }
}
