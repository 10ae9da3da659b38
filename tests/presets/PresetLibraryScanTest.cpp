// The folder scan: categories from the top-level folders, "User" for loose files, one preset per
// name in a category, rescans that add and prune, link loops that end, and the watcher thread
// telling listeners on the message thread.
#include <gtest/gtest.h>
#include "presets/PresetManager.h"
#include "presets/FileWatcherThread.h"
#include "tests/presets/PresetTestSupport.h"
#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>

using namespace presets_test;

namespace
{
// Fixture for the library tests: each test gets its own scratch folder, a preferences file and a
// processor. Tests write their files before building a TestPresetManager, so the manager's first
// listing already includes them.
struct PresetLibrary : ::testing::Test
{
    ScratchFolder scratch;
    // Members are initialised in declaration order, so `scratch` must stay above this line for
    // `scratch.root` to exist. The folder itself is not created here; the manager creates "User"
    // in it.
    juce::File presets = scratch.root.getChildFile ("Presets");
    Preferences preferences { scratch.root.getChildFile ("settings.pref").getFullPathName(), nullptr };
    TestProcessor processor;

    void addFile (const juce::String& relativePath, float gain = 0.5f)
    {
        writePresetFile (presets.getChildFile (relativePath), gain);
    }

    // Keeps the manager's order, so each expectation also checks how the list is sorted.
    static juce::StringArray names (const juce::Array<PresetManager::Preset>& list)
    {
        juce::StringArray result;
        for (const auto& preset : list)
            result.add (preset.getPresetName().toString());
        return result;
    }

    // The "Category/Name" form tells namesakes in different categories apart, as in
    // `OneNameIsOnePresetPerCategory`.
    static juce::StringArray namesAndCategories (const juce::Array<PresetManager::Preset>& list)
    {
        juce::StringArray result;
        for (const auto& preset : list)
            result.add (preset.getPresetCategory().toString() + "/" + preset.getPresetName().toString());
        return result;
    }
};
} // namespace

// Files at any depth belong to their top-level folder: "Pads/Soft/X.kva" is in "Pads" and
// "Keys/deep/deeper/W.kva" is in "Keys". The expectations show "notes.txt" is skipped, while
// "Q.kva.bak" is listed under the name "Q.kva".
TEST_F (PresetLibrary, FoldersBecomeCategoriesWithAllFirstAndLooseFilesInUser)
{
    addFile ("Pads/Soft/X.kva");
    addFile ("Pads/Y.kvp");
    addFile ("Z.kve");
    addFile ("Keys/deep/deeper/W.kva");
    addFile ("All/Welcome to Kinora Vastel.kval");
    addFile ("Pads/notes.txt");
    addFile ("Keys/Q.kva.bak");

    TestPresetManager manager (processor, preferences, presets);

    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "Keys", "Pads", "User" }));
    // The folder named "All" is a category of its own besides the pseudo-category.
    EXPECT_EQ (manager.getNumCategories(), 5);

    EXPECT_EQ (names (manager.getPresetsInCategory ("Pads")), juce::StringArray ({ "X", "Y" }));
    EXPECT_EQ (names (manager.getPresetsInCategory ("User")), juce::StringArray ({ "Z" }));
    EXPECT_EQ (names (manager.getPresetsInCategory ("Keys")), juce::StringArray ({ "Q.kva", "W" }));
    // "All" gathers every category's presets sorted by name, including the one stored in the
    // folder that is itself named "All".
    EXPECT_EQ (names (manager.getPresetsInCategory ("All")),
               juce::StringArray ({ "Q.kva", "W", "Welcome to Kinora Vastel", "X", "Y", "Z" }));
    EXPECT_TRUE (manager.getPresetsInCategory ("Nowhere").isEmpty());

    // The entry keeps its real nested path, while its category is the top-level folder.
    const auto x = manager.getPresetsInCategory ("Pads")[0];
    EXPECT_EQ (x.getPresetFile(), presets.getChildFile ("Pads/Soft/X.kva"));
    EXPECT_EQ (x.getPresetCategory(), juce::Identifier ("Pads"));
}

// With no files at all, building the manager creates the "User" folder, and "User" is listed
// beside "All".
TEST_F (PresetLibrary, AnEmptyFolderHoldsAllAndUser)
{
    TestPresetManager manager (processor, preferences, presets);

    EXPECT_TRUE (presets.getChildFile ("User").isDirectory());
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "User" }));
    EXPECT_EQ (manager.getNumCategories(), 2);
    EXPECT_TRUE (manager.getPresetsInCategory ("All").isEmpty());
}

// Only the first path component below `presets` decides the category. Anything outside `presets`
// falls back to "User". "PresetsOther" shows that a folder whose path merely begins with the
// presets path does not count as inside it.
TEST_F (PresetLibrary, CategoryOfAFileIsItsTopLevelFolder)
{
    TestPresetManager manager (processor, preferences, presets);

    const std::vector<std::pair<juce::File, juce::String>> cases {
        { presets.getChildFile ("A.kva"), "User" },
        { presets.getChildFile ("User/A.kva"), "User" },
        { presets.getChildFile ("Pads/A.kva"), "Pads" },
        { presets.getChildFile ("Pads/Soft/Very/A.kva"), "Pads" },
        { scratch.root.getChildFile ("A.kva"), "User" },
        { scratch.root.getChildFile ("Elsewhere/Deep/A.kva"), "User" },
        { presets.getSiblingFile ("PresetsOther/A.kva"), "User" },
    };

    for (const auto& [file, category] : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (manager.getCatFromLocation (file).toString(), category);
        const auto preset = manager.createPresetFromFile (file);
        EXPECT_EQ (preset.getPresetCategory().toString(), category);
        EXPECT_EQ (preset.getPresetName().toString(), "A");
    }
}

// Two files named "A" in "Pads" give one entry. Which of them wins is not fixed, so either
// extension passes.
TEST_F (PresetLibrary, OneNameIsOnePresetPerCategory)
{
    addFile ("Pads/A.kvp");
    addFile ("Pads/A.kva");
    addFile ("Keys/A.kve");

    TestPresetManager manager (processor, preferences, presets);

    const auto pads = manager.getPresetsInCategory ("Pads");
    ASSERT_EQ (pads.size(), 1);
    EXPECT_TRUE (pads[0].getPresetFile().getFileExtension() == ".kvp" || pads[0].getPresetFile().getFileExtension() == ".kva");
    EXPECT_EQ (namesAndCategories (manager.getPresetsInCategory ("All")), juce::StringArray ({ "Keys/A", "Pads/A" }));

    // A rescan never swaps the entry for its sibling.
    const auto first = pads[0].getPresetFile();
    // Nothing on disk changed, so `search` reports that it added nothing. The next line checks the
    // kept entry is still the same file.
    EXPECT_FALSE (manager.search());
    EXPECT_EQ (manager.getPresetsInCategory ("Pads")[0].getPresetFile(), first);
}

// The looked-up file sits in "gone/" and does not exist, so only category and name can match.
// "User"/"A" has no "User/A" and falls back to another category, giving "Keys/A" here.
TEST_F (PresetLibrary, MatchingPrefersTheSameCategoryThenAnyCategory)
{
    addFile ("Keys/A.kva");
    addFile ("Pads/A.kva");
    addFile ("Pads/B.kva");
    TestPresetManager manager (processor, preferences, presets);

    const auto match = [&] (const juce::String& category, const juce::String& name)
    {
        const auto found = manager.findMatchingPreset (PresetManager::Preset (presets.getChildFile ("gone/" + name + ".kva"), category));
        return found.getPresetCategory().toString() + "/" + found.getPresetName().toString();
    };

    EXPECT_EQ (match ("Pads", "A"), "Pads/A");
    EXPECT_EQ (match ("Keys", "A"), "Keys/A");
    EXPECT_EQ (match ("User", "A"), "Keys/A");
    EXPECT_EQ (match ("User", "B"), "Pads/B");
    EXPECT_EQ (match ("Pads", "C"), "No Preset/No Preset");
    EXPECT_EQ (manager.findMatchingPreset ({}).getPresetFile(), juce::File());
}

// `search` returns true only when it adds presets, and `pruneDeleted` returns true only when it
// removes some. Both are false straight after construction.
TEST_F (PresetLibrary, RescansAddNewFilesAndPruneDeletedOnes)
{
    addFile ("Pads/A.kva");
    addFile ("B.kva");
    TestPresetManager manager (processor, preferences, presets);

    EXPECT_FALSE (manager.search());
    EXPECT_FALSE (manager.pruneDeleted());

    addFile ("Keys/C.kvp");
    EXPECT_TRUE (manager.search());
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "Keys", "Pads", "User" }));

    presets.getChildFile ("Pads/A.kva").deleteFile();
    presets.getChildFile ("B.kva").deleteFile();
    EXPECT_TRUE (manager.pruneDeleted());
    // An emptied folder's category goes; "User" always stays.
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "Keys", "User" }));
    EXPECT_FALSE (manager.pruneDeleted());

    // A missing preset folder empties everything but "User".
    presets.deleteRecursively();
    manager.rescanAndUpdate();
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "User" }));
    EXPECT_TRUE (manager.getPresetsInCategory ("All").isEmpty());
    // The rescan posts work to the message thread, so it is run here while the manager still
    // exists.
    runPostedMessages();
}

// Links: "up" points to Pads, "again" and "root" point to the preset folder, and "self" points to
// itself. "Shared" leads to a folder outside, whose "back" link returns through "alias". Each real
// file must still be listed exactly once.
TEST_F (PresetLibrary, SymbolicLinkLoopsEndAndFilesCountOnce)
{
    addFile ("Pads/A.kva");
    addFile ("Pads/Soft/B.kva");
    addFile ("C.kva");
    const auto link = [] (const juce::File& at, const juce::String& target)
    {
        ASSERT_TRUE (at.getParentDirectory().createDirectory());
        ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
    };
    link (presets.getChildFile ("Pads/Soft/up"), "..");
    link (presets.getChildFile ("Pads/Soft/again"), "../..");
    link (presets.getChildFile ("Pads/root"), presets.getFullPathName());
    link (presets.getChildFile ("Pads/self"), "self");
    // A link outside the folder into it, and one from inside to a folder outside.
    link (scratch.root.getChildFile ("alias"), presets.getFullPathName());
    writePresetFile (scratch.root.getChildFile ("Shared/S.kva"), 0.5f);
    link (presets.getChildFile ("Shared"), scratch.root.getChildFile ("Shared").getFullPathName());
    link (scratch.root.getChildFile ("Shared/back"), scratch.root.getChildFile ("alias").getFullPathName());

    // The scan ends: a generous deadline, on a thread of its own, so that a scan that follows the
    // loops fails here instead of hanging the run.
    TestPresetManager manager (processor, preferences, presets);
    // The scan runs on its own thread so that `wait_for` can give up after the deadline.
    auto scan = std::async (std::launch::async, [&manager] { manager.rescanAndUpdate(); });
    ASSERT_EQ (scan.wait_for (std::chrono::seconds (60)), std::future_status::ready) << "the scan did not end";

    // "S" is reached only through the "Shared" link, so links to folders outside are followed, and
    // that link's name becomes a category.
    EXPECT_EQ (names (manager.getPresetsInCategory ("All")), juce::StringArray ({ "A", "B", "C", "S" }));
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "Pads", "Shared", "User" }));
    runPostedMessages();
}

// The manager gets the watcher thread and is never asked to rescan. Changes on disk must reach the
// listener through the watcher. `pumpUntil` runs the message loop until the condition holds.
TEST_F (PresetLibrary, TheWatcherThreadRescansAndListenersHearOnTheMessageThread)
{
    addFile ("Pads/A.kva");
    FileWatcherThread thread;
    thread.startThread();
    TestPresetManager manager (processor, preferences, presets, &thread);
    RecordingPresetListener listener;
    manager.addListener (&listener);

    addFile ("Keys/B.kva");
    ASSERT_TRUE (pumpUntil ([&] { return listener.listChanges > 0; }));
    EXPECT_EQ (names (manager.getPresetsInCategory ("Keys")), juce::StringArray ("B"));

    // The count is taken first, so the wait below needs a fresh notification for the deletion.
    const auto before = listener.listChanges;
    presets.getChildFile ("Pads/A.kva").deleteFile();
    ASSERT_TRUE (pumpUntil ([&] { return listener.listChanges > before; }));
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "Keys", "User" }));

    // Set if any listener callback ran off the message thread.
    EXPECT_FALSE (listener.offMessageThread);
    manager.removeListener (&listener);
}

// Deleting the current preset makes the rescan look for a namesake, using the
// same-category-then-any rule. "Pads/A" is replaced by "Keys/A". The switch arrives through a
// posted message, hence the pump.
TEST_F (PresetLibrary, ADeletedCurrentPresetIsReplacedByItsNamesakeElsewhere)
{
    addFile ("Pads/A.kva", 0.2f);
    addFile ("Keys/A.kva", 0.3f);
    addFile ("Pads/B.kva", 0.4f);
    TestPresetManager manager (processor, preferences, presets);
    RecordingPresetListener listener;
    manager.addListener (&listener);

    ASSERT_TRUE (manager.loadPreset (manager.createPresetFromFile (presets.getChildFile ("Pads/A.kva"))));
    ASSERT_EQ (manager.getCurrentPreset().getPresetCategory(), juce::Identifier ("Pads"));

    presets.getChildFile ("Pads/A.kva").deleteFile();
    manager.rescanAndUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return manager.getCurrentPreset().getPresetCategory() == juce::Identifier ("Keys"); }));
    EXPECT_EQ (manager.getCurrentPreset().getPresetFile(), presets.getChildFile ("Keys/A.kva"));
    // A load replaces the whole state tree, so the node is looked up afresh each time.
    const auto recorded = [&] (const juce::Identifier& property)
    {
        return processor.tree.state.getChildWithName (PresetManager::CurrPresetTreeId).getProperty (property).toString();
    };
    EXPECT_EQ (recorded (PresetManager::CurrPresetFileId), presets.getChildFile ("Keys/A.kva").getFullPathName());
    EXPECT_EQ (listener.changes.getLast().getPresetFile(), presets.getChildFile ("Keys/A.kva"));

    // Without a namesake the state records no preset, while the preset shown stays.
    ASSERT_TRUE (manager.loadPreset (manager.createPresetFromFile (presets.getChildFile ("Pads/B.kva"))));
    presets.getChildFile ("Pads/B.kva").deleteFile();
    manager.rescanAndUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return recorded (PresetManager::CurrPresetCatId) == "No Preset"; }));
    EXPECT_EQ (recorded (PresetManager::CurrPresetFileId), "");
    EXPECT_EQ (manager.getCurrentPreset().getPresetName(), juce::Identifier ("B"));

    EXPECT_FALSE (listener.offMessageThread);
    manager.removeListener (&listener);
}

// Ten files in each of Cat0 to Cat3. Another thread rescans nonstop while this one deletes and
// rewrites one file per round.
TEST_F (PresetLibrary, ScansOnTwoThreadsAtOnceKeepTheLibraryWhole)
{
    for (int i = 0; i < 40; ++i)
        addFile ("Cat" + juce::String (i % 4) + "/P" + juce::String (i) + ".kva");
    TestPresetManager manager (processor, preferences, presets);

    std::atomic<bool> stop { false };
    std::thread other ([&]
    {
        while (! stop)
            manager.rescanAndUpdate();
    });

    for (int round = 0; round < 20; ++round)
    {
        const auto file = presets.getChildFile ("Cat" + juce::String (round % 4) + "/P" + juce::String (round) + ".kva");
        file.deleteFile();
        manager.rescanAndUpdate();
        writePresetFile (file, 0.5f);
        manager.rescanAndUpdate();
        // At least 39, not 40: a scan on the other thread that listed the folder while, say,
        // "Cat3/P3" was missing can finish after this thread's rescan. It then publishes a list
        // without that file, so one can be absent.
        EXPECT_GE (manager.getPresetsInCategory ("All").size(), 39);
    }
    stop = true;
    other.join();
    // Once the other thread has joined, this last scan is the only one, so all 40 files must be
    // listed.
    manager.rescanAndUpdate();
    EXPECT_EQ (manager.getPresetsInCategory ("All").size(), 40);
    runPostedMessages();
}
