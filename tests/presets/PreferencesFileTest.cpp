// The settings file: created on first start, written on every change, re-read when another
// instance changed it, never adopted when it is not a settings tree, and failed writes reported.
#include <gtest/gtest.h>
#include "presets/Preferences.h"
#include "presets/FileWatcherThread.h"
#include "tests/presets/PresetTestSupport.h"

#include <cstring>

using namespace presets_test;

namespace
{
juce::ValueTree readTreeFile (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // readFromData gives an invalid tree for bytes it cannot parse, so lookups on the result come
    // back false or void.
    return juce::ValueTree::readFromData (data.getData(), data.getSize());
}

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    // Bytes in ValueTree's binary stream format, the form the settings file is compared against.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

struct PreferencesFile : ::testing::Test
{
    ScratchFolder scratch;
    // Two folders below the scratch root, so the first start must also create the missing parent
    // folders.
    juce::File file = scratch.root.getChildFile ("Lumora Audio/Kinora Vastel/settings.pref");
};
} // namespace

TEST_F (PreferencesFile, FirstStartCreatesTheFileWithAnEmptySettingsTree)
{
    // Constructing alone writes the file. With nullptr there is no watcher thread, so foreign
    // changes arrive only through useTimeSlice or loadFromDisk.
    Preferences preferences (file.getFullPathName(), nullptr);

    ASSERT_TRUE (file.existsAsFile());
    const auto stored = readTreeFile (file);
    EXPECT_TRUE (stored.hasType ("preferences"));
    EXPECT_EQ (stored.getNumProperties(), 0);
    EXPECT_EQ (stored.getNumChildren(), 0);
}

TEST_F (PreferencesFile, ChangesAreWrittenAtOnceAndReadByTheNextInstance)
{
    {
        Preferences preferences (file.getFullPathName(), nullptr);
        preferences.setProperty ("tutorial_shown", true);
        preferences.getOrCreateChildWithName ("Favourites").appendChild (juce::ValueTree ("Pad"), nullptr);

        // Read right after the calls, so each change is written at once, including a child added
        // through the tree returned by getOrCreateChildWithName.
        const auto stored = readTreeFile (file);
        EXPECT_TRUE ((bool) stored.getProperty ("tutorial_shown"));
        EXPECT_TRUE (stored.getChildWithName ("Favourites").getChildWithName ("Pad").isValid());
    }

    Preferences next (file.getFullPathName(), nullptr);
    EXPECT_TRUE ((bool) next.getProperty ("tutorial_shown"));
    EXPECT_TRUE (next.getOrCreateChildWithName ("Favourites").getChildWithName ("Pad").isValid());
}

TEST_F (PreferencesFile, ReadingWithADefaultStoresItAndReadingWithoutOneStoresNothing)
{
    Preferences preferences (file.getFullPathName(), nullptr);
    // Taken before any read, so a read without a default can be shown to leave the file untouched.
    const auto untouched = Preferences::getFileStamp (file);

    EXPECT_TRUE (preferences.getProperty ("TooltipsEnabled").isVoid());
    EXPECT_EQ (Preferences::getFileStamp (file), untouched);
    EXPECT_FALSE (readTreeFile (file).hasProperty ("TooltipsEnabled"));

    // With no stored value, the default is both returned and written. The stored string "true"
    // later converts to bool true.
    EXPECT_EQ (preferences.getProperty ("TooltipsEnabled", "true").toString(), "true");
    EXPECT_EQ (readTreeFile (file).getProperty ("TooltipsEnabled").toString(), "true");
    EXPECT_TRUE ((bool) preferences.getProperty ("TooltipsEnabled"));

    // A default never overwrites a stored value.
    EXPECT_EQ (preferences.getProperty ("TooltipsEnabled", false).toString(), "true");
    preferences.setPropertyDefault ("TooltipsEnabled", false);
    EXPECT_EQ (preferences.getProperty ("TooltipsEnabled").toString(), "true");
    // For a name not yet stored, setPropertyDefault writes it to the file.
    preferences.setPropertyDefault ("tutorial_shown", false);
    EXPECT_TRUE (readTreeFile (file).hasProperty ("tutorial_shown"));
}

TEST_F (PreferencesFile, SettingTheValueAlreadyHeldDoesNotWrite)
{
    Preferences preferences (file.getFullPathName(), nullptr);
    preferences.setProperty ("tutorial_shown", true);
    const auto afterFirst = Preferences::getFileStamp (file);

    preferences.setProperty ("tutorial_shown", true);
    EXPECT_EQ (Preferences::getFileStamp (file), afterFirst);

    // Two saves of the same size within one clock tick still differ.
    preferences.setProperty ("tutorial_shown", false);
    EXPECT_NE (Preferences::getFileStamp (file), afterFirst);
}

TEST_F (PreferencesFile, EachPollAdoptsAForeignChangeAndAsksForTheNextIn500Milliseconds)
{
    Preferences writer (file.getFullPathName(), nullptr);
    Preferences reader (file.getFullPathName(), nullptr);

    // useTimeSlice is the TimeSliceClient callback, and returning 500 asks to be called again in
    // 500 ms. The first poll finds nothing; the writer's change is adopted only at the second.
    EXPECT_EQ (reader.useTimeSlice(), 500);
    writer.setProperty ("tutorial_shown", true);
    EXPECT_FALSE ((bool) reader.getProperty ("tutorial_shown")) << "seen before the poll";
    EXPECT_EQ (reader.useTimeSlice(), 500);
    EXPECT_TRUE ((bool) reader.getProperty ("tutorial_shown"));
}

TEST_F (PreferencesFile, ASecondInstanceSeesAChangeThroughTheWatcherThread)
{
    FileWatcherThread thread;
    thread.startThread();
    Preferences writer (file.getFullPathName(), nullptr);
    // Only the reader is registered with the watcher thread, so only the reader sees the writer's
    // changes without polling by hand.
    Preferences reader (file.getFullPathName(), &thread);

    writer.setProperty ("tutorial_shown", true);
    // The assertion ends the test if the change never arrives, since the later checks depend on
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return (bool) reader.getProperty ("tutorial_shown"); }));

    // A later change, made well within the same second, is seen as well.
    writer.setProperty ("tutorial_shown", false);
    EXPECT_TRUE (pumpUntil ([&] { return ! (bool) reader.getProperty ("tutorial_shown"); }));

    // The reader's own writes are not re-read as foreign changes, and reach the writer.
    reader.setProperty ("TooltipsEnabled", false);
    // The writer has no watcher, so it reads the file by hand; true means the file was adopted.
    EXPECT_TRUE (writer.loadFromDisk());
    // The default true is passed, so false proves the reader's write reached the file.
    EXPECT_FALSE ((bool) writer.getProperty ("TooltipsEnabled", true));
}

TEST_F (PreferencesFile, ADeletedFileIsWrittenAgainFromMemory)
{
    FileWatcherThread thread;
    thread.startThread();
    Preferences preferences (file.getFullPathName(), &thread);
    preferences.setProperty ("tutorial_shown", true);

    ASSERT_TRUE (file.deleteFile());
    // The watcher finds the file missing and writes the in-memory tree to it again.
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile() && file.getSize() > 0; }));
    EXPECT_TRUE ((bool) readTreeFile (file).getProperty ("tutorial_shown"));
}

TEST_F (PreferencesFile, AFileThatIsNotASettingsTreeIsNeverAdopted)
{
    juce::ValueTree settings ("preferences");
    settings.setProperty ("tutorial_shown", true, nullptr);
    settings.getOrCreateChildWithName ("Favourites", nullptr).appendChild (juce::ValueTree ("Pad"), nullptr);
    // A valid settings tree that several cases below cut short or extend.
    const auto good = treeBytes (settings);

    juce::ValueTree foreign ("somethingElse");
    foreign.setProperty ("tutorial_shown", false, nullptr);

    // A tree claiming two billion children, and one claiming a string longer than the file.
    const juce::uint8 hugeChildCount[] = { 'p', 'r', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e', 's', 0,
                                           0, 4, 0xff, 0xff, 0xff, 0x7f };
    const juce::uint8 longString[] = { 'p', 'r', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e', 's', 0,
                                       1, 1, 'k', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'a', 0, 0 };

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", juce::MemoryBlock() },
        { "text", juce::MemoryBlock ("not a tree", 10) },
        { "other type", treeBytes (foreign) },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() - 3) },
        { "trailing bytes", [&] { auto b = good; b.append ("xx", 2); return b; }() },
        { "huge child count", juce::MemoryBlock (hugeChildCount, sizeof (hugeChildCount)) },
        { "string past the end", juce::MemoryBlock (longString, sizeof (longString)) },
    };

    // A check that the good bytes pass, so each rejection below comes from the damage alone.
    EXPECT_TRUE (Preferences::isWellFormedTreeData (good.getData(), good.getSize()));

    for (const auto& [label, bytes] : cases)
    {
        SCOPED_TRACE (label);
        file.deleteFile();
        Preferences preferences (file.getFullPathName(), nullptr);
        // Set before the file is overwritten, so memory holds a value the bad file lacks.
        preferences.setProperty ("tutorial_shown", true);

        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // FileOutputStream opens an existing file at its end, so the position is reset and the
            // file truncated to replace its contents. Empty bytes leave a zero-length file.
            out.setPosition (0);
            out.truncate();
            if (! bytes.isEmpty())
                out.write (bytes.getData(), bytes.getSize());
        }
        // Proves the file now holds exactly the case's bytes.
        ASSERT_EQ (file.getSize(), (juce::int64) bytes.getSize());

        // Rejected: loadFromDisk returns false, and memory keeps both its value and its
        // "preferences" root.
        EXPECT_FALSE (preferences.loadFromDisk());
        EXPECT_TRUE ((bool) preferences.getProperty ("tutorial_shown"));
        EXPECT_TRUE (preferences.getTree().hasType ("preferences"));

        // The tree in memory overwrites the bad file at the next change.
        preferences.setProperty ("TooltipsEnabled", true);
        // The bad file is replaced by the in-memory tree at the next change.
        EXPECT_TRUE ((bool) readTreeFile (file).getProperty ("tutorial_shown"));
    }
}

// A name that is not UTF-8 is kept as bytes but written back as many bytes as its decoding counts: once
// adopted, the next change wrote a file that no instance could read, and the settings were lost.
TEST_F (PreferencesFile, AFileWithNamesThatAreNotUtf8IsNotAdopted)
{
    // Each name is tried once as a favourite's type and once as a property name.
    const std::pair<const char*, const char*> badNames[] = {
        { "a lead byte without its continuation", "Pad\xc0\x18" },
        { "a byte that is never UTF-8", "Slow Drift\xff\xff" },
        { "an overlong zero", "Pad\xc0\x80" },
        { "a lone continuation byte", "\x80Pad" },
        { "a surrogate", "Pad\xed\xa0\x80" },
    };

    for (const auto& [label, name] : badNames)
    {
        for (const bool asPropertyName : { false, true })
        {
            SCOPED_TRACE (juce::String (label) + (asPropertyName ? " in a property name" : " in a favourite"));
            file.deleteFile();
            Preferences preferences (file.getFullPathName(), nullptr);
            preferences.setProperty ("tutorial_shown", true);

            // The tree as another program would write it, the name's bytes as they are.
            juce::MemoryOutputStream bytes;
            // Builds the stream by hand. It holds the root type, the property count with an
            // optional property, and one child "Favourites" without properties. When the name is
            // not a property name, that child has one child whose type is the name, with no
            // properties and no children.
            bytes.writeString ("preferences");
            bytes.writeCompressedInt (asPropertyName ? 1 : 0);
            if (asPropertyName)
            {
                // The raw bytes plus their terminating nul, bypassing writeString's encoding.
                bytes.write (name, std::strlen (name) + 1);
                juce::var (true).writeToStream (bytes);
            }
            bytes.writeCompressedInt (1);
            bytes.writeString ("Favourites");
            bytes.writeCompressedInt (0);
            bytes.writeCompressedInt (asPropertyName ? 0 : 1);
            if (! asPropertyName)
            {
                bytes.write (name, std::strlen (name) + 1);
                bytes.writeCompressedInt (0);
                bytes.writeCompressedInt (0);
            }
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));

            EXPECT_FALSE (preferences.loadFromDisk());
            EXPECT_TRUE ((bool) preferences.getProperty ("tutorial_shown"));

            // The next change writes a file that reads back as the settings.
            preferences.setProperty ("TooltipsEnabled", true);
            juce::MemoryBlock written;
            ASSERT_TRUE (file.loadFileAsData (written));
            EXPECT_TRUE (Preferences::isWellFormedTreeData (written.getData(), written.getSize()));
            // The written file must equal the bytes of the in-memory tree, so nothing from the bad
            // file got in.
            EXPECT_EQ (written, treeBytes (preferences.getTree()));
        }
    }
}

TEST_F (PreferencesFile, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    Preferences preferences (file.getFullPathName(), nullptr);
    preferences.setProperty ("tutorial_shown", true);
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    {
        ScopedWritesFail full;
        preferences.setProperty ("tutorial_shown", false);
        // setProperty's own write inside this block fails too; saveToDisk reports the failure by
        // returning false.
        EXPECT_FALSE (preferences.saveToDisk());
    }

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    // No temporary or partial file is left beside settings.pref.
    EXPECT_EQ (listFilesBelow (file.getParentDirectory()), juce::StringArray ("settings.pref"));

    // The change stays in memory and reaches the file with the next successful save.
    EXPECT_FALSE ((bool) preferences.getProperty ("tutorial_shown"));
    // Once writes work again, the change still held in memory is saved.
    EXPECT_TRUE (preferences.saveToDisk());
    EXPECT_FALSE ((bool) readTreeFile (file).getProperty ("tutorial_shown"));
}

TEST_F (PreferencesFile, AnUncreatableFileLeavesTheSettingsInMemory)
{
    // The file's folder is blocked by a plain file.
    scratch.root.getChildFile ("blocked").replaceWithText ("x");
    const auto unreachable = scratch.root.getChildFile ("blocked/settings.pref");

    // Construction does not fail on an unreachable path; the settings live in memory only.
    Preferences preferences (unreachable.getFullPathName(), nullptr);
    preferences.setProperty ("tutorial_shown", true);

    EXPECT_TRUE ((bool) preferences.getProperty ("tutorial_shown"));
    // Both directions fail, since the blocked folder cannot be created.
    EXPECT_FALSE (preferences.saveToDisk());
    EXPECT_FALSE (preferences.loadFromDisk());
}
