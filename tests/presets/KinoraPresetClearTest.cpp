// "Clear": the initial preset applied with the load flags, and what it does to the current preset.
#include <gtest/gtest.h>
#include "tests/presets/KinoraPresetRig.h"

using namespace kinora_preset_test;

namespace
{
// The fixture saves an initial preset from one state and points its stored current-preset file at
// a path that does not exist here. It then stores the preset as the -Default- file under All,
// saves a second state as Mine, and rescans so both files are in the library.
struct KinoraPresetClear : ::testing::Test
{
    ProcessorRig rig;

    juce::File initFile = rig.presetFolder().getChildFile ("All/-Default-.kval");
    std::map<juce::String, float> initValues;
    juce::String initPaths;
    juce::File mine;

    KinoraPresetClear()
    {
        // The initial preset, saved on another machine: it names a file that does not exist here.
        rig.moveEverything (1);
        // Gives the saved state path data, so a test can see whether a clear restores paths.
        rig.loadPaths (0.05f);
        // saveFlags 6 writes the .kva form holding both parts, which is the file read back below.
        rig.manager->saveFlags = 6;
        if (! rig.manager->savePreset (juce::String ("Init")))
            ADD_FAILURE() << "could not save";
        // The initial preset's values and paths are the expected results for every part that a
        // clear resets.
        initValues = rig.snapshot();
        initPaths = rig.paths();
        // Reads the saved Init.kva, rewrites its current-preset file property and writes it to
        // initFile. Init.kva is then deleted, so only the -Default- copy remains.
        auto tree = readPresetTree (rig.userFolder().getChildFile ("Init.kva"));
        tree.getChildWithName (PresetManager::CurrPresetTreeId)
            .setProperty (PresetManager::CurrPresetFileId, "/Users/someone/Presets/All/-Default-.kval", nullptr);
        writePresetTree (initFile, tree);
        rig.userFolder().getChildFile ("Init.kva").deleteFile();

        rig.moveEverything (2);
        if (! rig.manager->savePreset (juce::String ("Mine")))
            ADD_FAILURE() << "could not save";
        mine = rig.userFolder().getChildFile ("Mine.kva");
        // Rescans so the library knows both Mine and the -Default- file.
        rig.manager->rescanAndUpdate();
    }

    // The whole parameter tree as XML plus the paths, so one string comparison covers both.
    juce::String state() { return rig.parameters().copyState().toXmlString() + rig.paths(); }
};
} // namespace

TEST_F (KinoraPresetClear, EachFlagValueResetsItsPartsAndNamesTheRightPreset)
{
    // Flags 2 and 4 each pick one part; the check below treats 0 and 6 as clearing everything.
    for (const auto flags : { 2, 4, 6, 0 })
    {
        SCOPED_TRACE (flags);
        rig.manager->setCurrentPreset (mine, "User");
        ASSERT_EQ (rig.manager->getCurrentPreset().getPresetFile(), mine);
        // Offsetting by the flags gives each round values that differ from the initial preset and
        // from earlier rounds.
        rig.moveEverything (3 + flags);
        rig.loadPaths (-0.1f - 0.01f * (float) flags);
        // Turning timelineplay off and setting the scale to 1.5 let the test see what a clear
        // changes and what it leaves.
        rig.setNormalised ("timelineplay", 0.0f);
        rig.parameters().state.setProperty ("scale_fac_id", 1.5, nullptr);
        const auto before = rig.snapshot();
        const auto pathsBefore = rig.paths();
        const auto nonAudioBefore = rig.nonAudio().createCopy();

        rig.manager->loadFlags = flags;
        ASSERT_TRUE (rig.manager->initState());

        for (const auto& [id, value] : rig.snapshot())
        {
            if (partOf (id) == Part::never)
                continue;
            // A part chosen by the flags takes the initial preset's value; any other part keeps
            // its value from before the clear. The tolerance is relative: for an expected 100 it
            // allows 0.0101.
            const auto expected = keeps (flags, partOf (id)) ? initValues.at (id) : before.at (id);
            EXPECT_NEAR (value, expected, 1.0e-4f * (1.0f + std::abs (expected))) << id;
        }

        const bool pathPart = keeps (flags, Part::pathAndCursor);
        // Restoring the path part also starts the timeline.
        EXPECT_EQ (rig.value ("timelineplay"), pathPart ? 1.0f : 0.0f);
        EXPECT_EQ (rig.paths(), pathPart ? initPaths : pathsBefore);
        EXPECT_TRUE (rig.nonAudio().isEquivalentTo (nonAudioBefore));
        EXPECT_EQ ((double) rig.parameters().state.getProperty ("scale_fac_id"), 1.5);

        // Clearing everything makes the initial preset current in the current category; clearing one
        // part keeps the current preset.
        const auto current = rig.manager->getCurrentPreset();
        const bool everything = flags == 0 || flags == 6;
        EXPECT_EQ (current.getPresetFile(), everything ? initFile : mine);
        EXPECT_EQ (current.getPresetName().toString(), everything ? "-Default-" : "Mine");
        // The category stays User even though initFile lies in the All folder.
        EXPECT_EQ (current.getPresetCategory().toString(), "User");

        const auto node = rig.parameters().state.getChildWithName (PresetManager::CurrPresetTreeId);
        // The state's node names the local initFile path, not the foreign path stored inside the
        // initial preset.
        EXPECT_EQ (node.getProperty (PresetManager::CurrPresetFileId).toString(),
                   (everything ? initFile : mine).getFullPathName());
        EXPECT_EQ (node.getProperty (PresetManager::CurrPresetCatId).toString(), "User");
    }
}

TEST_F (KinoraPresetClear, AMissingOrUnreadableInitialPresetChangesNothing)
{
    rig.manager->setCurrentPreset (mine, "User");
    rig.moveEverything (9);
    const auto before = state();

    const juce::MemoryBlock junk ("not a preset at all", 19);
    // The file is broken three ways: deleted, filled with text that is not a preset, and emptied.
    const std::function<void()> breakers[] = {
        [&] { initFile.deleteFile(); },
        [&] { initFile.replaceWithData (junk.getData(), junk.getSize()); },
        [&] { initFile.replaceWithData (nullptr, 0); },
    };

    for (const auto& breakFile : breakers)
        for (const auto flags : { 0, 2, 4, 6 })
        {
            // The breaker runs before every flags round, so each round starts from the broken
            // file.
            breakFile();
            rig.manager->loadFlags = flags;
            // initState returns false and leaves the state, the paths and the current preset
            // untouched.
            EXPECT_FALSE (rig.manager->initState());
            EXPECT_EQ (state(), before);
            EXPECT_EQ (rig.manager->getCurrentPreset().getPresetFile(), mine);
        }
}
