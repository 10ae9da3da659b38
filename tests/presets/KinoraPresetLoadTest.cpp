// Loading presets: the load flags choose the parts that are merged into the current state, a loaded
// timeline starts playing, old General IDs are migrated, the non-automatable values and the editor
// scale stay, and unreadable files change nothing.
#include <gtest/gtest.h>
#include "tests/presets/KinoraPresetRig.h"
#include "tests/support/XmlContainer.h"

#include <cmath>
#include <limits>
#include <string>

using namespace kinora_preset_test;

namespace
{
// The fixture saves a full preset, then moves every value, the paths, the play switch and the
// editor scale away from it. A load then has something visible to change or to leave alone.
struct KinoraPresetLoad : ::testing::Test
{
    ProcessorRig rig;

    juce::File presetFile;
    std::map<juce::String, float> presetValues;
    juce::String presetPaths;

    // A ".kva" preset of one set of values and paths; the state then moves to another set.
    KinoraPresetLoad()
    {
        rig.moveEverything (1);
        rig.loadPaths (0.05f);
        // saveFlags 6 writes both parts as a .kva file.
        rig.manager->saveFlags = 6;
        if (! rig.manager->savePreset (juce::String ("Everything")))
            ADD_FAILURE() << "could not save";
        presetFile = rig.userFolder().getChildFile ("Everything.kva");
        presetValues = rig.snapshot();
        presetPaths = rig.paths();

        rig.moveEverything (2);
        rig.loadPaths (-0.1f);
        rig.setNormalised ("timelineplay", 0.0f);
        // A scale of 0.75 is stored on the state tree. The tests expect a load to leave it
        // untouched.
        rig.parameters().state.setProperty ("scale_fac_id", 0.75, nullptr);
    }

    // Loading goes through createPresetFromFile, so the load gets the same kind of Preset that the
    // library builds.
    bool load (const juce::File& file)
    {
        return rig.manager->loadPreset (rig.manager->createPresetFromFile (file));
    }

    juce::String state()
    {
        // The state is compared as XML plus paths, so any change to either shows up.
        auto tree = rig.parameters().copyState();
        return tree.toXmlString() + rig.paths();
    }
};
} // namespace

TEST_F (KinoraPresetLoad, LoadFlagsChooseThePartsThatAreApplied)
{
    for (const auto flags : { 2, 4, 6, 0 })
    {
        SCOPED_TRACE (flags);
        // Offsetting by the flags gives each round its own starting values, distinct from the
        // preset's.
        rig.moveEverything (3 + flags);
        rig.loadPaths (-0.1f - 0.01f * (float) flags);
        rig.setNormalised ("timelineplay", 0.0f);

        const auto before = rig.snapshot();
        const auto pathsBefore = rig.paths();
        const auto nonAudioBefore = rig.nonAudio().createCopy();

        rig.manager->loadFlags = flags;
        ASSERT_TRUE (load (presetFile));

        const auto after = rig.snapshot();
        for (const auto& [id, value] : after)
        {
            const auto part = partOf (id);
            if (part == Part::never)
                continue;
            // A part chosen by the load flags takes the preset's value; any other part keeps its
            // value. For an expected 2 the allowed error is 0.0003.
            const auto expected = keeps (flags, part) ? presetValues.at (id) : before.at (id);
            EXPECT_NEAR (value, expected, 1.0e-4f * (1.0f + std::abs (expected))) << id;
        }

        const bool pathPart = keeps (flags, Part::pathAndCursor);
        // Loading the path part starts the timeline; otherwise it stays off.
        EXPECT_EQ (rig.value ("timelineplay"), pathPart ? 1.0f : 0.0f);
        EXPECT_EQ (rig.paths(), pathPart ? presetPaths : pathsBefore);

        EXPECT_TRUE (rig.nonAudio().isEquivalentTo (nonAudioBefore));
        EXPECT_EQ ((double) rig.parameters().state.getProperty ("scale_fac_id"), 0.75);
        // Path data is kept out of the live parameter tree, so no child of any path type remains
        // after a load.
        for (const auto& type : pathTypes)
            EXPECT_FALSE (rig.parameters().state.getChildWithName (type).isValid()) << type.toString();

        // Every parameter is still bound to exactly one record of the live tree.
        for (auto* p : rig.allParameters())
        {
            // Counts the children whose id matches. A dropped or doubled record gives 0 or 2.
            int records = 0;
            for (const auto& child : rig.parameters().state)
                records += child.getProperty ("id").toString() == p->paramID ? 1 : 0;
            EXPECT_EQ (records, 1) << p->paramID;
        }

        // Whatever the flags, the loaded file becomes current in both the manager and the state's
        // node.
        EXPECT_EQ (rig.manager->getCurrentPreset().getPresetFile(), presetFile);
        EXPECT_EQ (rig.parameters().state.getChildWithName (PresetManager::CurrPresetTreeId)
                       .getProperty (PresetManager::CurrPresetFileId).toString(),
                   presetFile.getFullPathName());
    }
}

TEST_F (KinoraPresetLoad, APresetOfOnePartLeavesTheOtherAndOnlyATimelineStartsPlaying)
{
    struct Case
    {
        int saveFlags;
        bool starts;
    };
    // saveFlags 4 writes a .kve file without the timeline; 2 writes a .kvp file with it. Only the
    // latter starts playing.
    const Case cases[] = { { 4, false }, { 2, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saveFlags);
        rig.moveEverything (1);
        rig.loadPaths (0.05f);
        rig.manager->saveFlags = c.saveFlags;
        ASSERT_TRUE (rig.manager->savePreset (juce::String ("Part")));
        const auto file = rig.userFolder().getChildFile (c.saveFlags == 2 ? "Part.kvp" : "Part.kve");
        const auto saved = rig.snapshot();
        const auto savedPaths = rig.paths();

        rig.moveEverything (7);
        rig.loadPaths (-0.2f);
        rig.setNormalised ("timelineplay", 0.0f);
        const auto before = rig.snapshot();
        const auto pathsBefore = rig.paths();

        // Both parts are allowed, so what changes is decided by what the file holds.
        rig.manager->loadFlags = 6;
        ASSERT_TRUE (load (file));

        for (const auto& [id, value] : rig.snapshot())
        {
            if (partOf (id) == Part::never)
                continue;
            // The part that was saved comes back; the other keeps the value moved to above.
            const auto expected = keeps (c.saveFlags, partOf (id)) ? saved.at (id) : before.at (id);
            EXPECT_NEAR (value, expected, 1.0e-4f * (1.0f + std::abs (expected))) << id;
        }
        EXPECT_EQ (rig.value ("timelineplay"), c.starts ? 1.0f : 0.0f);
        EXPECT_EQ (rig.paths(), c.starts ? savedPaths : pathsBefore);
    }
}

TEST_F (KinoraPresetLoad, OldGeneralIdsAreMigrated)
{
    struct Case
    {
        const char* oldId;
        float value;
    };
    // The old IDs lack the "general" prefix that the current parameter IDs carry, as the lookups
    // below build them.
    const Case cases[] = { { "inputGain", -12.0f }, { "outputGain", 6.0f }, { "mix", 0.25f },
                           { "limiter", 1.0f },     { "inputThrough", 0.0f }, { "delayBypass", 0.0f },
                           { "reverbBypass", 0.0f }, { "routing", 2.0f },    { "deviceOrder", 4.0f } };

    // Away from every value the preset sets.
    rig.setNormalised ("generalinputGain", 0.5f);
    // Each general parameter starts away from the value its old record sets, so a migrated value
    // can be seen.
    rig.setNormalised ("generaloutputGain", 0.5f);
    rig.setNormalised ("generalmix", 0.75f);
    rig.setNormalised ("generallimiter", 0.0f);
    rig.setNormalised ("generalinputThrough", 1.0f);
    rig.setNormalised ("generaldelayBypass", 1.0f);
    rig.setNormalised ("generalreverbBypass", 1.0f);
    rig.setNormalised ("generalrouting", 0.0f);
    rig.setNormalised ("generaldeviceOrder", 0.0f);

    // The preset tree root type that the loader reads.
    juce::ValueTree preset ("KinoraVastel");
    for (const auto& c : cases)
        preset.appendChild (parameterRecord (c.oldId, c.value), nullptr);
    const auto file = rig.userFolder().getChildFile ("Old.kva");
    writePresetTree (file, preset);

    ASSERT_TRUE (load (file));
    for (const auto& c : cases)
    {
        // The value lands on the prefixed parameter, and no record under the old id stays in the
        // state.
        EXPECT_NEAR (rig.value (juce::String ("general") + c.oldId), c.value, 1.0e-4f) << c.oldId;
        EXPECT_FALSE (rig.parameters().state.getChildWithProperty ("id", c.oldId).isValid()) << c.oldId;
    }
}

TEST_F (KinoraPresetLoad, ValuesNoParameterCanHoldAreSkipped)
{
    const auto mixBefore = rig.value ("generalmix");
    const auto rangeBefore = rig.value ("hexrange");
    // The largest double is far outside any parameter's range.
    const auto d = std::numeric_limits<double>::max();

    juce::ValueTree preset ("KinoraVastel");
    preset.appendChild (parameterRecord ("generalmix", "nan"), nullptr);
    preset.appendChild (parameterRecord ("hexrange", d), nullptr);
    preset.appendChild (parameterRecord ("Channel 0", "-inf"), nullptr);
    // 1.0e39 is beyond the float range; this parameter is checked only by the finiteness loop
    // below.
    preset.appendChild (parameterRecord ("followerfollowgain", 1.0e39), nullptr);
    const auto file = rig.userFolder().getChildFile ("Broken.kva");
    writePresetTree (file, preset);

    const auto channelBefore = rig.value ("Channel 0");
    ASSERT_TRUE (load (file));
    EXPECT_EQ (rig.value ("generalmix"), mixBefore);
    EXPECT_EQ (rig.value ("hexrange"), rangeBefore);
    EXPECT_EQ (rig.value ("Channel 0"), channelBefore);
    // After the load no parameter holds a NaN or an infinity.
    for (auto* p : rig.allParameters())
        EXPECT_TRUE (std::isfinite (p->getValue())) << p->paramID;
}

TEST_F (KinoraPresetLoad, RecordsOfAnotherTypeThatNameAParameterAreSkipped)
{
    // The parameter tree finds a parameter's record by its "id" whatever the record's type: read, such a
    // record put a NaN into the parameter and the state, and one beside the parameter's own record made a
    // preset saved from the state read back with other values.
    const auto drawBefore = rig.value ("timelinedraw");
    const auto releaseBefore = rig.value ("followerfollowrelease");

    juce::ValueTree preset ("KinoraVastel");
    // Two records whose types are not the parameter record type but which carry real parameter
    // ids.
    juce::ValueTree notANumber ("PAyAM"), misnamed ("PAIAM");
    notANumber.setProperty ("id", "timelinedraw", nullptr).setProperty ("value", "-nan", nullptr);
    misnamed.setProperty ("id", "followerfollowrelease", nullptr).setProperty ("value", 199.99, nullptr);
    preset.appendChild (notANumber, nullptr);
    preset.appendChild (misnamed, nullptr);
    // A proper record beside them shows that the load still applies readable values.
    preset.appendChild (parameterRecord ("generalinputGain", "-6.5"), nullptr);
    const auto file = rig.userFolder().getChildFile ("Misnamed.kva");
    writePresetTree (file, preset);

    ASSERT_TRUE (load (file));
    EXPECT_EQ (rig.value ("timelinedraw"), drawBefore);
    EXPECT_EQ (rig.value ("followerfollowrelease"), releaseBefore);
    EXPECT_NEAR (rig.value ("generalinputGain"), -6.5f, 1.0e-4f);
    for (auto* p : rig.allParameters())
    {
        EXPECT_TRUE (std::isfinite (p->getValue())) << p->paramID;
        // Neither foreign record was kept beside the parameter's own record.
        int records = 0;
        for (const auto& child : rig.parameters().state)
            records += child.getProperty ("id").toString() == p->paramID ? 1 : 0;
        EXPECT_EQ (records, 1) << p->paramID;
    }

    // Saved and read back, the values stay (but the timeline's play switch, which a load turns on).
    auto loaded = rig.snapshot();
    loaded.erase ("timelineplay");
    rig.manager->saveFlags = 6;
    ASSERT_TRUE (rig.manager->savePreset (juce::String ("Read back")));
    // Moving the state first means matching values after the load must have come from the file.
    rig.moveEverything (3);
    rig.manager->loadFlags = 6;
    ASSERT_TRUE (load (rig.userFolder().getChildFile ("Read back.kva")));
    auto readBack = rig.snapshot();
    readBack.erase ("timelineplay");
    // Exact map equality: the saved file reproduces every value read from the misnamed preset.
    EXPECT_EQ (readBack, loaded);
}

TEST_F (KinoraPresetLoad, ValueTextThatIsNotAPlainNumberIsSkipped)
{
    // Text that would reach the framework's number parser: each record counts as missing, so its
    // parameter keeps its value, while readable records beside it apply.
    const std::pair<const char*, const char*> hostile[] = {
        { "generalmix", "1e99999999999" }, { "hexrange", "1e-2147483649" }, { "reverblength", "12abc" },
        { "Channel 0", "" },               { "followerAttack", " 0.5" },
    };

    std::map<juce::String, float> before;
    juce::ValueTree preset ("KinoraVastel");
    // The texts are an overflowing exponent, an underflowing one, trailing letters, an empty
    // string and a leading space. Each parameter's value is taken before the load.
    for (const auto& [id, text] : hostile)
    {
        before[id] = rig.value (id);
        preset.appendChild (parameterRecord (id, text), nullptr);
    }
    preset.appendChild (parameterRecord ("generalinputGain", "-6.5"), nullptr);
    const auto file = rig.userFolder().getChildFile ("Garbled.kva");
    writePresetTree (file, preset);

    ASSERT_TRUE (load (file));
    for (const auto& [id, text] : hostile)
        EXPECT_EQ (rig.value (id), before[id]) << id << " = \"" << text << '"';
    EXPECT_NEAR (rig.value ("generalinputGain"), -6.5f, 1.0e-4f);
}

TEST_F (KinoraPresetLoad, UnreadableFilesLoadAsFalseAndChangeNothing)
{
    rig.manager->loadFlags = 6;
    // Loading the valid preset first gives a known current preset to compare against.
    ASSERT_TRUE (load (presetFile));
    const auto current = rig.manager->getCurrentPreset();
    // Moving the state away from the loaded preset lets any partial load show in the comparison.
    rig.moveEverything (5);
    const auto before = state();

    const auto folder = rig.userFolder();
    juce::MemoryBlock valid;
    ASSERT_TRUE (presetFile.loadFileAsData (valid));

    juce::MemoryBlock random (4096);
    // A fixed seed gives the same 4096 bytes every run.
    juce::Random generator (42);
    generator.fillBitsRandomly (random.getData(), random.getSize());

    juce::ValueTree foreign ("SomethingElse");
    foreign.appendChild (parameterRecord ("generalmix", 0.1f), nullptr);
    juce::MemoryBlock foreignBlock;
    // Well-formed binary XML whose root is not the preset type.
    juce::AudioProcessor::copyXmlToBinary (*foreign.createXml(), foreignBlock);

    // The length is given explicitly so the whole literal, including its zero bytes, goes into the
    // block.
    const juce::MemoryBlock notXml ("VC2!\x05\0\0\0<<<<\0", 14);

    // A record holding its value twice was read as the first and saved as the last: saved and read back,
    // the preset had another value.
    const auto validText = std::string (static_cast<const char*> (valid.getData()) + 8, valid.getSize() - 9);
    // validText, built above, drops the 8-byte header and the trailing byte that copyXmlToBinary
    // puts around the XML text. A second value attribute is inserted before the first one found,
    // and the text is wrapped back by xmlContainer.
    const auto at = validText.find ("value=\"");
    ASSERT_NE (at, std::string::npos);
    const auto valueTwice = test_support::xmlContainer (validText.substr (0, at) + "value=\"1\" " + validText.substr (at));

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    // Empty, random, half of a valid file, a foreign root, bytes that are not XML, and a record
    // with its value twice.
    const Case cases[] = {
        { "Empty.kva", {} },
        { "Random.kva", random },
        { "Truncated.kva", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "Foreign.kva", foreignBlock },
        { "NotXml.kva", notXml },
        { "ValueTwice.kva", valueTwice },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));
        // Every non-zero flag value must reject each file.
        for (const auto flags : { 2, 4, 6 })
        {
            rig.manager->loadFlags = flags;
            EXPECT_FALSE (load (file)) << c.name;
            EXPECT_EQ (state(), before) << c.name;
            // The current preset stays the one loaded at the start.
            EXPECT_EQ (rig.manager->getCurrentPreset(), current) << c.name;
        }
    }

    // A file that does not exist also loads as false and changes nothing.
    EXPECT_FALSE (load (folder.getChildFile ("Missing.kva")));
    EXPECT_EQ (state(), before);
}
