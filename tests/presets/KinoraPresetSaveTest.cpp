// Saving presets of each type: the extension, exactly the parameters and paths of the type, never the
// play switch or the non-automatable values, one type per name, typed names kept inside "User", and a
// failed write that keeps the old preset.
#include <gtest/gtest.h>
#include "tests/presets/KinoraPresetRig.h"

using namespace kinora_preset_test;

namespace
{
// Moves every parameter and non-automatable value off its default, loads paths, turns the play
// switch on and sets a root property, so each part of a save shows whether it was written.
struct KinoraPresetSave : ::testing::Test
{
    ProcessorRig rig;

    KinoraPresetSave()
    {
        rig.moveEverything (1);
        rig.loadPaths (0.05f);
        // The play switch is on so the test can show that saves leave it out of the file yet keep
        // it at 1 in the live state.
        rig.setNormalised ("timelineplay", 1.0f);
        rig.parameters().state.setProperty ("scale_fac_id", 1.25, nullptr);
    }
};
} // namespace

TEST_F (KinoraPresetSave, EachTypeWritesItsExtensionAndExactlyItsParts)
{
    struct Case
    {
        int flags;
        const char* extension;
    };
    // Flags 2, 4 and 6 each have their own extension; flags 0 saves every part, like 6, as ".kva".
    const Case cases[] = { { 2, ".kvp" }, { 4, ".kve" }, { 6, ".kva" }, { 0, ".kva" } };

    const auto values = rig.snapshot();
    // A raw pointer to the engine; the processor keeps ownership.
    const auto enginePaths = rig.processor->virodudiProcessor.get();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        rig.manager->saveFlags = c.flags;
        // Every case saves under the same name "Typed", so each save meets the file the previous
        // case left.
        ASSERT_TRUE (rig.manager->savePreset (juce::String ("Typed")));

        // One name holds one type: the file of this save is the only one left.
        juce::StringArray expectedFiles { juce::String ("User/Typed") + c.extension };
        // The only file left is this save's, so the earlier file under "Typed" with another
        // extension is gone.
        EXPECT_EQ (rig.filesBesideAll(), expectedFiles);

        const auto file = rig.userFolder().getChildFile (juce::String ("Typed") + c.extension);
        const auto saved = readPresetTree (file);
        ASSERT_TRUE (saved.isValid());
        EXPECT_TRUE (saved.hasType ("KinoraVastel"));
        EXPECT_EQ ((double) saved.getProperty ("scale_fac_id"), 1.25);
        // NonAudioParameters is left out of the file, while the live state still holds it, as
        // checked at the end.
        EXPECT_FALSE (saved.getChildWithName ("NonAudioParameters").isValid());

        // The preset names itself as the current preset.
        const auto current = saved.getChildWithName (PresetManager::CurrPresetTreeId);
        EXPECT_EQ (current.getProperty (PresetManager::CurrPresetFileId).toString(), file.getFullPathName());
        EXPECT_EQ (current.getProperty (PresetManager::CurrPresetCatId).toString(), "User");

        std::map<juce::String, float> inFile;
        for (const auto& child : saved)
            if (child.hasType ("PARAM"))
            {
                const auto id = child.getProperty ("id").toString();
                // Each id may appear only once in a preset.
                EXPECT_EQ (inFile.count (id), 0u) << id << " twice";
                inFile[id] = (float) child.getProperty ("value");
            }

        for (const auto& [id, value] : values)
        {
            // Every parameter is in the file exactly when keeps() says so. The size check after
            // the loop rules out extra records whose ids are no parameters of the processor.
            const bool expected = keeps (c.flags, partOf (id));
            ASSERT_EQ (inFile.count (id) == 1, expected) << id;
            if (expected)
                EXPECT_NEAR (inFile[id], value, 1.0e-4f * (1.0f + std::abs (value))) << id;
        }
        EXPECT_EQ (inFile.size(), (size_t) std::count_if (values.begin(), values.end(),
                                                          [&] (const auto& v) { return keeps (c.flags, partOf (v.first)); }));

        // The paths come last, in their order, exactly when the path part is kept.
        const bool withPaths = keeps (c.flags, Part::pathAndCursor);
        const int n = saved.getNumChildren();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (saved.getChildWithName (pathTypes[k]).isValid(), withPaths) << pathTypes[k].toString();
        if (withPaths)
        {
            // The paths must be the last three children, in recorded, drawn, timeline order. The
            // recorded path's three children are the three points loadPaths gave it.
            ASSERT_GE (n, 3);
            EXPECT_TRUE (saved.getChild (n - 3).isEquivalentTo (enginePaths->serializeRecordedPath()));
            EXPECT_TRUE (saved.getChild (n - 2).isEquivalentTo (enginePaths->serializeDrawnPath()));
            EXPECT_TRUE (saved.getChild (n - 1).isEquivalentTo (enginePaths->serializeTimelinePath()));
            EXPECT_EQ (saved.getChild (n - 3).getNumChildren(), 3);
        }
    }

    // Saving changed neither the state nor its play switch, and the live tree holds no path.
    EXPECT_EQ (rig.snapshot(), values);
    EXPECT_EQ (rig.value ("timelineplay"), 1.0f);
    for (const auto& type : pathTypes)
        EXPECT_FALSE (rig.parameters().state.getChildWithName (type).isValid());
    EXPECT_TRUE (rig.nonAudio().isValid());
}

// Names with parent steps, separators, absolute paths, blanks and nothing at all. savePreset's
// result is ignored, because only where files land is checked, whether a save succeeds or is
// refused.
TEST_F (KinoraPresetSave, TypedNamesCreateNothingOutsideTheUserFolder)
{
    const juce::String names[] = { "../x", "../../escaped", "a/b", "a\\b", "/tmp/absolute", "..", "  ", "" };

    for (const auto flags : { 2, 4, 6 })
        for (const auto& name : names)
        {
            rig.manager->saveFlags = flags;
            rig.manager->savePreset (name);
        }

    for (const auto& path : presets_test::listFilesBelow (rig.home.root))
    {
        if (path.endsWith ("settings.pref") || path.startsWith (".config/Lumora Audio/Kinora Vastel/Presets/All/"))
            continue; // written at start-up
        EXPECT_TRUE (path.startsWith (".config/Lumora Audio/Kinora Vastel/Presets/User/")) << path;
        // The part after "Presets/User/" must hold no separator, so no subfolder is created below
        // User either.
        EXPECT_FALSE (path.fromFirstOccurrenceOf ("Presets/User/", false, false).containsAnyOf ("/\\")) << path;
    }
    // An absolute name must not be written at its own location under either extension.
    EXPECT_FALSE (juce::File ("/tmp/absolute.kva").exists());
    EXPECT_FALSE (juce::File ("/tmp/absolute.kvp").exists());
}

TEST_F (KinoraPresetSave, AFailedWriteKeepsTheOldPresetOfAnotherType)
{
    rig.manager->saveFlags = 6;
    ASSERT_TRUE (rig.manager->savePreset (juce::String ("Keep")));
    const auto old = rig.userFolder().getChildFile ("Keep.kva");
    juce::MemoryBlock before;
    ASSERT_TRUE (old.loadFileAsData (before));
    // Kept so the failed saves can be shown not to switch the current preset.
    const auto currentBefore = rig.manager->getCurrentPreset();

    // The state changes first, so any successful write would alter the file's bytes.
    rig.moveEverything (2);
    for (const auto flags : { 2, 4, 6 })
    {
        SCOPED_TRACE (flags);
        rig.manager->saveFlags = flags;
        bool saved = true;
        {
            // Writes fail only within this block, so the checks below run with normal file access.
            const presets_test::ScopedWritesFail failing;
            saved = rig.manager->savePreset (juce::String ("Keep"));
        }
        EXPECT_FALSE (saved);

        juce::MemoryBlock after;
        ASSERT_TRUE (old.loadFileAsData (after));
        EXPECT_EQ (after, before);
        // For flags 2 and 4, the old ".kva" of another type is not removed when the new type's
        // write fails.
        EXPECT_EQ (rig.filesBesideAll(), juce::StringArray ("User/Keep.kva"));
        EXPECT_EQ (rig.manager->getCurrentPreset(), currentBefore);
    }
}
