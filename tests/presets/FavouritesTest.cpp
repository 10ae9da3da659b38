// Favourites: marked by preset name in the settings, shared by every preset of that name and by
// every instance, announced to listeners on the message thread, and safe to destroy while a
// rebuild is pending.
#include <gtest/gtest.h>
#include "presets/FavoritesManager.h"
#include "presets/FileWatcherThread.h"
#include "tests/presets/PresetTestSupport.h"
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace presets_test;

namespace
{
// Records each favoriteChanged call in arrival order and notes whether any of them came off the
// message thread, so a test can check both what was announced and on which thread.
struct RecordingFavoritesListener : FavoritesManager::FavoritesListener
{
    void favoriteChanged (const juce::Identifier& name, bool favourite) override
    {
        // The flag only ever turns on, so a later call on the message thread cannot hide an
        // earlier call from another thread.
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
        calls.push_back ({ name.toString(), favourite });
    }

    // Each entry is the preset name and its new state. Tests compare the whole vector, so an extra
    // or repeated announcement fails them.
    std::vector<std::pair<juce::String, bool>> calls;
    bool offMessageThread = false;
};

// One plug-in instance: its settings, its library and its favourites.
struct Instance
{
    // Members are built in declaration order: preferences, processor, library, then favourites.
    // The library therefore gets a constructed processor and preferences, and the favourites
    // manager gets both. A null thread gives an instance that does not watch the settings file.
    Instance (const juce::File& settings, const juce::File& presets, juce::TimeSliceThread* thread)
        : preferences (settings.getFullPathName(), thread),
          library (processor, preferences, presets, thread),
          favourites (preferences, library)
    {
        // Scans at once, so createPresetFromFile and getFavoritePresets see the three files the
        // fixture wrote.
        library.rescanAndUpdate();
    }

    Preferences preferences;
    TestProcessor processor;
    TestPresetManager library;
    FavoritesManager favourites;
};

// Two of the fixture's presets share the name Pad but sit in different places with different
// extensions. This lets a test tell a mark kept by name from a mark kept by file.
struct Favourites : ::testing::Test
{
    Favourites()
    {
        writePresetFile (presets.getChildFile ("Pads/Pad.kva"), 0.1f);
        writePresetFile (presets.getChildFile ("Pad.kvp"), 0.2f);
        writePresetFile (presets.getChildFile ("Keys/Bell.kva"), 0.3f);
    }

    ScratchFolder scratch;
    // presets and settings depend on scratch.root and are initialised after scratch because they
    // are declared after it.
    juce::File presets = scratch.root.getChildFile ("Presets");
    juce::File settings = scratch.root.getChildFile ("settings.pref");

    // Reads the settings file straight from disk rather than through Preferences, so an assertion
    // sees what was actually written. Returns the favourites child, which is an invalid tree when
    // the file or the node is missing.
    static juce::ValueTree storedMarks (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return juce::ValueTree::readFromData (data.getData(), data.getSize()).getChildWithName (FavoritesManager::FavoriteId);
    }
};
} // namespace

TEST_F (Favourites, AMarkCoversEveryPresetOfThatNameAndIsSavedAtOnce)
{
    Instance instance (settings, presets, nullptr);
    // Drains the messages posted while the instance was built, so the listener added below records
    // only calls that this test causes.
    runPostedMessages();
    RecordingFavoritesListener listener;
    instance.favourites.addListener (&listener);

    const auto padInPads = instance.library.createPresetFromFile (presets.getChildFile ("Pads/Pad.kva"));
    const auto padInUser = instance.library.createPresetFromFile (presets.getChildFile ("Pad.kvp"));
    const auto bell = instance.library.createPresetFromFile (presets.getChildFile ("Keys/Bell.kva"));

    // The favourites node is already on disk before any mark, so the later child checks test the
    // marks alone.
    EXPECT_TRUE (storedMarks (settings).isValid());
    // Marking one Pad file marks the name, so the other Pad reads as marked too, while Bell does
    // not.
    instance.favourites.setFavorite (padInPads, true);

    EXPECT_TRUE (instance.favourites.isFavorite (padInPads));
    EXPECT_TRUE (instance.favourites.isFavorite (padInUser));
    EXPECT_FALSE (instance.favourites.isFavorite (bell));
    EXPECT_TRUE (storedMarks (settings).getChildWithName ("Pad").isValid());
    EXPECT_EQ (listener.calls, (std::vector<std::pair<juce::String, bool>> { { "Pad", true } }));
    // The library holds two presets named Pad, so one mark gives two favourite presets.
    EXPECT_EQ (instance.favourites.getFavoritePresets().size(), 2);

    // Marking again changes nothing and tells nobody.
    const auto stamp = Preferences::getFileStamp (settings);
    instance.favourites.setFavorite (padInUser, true);
    EXPECT_EQ (listener.calls.size(), 1u);
    // An unchanged file stamp shows that the repeated mark caused no write.
    EXPECT_EQ (Preferences::getFileStamp (settings), stamp);
    EXPECT_EQ (storedMarks (settings).getNumChildren(), 1);

    // Unmarking through the other Pad file clears the name for both files.
    instance.favourites.setFavorite (padInUser, false);
    EXPECT_FALSE (instance.favourites.isFavorite (padInPads));
    EXPECT_FALSE (storedMarks (settings).getChildWithName ("Pad").isValid());
    EXPECT_EQ (listener.calls.back(), (std::pair<juce::String, bool> { "Pad", false }));
    EXPECT_TRUE (instance.favourites.getFavoritePresets().isEmpty());

    // A name outside the library is still marked.
    const PresetManager::Preset stranger (scratch.root.getChildFile ("Stranger.kva"), "User");
    // The Stranger file is not in the library, yet the mark is kept and announced.
    instance.favourites.setFavorite (stranger, true);
    EXPECT_TRUE (instance.favourites.isFavorite (stranger));
    EXPECT_EQ (listener.calls.back(), (std::pair<juce::String, bool> { "Stranger", true }));
    // getFavoritePresets lists only library presets, so the marked Stranger leaves it empty.
    EXPECT_TRUE (instance.favourites.getFavoritePresets().isEmpty());

    // Passing nullptr to addListener is exercised here, and the test expects it to be tolerated.
    instance.favourites.addListener (nullptr);
    instance.favourites.removeListener (&listener);
    // Every announcement in this test arrived on the message thread.
    EXPECT_FALSE (listener.offMessageThread);
}

// A settings file written elsewhere may hold a mark twice: unmarking took away one and left the preset marked.
TEST_F (Favourites, UnmarkingRemovesEveryMarkOfTheName)
{
    // Builds a settings file by hand in the binary ValueTree form that Preferences reads. Its
    // favourites node holds Pad twice and Bell once.
    juce::ValueTree stored (Preferences::treeType);
    auto marks = stored.getOrCreateChildWithName (FavoritesManager::FavoriteId, nullptr);
    for (const auto* name : { "Pad", "Bell", "Pad" })
        marks.appendChild (juce::ValueTree (name), nullptr);
    juce::MemoryOutputStream bytes;
    stored.writeToStream (bytes);
    // Asserting here keeps the instance below from starting with no settings file.
    ASSERT_TRUE (settings.replaceWithData (bytes.getData(), bytes.getDataSize()));

    Instance instance (settings, presets, nullptr);
    const auto pad = instance.library.createPresetFromFile (presets.getChildFile ("Pad.kvp"));
    ASSERT_TRUE (instance.favourites.isFavorite (pad));

    instance.favourites.setFavorite (pad, false);
    EXPECT_FALSE (instance.favourites.isFavorite (pad));
    EXPECT_FALSE (storedMarks (settings).getChildWithName ("Pad").isValid());
    // Only the Pad entries are removed. Bell's mark stays.
    EXPECT_TRUE (storedMarks (settings).getChildWithName ("Bell").isValid());
    // Drains the messages posted during the test before the instance is destroyed.
    runPostedMessages();
}

TEST_F (Favourites, MarksSurviveTheInstance)
{
    {
        // The scope ends before the second instance is built, so the second can learn of the mark
        // only from the settings file.
        Instance first (settings, presets, nullptr);
        first.favourites.setFavorite (first.library.createPresetFromFile (presets.getChildFile ("Keys/Bell.kva")), true);
    }

    Instance second (settings, presets, nullptr);
    EXPECT_TRUE (second.favourites.isFavorite (second.library.createPresetFromFile (presets.getChildFile ("Keys/Bell.kva"))));
    // Pad was never marked, which shows that reading back Bell's mark does not mark everything.
    EXPECT_FALSE (second.favourites.isFavorite (second.library.createPresetFromFile (presets.getChildFile ("Pad.kvp"))));
    runPostedMessages();
}

TEST_F (Favourites, AnotherInstanceShowsAMarkAfterItsNextCheck)
{
    // Only the watching instance gets the watcher thread. It learns of the other instance's write
    // by re-reading the file on that thread, and its listener is called once the posted message
    // runs.
    FileWatcherThread thread;
    thread.startThread();
    Instance marking (settings, presets, nullptr);
    Instance watching (settings, presets, &thread);
    runPostedMessages();
    RecordingFavoritesListener listener;
    watching.favourites.addListener (&listener);

    marking.favourites.setFavorite (marking.library.createPresetFromFile (presets.getChildFile ("Keys/Bell.kva")), true);

    const auto seen = [&] (const juce::String& name, bool state)
    {
        return std::find (listener.calls.begin(), listener.calls.end(), std::pair<juce::String, bool> { name, state }) != listener.calls.end();
    };
    // Runs messages until Bell is announced as marked. The ASSERT stops the test if that
    // announcement never comes.
    ASSERT_TRUE (pumpUntil ([&] { return seen ("Bell", true); }));
    EXPECT_TRUE (watching.favourites.isFavorite (watching.library.createPresetFromFile (presets.getChildFile ("Keys/Bell.kva"))));
    // Bell is the only library preset of that name, so there is one favourite.
    EXPECT_EQ (watching.favourites.getFavoritePresets().size(), 1);

    // A reload whose settings lack the favourites: former marks are announced as gone and the
    // node is written back.
    listener.calls.clear();
    {
        // A "preferences" tree with no children stands for settings that have no favourites node.
        juce::ValueTree bare ("preferences");
        juce::MemoryOutputStream out;
        bare.writeToStream (out);
        ASSERT_TRUE (settings.replaceWithData (out.getData(), out.getDataSize()));
    }
    ASSERT_TRUE (pumpUntil ([&] { return seen ("Bell", false); }));
    // The calls were cleared above, so every announcement after the reload must be a removal.
    for (const auto& call : listener.calls)
        EXPECT_FALSE (call.second) << call.first;
    EXPECT_TRUE (watching.favourites.getFavoritePresets().isEmpty());
    // storedMarks reads the disk, so this checks the write-back itself, not a node held in memory.
    EXPECT_TRUE (storedMarks (settings).isValid());

    EXPECT_FALSE (listener.offMessageThread);
    // The listener is declared after watching and is destroyed before it, so it is removed here
    // while both still exist.
    watching.favourites.removeListener (&listener);
}

TEST_F (Favourites, APendingRebuildIsDroppedWhenTheManagerIsGone)
{
    Instance instance (settings, presets, nullptr);
    runPostedMessages();
    RecordingFavoritesListener listener;

    // A second manager on the same preferences and library. It is held in a unique_ptr so it can
    // be destroyed while the instance lives on.
    auto favourites = std::make_unique<FavoritesManager> (instance.preferences, instance.library);
    favourites->setFavorite (instance.library.createPresetFromFile (presets.getChildFile ("Keys/Bell.kva")), true);
    // The listener is added after the mark, so only calls caused by the rebuild could reach it.
    favourites->addListener (&listener);

    // What a reload of the settings file does on the watcher thread.
    std::thread watcher ([&] { favourites->valueTreeRedirected (instance.preferences.getTree()); });
    // Joining ensures that valueTreeRedirected has returned and whatever it posted is queued
    // before the manager is reset.
    watcher.join();

    // The manager is destroyed before the queued messages run. The empty call list shows that the
    // pending rebuild announced nothing to the destroyed manager's listener.
    favourites.reset();
    runPostedMessages();
    EXPECT_TRUE (listener.calls.empty());
}
