// How a preset's tree is merged into the state's: records replace records of the same type and "id",
// everything else stays, and the current-preset node is always the preset's.
#include <gtest/gtest.h>
#include "tests/presets/KinoraPresetRig.h"

using namespace kinora_preset_test;

namespace
{
// Builds a detached tree of the given type with each listed property set without undo. Properties
// keep the order they are listed in.
juce::ValueTree node (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    return tree;
}

// Renders only the direct children, one "TYPE name=value ..." entry each in child order, joined by
// " | ". The root's own properties and any grandchildren are left out, and a tree with no children
// gives an empty string.
juce::String describe (const juce::ValueTree& tree)
{
    juce::StringArray parts;
    for (const auto& child : tree)
    {
        juce::String text = child.getType().toString();
        for (int i = 0; i < child.getNumProperties(); ++i)
            text << " " << child.getPropertyName (i).toString() << "=" << child.getProperty (child.getPropertyName (i)).toString();
        parts.add (text);
    }
    return parts.joinIntoString (" | ");
}
} // namespace

TEST (KinoraPresetMerge, RecordsReplaceTheirTypeAndIdAndTheCurrentPresetIsThePresets)
{
    presets_test::ScratchFolder scratch;
    Preferences preferences (scratch.root.getChildFile ("settings.pref").getFullPathName(), nullptr);
    presets_test::TestProcessor processor;
    // The manager is built over the test processor, but the merge below works only on the two
    // trees passed to it.
    KinoraPresetManager manager (processor, processor.tree, preferences, scratch.root.getChildFile ("Presets"), nullptr);

    struct Case
    {
        const char* what;
        std::vector<juce::ValueTree> destination, source;
        const char* expected;
    };
    // Worked example, first case: the state holds PARAM a=1 and PARAM b=2, and the preset holds
    // PARAM a=9. The state's "a" record is removed and the preset's is appended after "b", giving
    // "PARAM id=b value=2 | PARAM id=a value=9". Replaced records do not keep their place. The
    // preset's records always land after the kept ones, except its current-preset node, which goes
    // first.
    const Case cases[] = {
        { "same id replaces, other ids stay, the root keeps its properties",
          { node ("PARAM", { { "id", "a" }, { "value", 1 } }), node ("PARAM", { { "id", "b" }, { "value", 2 } }) },
          { node ("PARAM", { { "id", "a" }, { "value", 9 } }) },
          "PARAM id=b value=2 | PARAM id=a value=9" },
        { "a record of another type with the same id does not replace",
          { node ("PARAM", { { "id", "a" }, { "value", 1 } }) },
          { node ("OTHER", { { "id", "a" } }) },
          "PARAM id=a value=1 | OTHER id=a" },
        { "a child without id matches only children with an empty id",
          { node ("NODE", { { "x", 1 } }), node ("NODE", { { "id", "" }, { "x", 2 } }) },
          { node ("NODE", { { "x", 3 } }) },
          "NODE x=1 | NODE x=3" },
        { "the current preset goes first to the end, replacing the state's",
          { node ("Curr_Preset", { { "Curr_File", "/old" } }), node ("PARAM", { { "id", "a" }, { "value", 1 } }) },
          { node ("PARAM", { { "id", "a" }, { "value", 2 } }), node ("Curr_Preset", { { "Curr_File", "/new" } }) },
          "Curr_Preset Curr_File=/new | PARAM id=a value=2" },
        { "a preset without a current preset drops the state's",
          { node ("Curr_Preset", { { "Curr_File", "/old" } }), node ("PARAM", { { "id", "a" }, { "value", 1 } }) },
          { node ("PARAM", { { "id", "b" }, { "value", 2 } }) },
          "PARAM id=a value=1 | PARAM id=b value=2" },
        { "duplicates in the state all go",
          { node ("PARAM", { { "id", "a" }, { "value", 1 } }), node ("PARAM", { { "id", "a" }, { "value", 2 } }) },
          { node ("PARAM", { { "id", "a" }, { "value", 3 } }) },
          "PARAM id=a value=3" },
        { "of duplicates in the preset the last stays",
          { node ("PARAM", { { "id", "b" }, { "value", 1 } }) },
          { node ("PARAM", { { "id", "a" }, { "value", 2 } }), node ("PARAM", { { "id", "b" }, { "value", 3 } }),
            node ("PARAM", { { "id", "a" }, { "value", 4 } }) },
          "PARAM id=b value=3 | PARAM id=a value=4" },
        { "in the preset a child without id replaces an earlier one with an empty id, not one without",
          {},
          { node ("NODE", { { "id", "" }, { "x", 1 } }), node ("NODE", { { "x", 2 } }), node ("NODE", { { "x", 3 } }) },
          "NODE x=2 | NODE x=3" },
    };

    for (const auto& c : cases)
    {
        // Fresh roots for each case keep cases apart. Both roots carry scale_fac_id with different
        // values, so the check below shows the state's root property survives the merge.
        juce::ValueTree destination ("KinoraVastel");
        destination.setProperty ("scale_fac_id", 1.5, nullptr);
        for (const auto& child : c.destination)
            destination.appendChild (child.createCopy(), nullptr);
        juce::ValueTree source ("KinoraVastel");
        source.setProperty ("scale_fac_id", 0.75, nullptr);
        for (const auto& child : c.source)
            source.appendChild (child.createCopy(), nullptr);

        // The preset is the first argument and the state the second; the merge writes into the
        // state.
        manager.partiallyReplaceTree (source, destination, nullptr);
        EXPECT_EQ (describe (destination), c.expected) << c.what;
        EXPECT_EQ ((double) destination.getProperty ("scale_fac_id"), 1.5) << c.what;
        // The preset's children are expected to be moved out, not copied, leaving the source root
        // empty.
        EXPECT_EQ (source.getNumChildren(), 0) << c.what;
    }
}

// A file of a hundred thousand records, merged into a state that already holds as many: a search of the
// state for each record took hours, the time of a hang.
TEST (KinoraPresetMerge, AHundredThousandRecordsMergeInOnePass)
{
    presets_test::ScratchFolder scratch;
    Preferences preferences (scratch.root.getChildFile ("settings.pref").getFullPathName(), nullptr);
    presets_test::TestProcessor processor;
    KinoraPresetManager manager (processor, processor.tree, preferences, scratch.root.getChildFile ("Presets"), nullptr);

    // The state's ids "old0".."old99999" and the preset's "new0".."new99999" never meet, so only
    // the extra record appended below matches.
    constexpr int count = 100000;
    juce::ValueTree destination ("KinoraVastel"), source ("KinoraVastel");
    for (int i = 0; i < count; ++i)
    {
        destination.appendChild (node ("PARAM", { { "id", "old" + juce::String (i) }, { "value", i } }), nullptr);
        source.appendChild (node ("PARAM", { { "id", "new" + juce::String (i) }, { "value", i } }), nullptr);
    }
    // The last record replaces one of the state's.
    source.appendChild (node ("PARAM", { { "id", "old7" }, { "value", -7 } }), nullptr);

    manager.partiallyReplaceTree (source, destination, nullptr);

    // count old records + count new records + 1 extra − 1 replaced = 200000.
    ASSERT_EQ (destination.getNumChildren(), 2 * count);
    // Index 7 held old7, which was removed, so every later old record shifts down one and old8
    // sits at index 7.
    EXPECT_EQ (destination.getChild (7).getProperty ("id").toString(), "old8");
    // The 99999 remaining old records fill indices 0..count−2, so the first preset record, new0,
    // lands at count−1.
    EXPECT_EQ (destination.getChild (count - 1).getProperty ("id").toString(), "new0");
    EXPECT_EQ (destination.getChild (2 * count - 1).getProperty ("id").toString(), "old7");
    // The replacing record was appended last to the preset and stays last; value −7 shows it is
    // the preset's copy.
    EXPECT_EQ ((int) destination.getChild (2 * count - 1).getProperty ("value"), -7);
}

TEST (KinoraPresetMerge, FilteringByFlagsAndThePlaySwitch)
{
    // One id per prefix group that partOf distinguishes, plus the play switch "timelineplay".
    // "Channel 2" and "followerAttack" match no prefix.
    const char* const ids[] = { "hexrange", "timelineoffset", "timelineplay", "delayMix0", "reverblength",
                                "assignationAssign3", "generalmix", "Channel 2", "followerAttack" };

    struct Case
    {
        int flags;
        const char* kept; // ids then path trees
        bool play;        // whether a play record is appended on load
    };
    // Under every flag value the play switch is removed and ids outside both groups stay. Flags 0
    // and 6 keep both groups. Flags 2 keeps the hex/timeline ids and the paths. Flags 4 keeps the
    // effect ids and drops the paths.
    const Case cases[] = {
        { 0, "hexrange timelineoffset delayMix0 reverblength assignationAssign3 generalmix Channel 2 followerAttack + paths", true },
        { 6, "hexrange timelineoffset delayMix0 reverblength assignationAssign3 generalmix Channel 2 followerAttack + paths", true },
        { 2, "hexrange timelineoffset Channel 2 followerAttack + paths", true },
        { 4, "delayMix0 reverblength assignationAssign3 generalmix Channel 2 followerAttack", false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("KinoraVastel");
        for (auto* id : ids)
            tree.appendChild (parameterRecord (id, 0.5f), nullptr);
        for (const auto& type : pathTypes)
            tree.appendChild (juce::ValueTree (type), nullptr);

        // Static; filters the tree in place, without a manager.
        KinoraPresetManager::removeTargetParamsFromValueTree (tree, c.flags);

        juce::StringArray kept;
        bool paths = false;
        // Every non-PARAM child here is a path tree. They are reported as one " + paths" suffix,
        // so their count and order are not checked.
        for (const auto& child : tree)
            if (child.hasType ("PARAM"))
                kept.add (child.getProperty ("id").toString());
            else
                paths = true;
        EXPECT_EQ (kept.joinIntoString (" ") + (paths ? " + paths" : ""), c.kept) << c.flags;

        // Runs on the already filtered tree. After filtering with flags 4, no play record is
        // expected to be added.
        KinoraPresetManager::addPlayValue (tree);
        // getChildWithProperty returns an invalid tree when nothing matches, which is what c.play
        // == false expects.
        const auto play = tree.getChildWithProperty ("id", "timelineplay");
        EXPECT_EQ (play.isValid(), c.play) << c.flags;
        if (c.play)
            EXPECT_TRUE ((bool) play.getProperty ("value"));
    }
}
