// Saving and loading presets: typed names stay inside "User", overwrites are all-or-nothing,
// unreadable files change nothing, the current preset follows loads, saves and host restores,
// and nothing posted runs after the library is gone.
#include <gtest/gtest.h>
#include "presets/PresetManager.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/XmlContainer.h"
#include <memory>
#include <thread>

using namespace presets_test;

namespace
{
// Fixture: each test gets its own scratch folder holding a "Presets" library root and a settings
// file, a processor, a manager over both, and a listener registered from the start. Members are
// initialised in declaration order, so scratch must come before the files derived from it, and
// processor and preferences before the manager that takes them.
struct PresetFiles : ::testing::Test
{
    ScratchFolder scratch;
    juce::File presets = scratch.root.getChildFile ("Presets");
    juce::File user = presets.getChildFile ("User");
    Preferences preferences { scratch.root.getChildFile ("settings.pref").getFullPathName(), nullptr };
    TestProcessor processor;
    // Held by unique_ptr so a test can destroy the manager before the fixture ends.
    std::unique_ptr<TestPresetManager> manager = std::make_unique<TestPresetManager> (processor, preferences, presets);
    RecordingPresetListener listener;

    PresetFiles() { manager->addListener (&listener); }
    ~PresetFiles() override
    {
        // NothingPostedRunsAfterTheLibraryIsGone resets the manager, so the listener is removed
        // only when the manager still exists.
        if (manager != nullptr)
            manager->removeListener (&listener);
    }

    // The child of the processor state where the current preset's file and category are recorded;
    // when it is absent this is an invalid tree whose properties read as empty.
    juce::ValueTree currentNode() { return processor.tree.state.getChildWithName (PresetManager::CurrPresetTreeId); }
    juce::String recordedFile() { return currentNode().getProperty (PresetManager::CurrPresetFileId).toString(); }

    // Reads a saved preset back through the processor's binary XML container; returns an invalid
    // tree when the file is missing or not in that format.
    static juce::ValueTree readPreset (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    // Finds the child whose "id" is "gain" and returns its value; -1 lies outside the parameter's
    // 0 to 1 range, so a missing gain makes the float checks fail instead of passing by chance.
    static float gainIn (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == "gain")
                return (float) child.getProperty ("value");
        return -1.0f;
    }
};
} // namespace

TEST_F (PresetFiles, SavingByNameWritesIntoUserAndTheFileNamesItself)
{
    processor.setGain (0.8f);
    ASSERT_TRUE (manager->savePreset (juce::String ("Lead")));

    const auto file = user.getChildFile ("Lead.kva");
    ASSERT_TRUE (file.existsAsFile());
    const auto saved = readPreset (file);
    EXPECT_FLOAT_EQ (gainIn (saved), 0.8f);
    const auto savedNode = saved.getChildWithName (PresetManager::CurrPresetTreeId);
    EXPECT_EQ (savedNode.getProperty (PresetManager::CurrPresetFileId).toString(), file.getFullPathName());
    EXPECT_EQ (savedNode.getProperty (PresetManager::CurrPresetCatId).toString(), "User");

    EXPECT_EQ (manager->getCurrentPreset().getPresetFile(), file);
    EXPECT_EQ (listener.changes.getLast().getPresetFile(), file);
    EXPECT_EQ (manager->getPresetsInCategory ("User").size(), 1);
    // The list change arrives through the message loop, so the test pumps until it shows (up to
    // the watcher wait bound), then checks it came on the message thread.
    EXPECT_TRUE (pumpUntil ([&] { return listener.listChanges > 0; }));
    EXPECT_FALSE (listener.offMessageThread);

    // The save extension follows the subclass.
    manager->extension = ".kvp";
    ASSERT_TRUE (manager->savePreset (juce::String ("Bass")));
    EXPECT_TRUE (user.getChildFile ("Bass.kvp").existsAsFile());
}

// Each typed name must add at most one file, directly in User, with separators and dot segments
// dropped; names that reduce to nothing must add none. For example "Pads/../../../up" keeps only
// "Pads" and "up", giving "Padsup.kva".
TEST_F (PresetFiles, TypedNamesNeverLeaveTheUserFolder)
{
    struct Case
    {
        const char* typed;
        bool saved;
        const char* fileName;
    };
    const Case cases[] {
        { "../x", true, "x.kva" },
        { "a/b", true, "ab.kva" },
        { "/tmp/abs", true, "tmpabs.kva" },
        { "..\\..\\evil", true, "evil.kva" },
        { "../../../../etc/passwd", true, "etcpasswd.kva" },
        { "Pads/../../../up", true, "Padsup.kva" },
        { "..", false, nullptr },
        { "../", false, nullptr },
        { "....//", false, nullptr },
        { "", false, nullptr },
        { "   ", false, nullptr },
    };

    // Everything below the private home, so files landing beside the preset folder show up too.
    const auto home = scratch.root.getParentDirectory();
    const auto prefix = scratch.root.getFileName() + "/Presets/User/";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Snapshot before each save, so files left by earlier cases are not counted as added by
        // this one.
        const auto before = listFilesBelow (home);
        EXPECT_EQ (manager->savePreset (juce::String (c.typed)), c.saved);

        juce::StringArray added;
        for (const auto& path : listFilesBelow (home))
            if (! before.contains (path))
                added.add (path);

        // Exactly one new path, the expected one; a file written anywhere else under home would
        // show as an extra entry and fail the comparison.
        if (c.saved)
            EXPECT_EQ (added, juce::StringArray (prefix + c.fileName));
        else
            EXPECT_TRUE (added.isEmpty()) << added.joinIntoString (", ").toStdString();
    }

    // These absolute locations lie outside home, so listFilesBelow cannot see them and they are
    // checked directly.
    EXPECT_FALSE (juce::File ("/tmp/abs.kva").exists());
    EXPECT_FALSE (juce::File ("/etc/passwd.kva").exists());
}

// Saving "Pad" under a new extension while "Pad.kvp" exists must leave only "Pad.kve", listed once
// in User and recorded as current.
TEST_F (PresetFiles, ASaveReplacesTheSameNameOfAnotherTypeAtOnce)
{
    manager->extension = ".kvp";
    ASSERT_TRUE (manager->savePreset (juce::String ("Pad")));
    manager->extension = ".kve";
    ASSERT_TRUE (manager->savePreset (juce::String ("Pad")));

    EXPECT_FALSE (user.getChildFile ("Pad.kvp").exists());
    EXPECT_TRUE (user.getChildFile ("Pad.kve").existsAsFile());

    const auto listed = manager->getPresetsInCategory ("User");
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].getPresetFile(), user.getChildFile ("Pad.kve"));

    // The rescan's fix-up leaves the saved preset recorded as current.
    runPostedMessages();
    EXPECT_EQ (recordedFile(), user.getChildFile ("Pad.kve").getFullPathName());
    EXPECT_EQ (manager->getCurrentPreset().getPresetFile(), user.getChildFile ("Pad.kve"));
    EXPECT_EQ (listFilesBelow (presets), juce::StringArray ("User/Pad.kve"));
}

// With every write failing, saves of an existing name under the same and another extension must
// return false, leave Pad.kva byte for byte, add no file, and keep "Keys/Other" current with its
// category and the unsaved gain of 0.9.
TEST_F (PresetFiles, AFailedWriteKeepsTheOldPresetAndTheCurrentOne)
{
    processor.setGain (0.3f);
    ASSERT_TRUE (manager->savePreset (juce::String ("Pad")));
    juce::MemoryBlock original;
    user.getChildFile ("Pad.kva").loadFileAsData (original);

    writePresetFile (presets.getChildFile ("Keys/Other.kva"), 0.6f);
    manager->search();
    const auto other = manager->createPresetFromFile (presets.getChildFile ("Keys/Other.kva"));
    // Loading Other makes the current preset differ from the one being overwritten, so a failed
    // save that switched to Pad would show.
    ASSERT_TRUE (manager->loadPreset (other));
    processor.setGain (0.9f);
    const auto changesBefore = listener.changes.size();

    {
        // RLIMIT_FSIZE is set to zero and SIGXFSZ ignored, so writes fail with an error instead of
        // ending the process; the limit is restored when this block closes, before the files are
        // read back.
        ScopedWritesFail full;
        EXPECT_FALSE (manager->savePreset (juce::String ("Pad")));
        manager->extension = ".kvp";
        EXPECT_FALSE (manager->savePreset (juce::String ("Pad")));
    }

    juce::MemoryBlock after;
    user.getChildFile ("Pad.kva").loadFileAsData (after);
    EXPECT_EQ (after, original);
    // No partly written Pad.kvp or any other new file may remain.
    EXPECT_EQ (listFilesBelow (presets), juce::StringArray ({ "Keys/Other.kva", "User/Pad.kva" }));

    EXPECT_EQ (manager->getCurrentPreset(), other);
    EXPECT_EQ (recordedFile(), other.getPresetFile().getFullPathName());
    EXPECT_EQ (currentNode().getProperty (PresetManager::CurrPresetCatId).toString(), "Keys");
    // The failed saves do reach the listeners, but the last preset they hear must still be Other.
    ASSERT_GT (listener.changes.size(), changesBefore);
    EXPECT_EQ (listener.changes.getLast(), other);
    EXPECT_FLOAT_EQ (processor.getGain(), 0.9f);
}

// Each malformed file is written at Keys/Bad.kva and loaded; every load must return false and
// leave gain, current preset, recorded file and listeners alone. A missing file, a folder and a
// default Preset are rejected too, and no case reaches startLoadingPreset.
TEST_F (PresetFiles, UnreadableFilesLoadAsFalseAndChangeNothing)
{
    writePresetFile (presets.getChildFile ("Keys/Good.kva"), 0.7f);
    manager->search();
    const auto good = manager->createPresetFromFile (presets.getChildFile ("Keys/Good.kva"));
    ASSERT_TRUE (manager->loadPreset (good));
    ASSERT_FLOAT_EQ (processor.getGain(), 0.7f);

    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), otherRoot);
    juce::MemoryBlock valid;
    presets.getChildFile ("Keys/Good.kva").loadFileAsData (valid);
    // A fixed seed keeps this case the same on every run.
    juce::MemoryBlock random (300);
    juce::Random rng (42);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) rng.nextInt (256);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", {} },
        { "text", juce::MemoryBlock ("<KinoraVastel/>", 15) },
        { "random", random },
        { "another root", otherRoot },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "text ending in an invalid UTF-8 byte", test_support::xmlContainer ("<KinoraVastel><PARAM id=\"gain\" value=\"0.3\"/><PARAM id=\"g\xff") },
    };

    const auto loadsBefore = manager->loadsStarted;
    for (const auto& [label, bytes] : cases)
    {
        SCOPED_TRACE (label);
        const auto file = presets.getChildFile ("Keys/Bad.kva");
        file.deleteFile();
        // replaceWithData with no bytes would leave no file, so create() makes an empty one.
        if (! bytes.isEmpty())
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        else
            ASSERT_TRUE (file.create());
        const auto changes = listener.changes.size();

        // The Preset is built directly, so the file need not be known to a scan.
        EXPECT_FALSE (manager->loadPreset (PresetManager::Preset (file, "Keys")));
        EXPECT_FLOAT_EQ (processor.getGain(), 0.7f);
        EXPECT_EQ (manager->getCurrentPreset(), good);
        EXPECT_EQ (recordedFile(), good.getPresetFile().getFullPathName());
        EXPECT_EQ (listener.changes.size(), changes);
    }

    EXPECT_FALSE (manager->loadPreset (PresetManager::Preset (presets.getChildFile ("Keys/Missing.kva"), "Keys")));
    EXPECT_FALSE (manager->loadPreset (PresetManager::Preset (presets.getChildFile ("Keys"), "Keys")));
    EXPECT_FALSE (manager->loadPreset (PresetManager::Preset()));
    // Unchanged across every case: rejection happens before the subclass's start hook.
    EXPECT_EQ (manager->loadsStarted, loadsBefore);
    EXPECT_EQ (manager->getCurrentPreset(), good);
}

// A valid file loads: gain becomes 0.25, the preset is current with category "Pads", its path is
// recorded in the state, listeners hear it on the message thread, and start and complete hooks
// each run once.
TEST_F (PresetFiles, LoadingAppliesThePresetAndMakesItCurrent)
{
    writePresetFile (presets.getChildFile ("Pads/Warm.kva"), 0.25f);
    manager->search();
    const auto warm = manager->createPresetFromFile (presets.getChildFile ("Pads/Warm.kva"));

    ASSERT_TRUE (manager->loadPreset (warm));
    EXPECT_FLOAT_EQ (processor.getGain(), 0.25f);
    EXPECT_EQ (manager->getCurrentPreset(), warm);
    EXPECT_EQ (manager->getCurrentPreset().getPresetCategory(), juce::Identifier ("Pads"));
    EXPECT_EQ (recordedFile(), warm.getPresetFile().getFullPathName());
    EXPECT_EQ (listener.changes.getLast(), warm);
    EXPECT_EQ (manager->loadsStarted, 1);
    EXPECT_EQ (manager->loadsCompleted, 1);
    EXPECT_FALSE (listener.offMessageThread);
}

TEST_F (PresetFiles, AHostRestoreSelectsThePresetItNames)
{
    writePresetFile (presets.getChildFile ("Keys/A.kva"), 0.1f);
    writePresetFile (presets.getChildFile ("Pads/B.kva"), 0.2f);
    manager->search();

    // A copy of the live state carrying a current-preset node with the given path and category, as
    // a host session would.
    const auto restoredState = [&] (const juce::String& path, const juce::String& category)
    {
        auto tree = processor.tree.copyState();
        tree.getOrCreateChildWithName (PresetManager::CurrPresetTreeId, nullptr)
            .setProperty (PresetManager::CurrPresetFileId, path, nullptr)
            .setProperty (PresetManager::CurrPresetCatId, category, nullptr);
        return tree;
    };

    processor.tree.replaceState (restoredState (presets.getChildFile ("Keys/A.kva").getFullPathName(), "Keys"));
    EXPECT_EQ (manager->getCurrentPreset().getPresetFile(), presets.getChildFile ("Keys/A.kva"));

    // A file that is gone, even one named in another system's spelling, matches by name.
    processor.tree.replaceState (restoredState ("C:\\Users\\someone\\Presets\\User\\B.kva", "User"));
    // "B.kva" is found under Pads although the stored category is "User" and the path uses
    // backslashes.
    EXPECT_EQ (manager->getCurrentPreset().getPresetFile(), presets.getChildFile ("Pads/B.kva"));

    // A restore on a host thread reaches the listeners on the message thread.
    std::thread host ([&] { processor.tree.replaceState (restoredState (presets.getChildFile ("Keys/A.kva").getFullPathName(), "Keys")); });
    host.join();
    // The previous step left "B" current, so waiting for "A" cannot pass before the posted restore
    // has run.
    ASSERT_TRUE (pumpUntil ([&] { return manager->getCurrentPreset().getPresetName() == juce::Identifier ("A"); }));
    EXPECT_FALSE (listener.offMessageThread);
}

// A listener added late hears the current preset once at once; a repeated or null registration
// must not cause extra notifications, checked against a listener registered only once.
TEST_F (PresetFiles, ListenersHearTheCurrentPresetWhenTheyArrive)
{
    writePresetFile (presets.getChildFile ("Pads/Warm.kva"), 0.25f);
    manager->search();
    const auto warm = manager->createPresetFromFile (presets.getChildFile ("Pads/Warm.kva"));
    ASSERT_TRUE (manager->loadPreset (warm));

    RecordingPresetListener late;
    manager->addListener (&late);
    ASSERT_EQ (late.changes.size(), 1);
    EXPECT_EQ (late.changes[0], warm);

    // A second registration and a null listener are ignored.
    manager->addListener (&late);
    manager->addListener (nullptr);
    RecordingPresetListener once;
    manager->addListener (&once);
    const auto lateBefore = late.changes.size();
    const auto onceBefore = once.changes.size();
    manager->setCurrentPreset (warm.getPresetFile(), "Pads");
    EXPECT_GT (once.changes.size(), onceBefore);
    // Had the second registration counted, late's increase would be twice once's.
    EXPECT_EQ (late.changes.size() - lateBefore, once.changes.size() - onceBefore);
    manager->removeListener (&once);
    manager->removeListener (&late);
}

// Work posted by a rescan and by a host-thread state change must be dropped once the manager is
// destroyed: draining the queue afterwards must reach no listener.
TEST_F (PresetFiles, NothingPostedRunsAfterTheLibraryIsGone)
{
    writePresetFile (presets.getChildFile ("Pads/Warm.kva"), 0.25f);
    manager->rescanAndUpdate();

    // A change reported on a host thread is posted, too.
    std::thread host ([&] { currentNode().sendPropertyChangeMessage (PresetManager::CurrPresetFileId); });
    host.join();

    // The listener stays registered: a posted call that outlived the library would reach it.
    const auto changes = listener.changes.size();
    // Destroyed while its posted messages are still queued; the fixture destructor then skips
    // removeListener because the pointer is null.
    manager.reset();
    runPostedMessages();
    EXPECT_EQ (listener.listChanges, 0);
    EXPECT_EQ (listener.changes.size(), changes);
}
