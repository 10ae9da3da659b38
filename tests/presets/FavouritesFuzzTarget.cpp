// The favourites as read from the settings file: the bytes replace the settings file under one
// long-lived favourites manager, over a small preset library with a name in two categories. The
// preferences reload the file and the manager rebuilds its favourites from it, as after another
// process's change. Then the favourites, the marks and what the heart buttons last heard must agree,
// and marking and unmarking one preset must change that mark alone, in memory and in the file.
#include <JuceHeader.h>

#include "fuzz/FuzzTarget.h"
#include "presets/FavoritesManager.h"
#include "presets/KinoraPresetManager.h"
#include "presets/Preferences.h"
#include "tests/presets/PresetTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace favourites_fuzz
{
namespace
{
// Every run works inside this one folder under the user's home; the destructor of Instance deletes
// it recursively, so it only goes away when release() runs.
juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Fuzzed favourites");
}

// Each file is written as a single "-" character, and "Pad" sits under both User and Pads, so one
// mark by name stands for two files.
const char* const libraryFiles[] = { "User/Pad.kva", "User/Lead.kvp", "User/Slow Drift.kve", "Pads/Pad.kva",
                                     "Pads/Soft/Deep.kvp", "All/Welcome to Kinora Vastel.kval", "All/-Default-.kval" };

// What the heart buttons were last told, by preset name.
struct HeartButtons : FavoritesManager::FavoritesListener
{
    // Only the latest notification per name is kept, so a later call overwrites an earlier one for
    // the same preset.
    void favoriteChanged (const juce::Identifier& name, bool isFavourite) override { shown[name.toString()] = isFavourite; }
    std::map<juce::String, bool> shown;
};

struct Instance
{
    // The order matters: the preset files exist before the library is built, and the favourites
    // manager comes after the preferences and library it takes. The buttons are seeded from the
    // stored marks before the listener is added, so they start in agreement without any
    // notification.
    Instance()
    {
        const auto presets = folder().getChildFile ("Presets");
        for (const auto* path : libraryFiles)
        {
            const auto file = presets.getChildFile (path);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("-");
        }

        preferences = std::make_unique<Preferences> (folder().getChildFile ("settings.pref").getFullPathName(), nullptr);
        library = std::make_unique<KinoraPresetManager> (processor, processor.tree, *preferences, presets, nullptr);
        favourites = std::make_unique<FavoritesManager> (*preferences, *library);
        favourites->initFavorites();
        for (const auto& preset : library->getPresetsInCategory (PresetManager::AllCat))
            buttons.shown[preset.getPresetName().toString()] = favourites->isFavorite (preset);
        favourites->addListener (&buttons);
    }

    // Teardown runs in reverse: the listener leaves before the favourites manager dies, and that
    // manager goes before the library and preferences it was built on. The folder is deleted last.
    ~Instance()
    {
        favourites->removeListener (&buttons);
        favourites.reset();
        library.reset();
        preferences.reset();
        folder().deleteRecursively();
    }

    // Declared first, so it is constructed before the test processor and destroyed after every
    // other member.
    juce::ScopedJuceInitialiser_GUI juce;
    presets_test::TestProcessor processor;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<KinoraPresetManager> library;
    std::unique_ptr<FavoritesManager> favourites;
    HeartButtons buttons;
};

// One instance outlives every run: run() creates it on first use and release() destroys it.
std::unique_ptr<Instance>& instance()
{
    static std::unique_ptr<Instance> prepared;
    return prepared;
}

// The copy is deep and taken under the read lock, so later changes to the preferences leave this
// snapshot as it was.
juce::ValueTree marksInMemory (Preferences& preferences)
{
    const juce::ScopedReadLock sl (preferences.getLock());
    return preferences.getTree().getChildWithName (FavoritesManager::FavoriteId).createCopy();
}

juce::ValueTree marksOnDisk (Preferences& preferences)
{
    juce::MemoryBlock data;
    // An unreadable or malformed file yields an invalid tree, which toggle() treats as the mark
    // missing from disk.
    if (! preferences.getFile().loadFileAsData (data) || ! Preferences::isWellFormedTreeData (data.getData(), data.getSize()))
        return {};
    return juce::ValueTree::readFromData (data.getData(), data.getSize()).getChildWithName (FavoritesManager::FavoriteId);
}

// The marks without the given name.
juce::ValueTree othersThan (juce::ValueTree marks, const juce::Identifier& name)
{
    // ValueTree shares its data, so the copy keeps the caller's tree untouched. Walking backwards
    // lets a removal leave the indices still to visit unchanged.
    marks = marks.createCopy();
    for (int i = marks.getNumChildren(); --i >= 0;)
        if (marks.getChild (i).hasType (name))
            marks.removeChild (i, nullptr);
    return marks;
}

// The favourites list holds exactly the marked presets of the library, and every button shows its mark.
const char* agreement (Instance& prepared)
{
    const auto list = prepared.favourites->getFavoritePresets();
    for (const auto& preset : prepared.library->getPresetsInCategory (PresetManager::AllCat))
    {
        const bool marked = prepared.favourites->isFavorite (preset);
        if (list.contains (preset) != marked)
            return "the favourites list disagrees with the marks";
        const auto shown = prepared.buttons.shown.find (preset.getPresetName().toString());
        // A preset whose button has never been told anything is skipped, not counted as a
        // disagreement.
        if (shown != prepared.buttons.shown.end() && shown->second != marked)
            return "a heart button shows a mark that is not stored";
    }
    return nullptr;
}

const char* toggle (Instance& prepared, const PresetManager::Preset& preset)
{
    auto& preferences = *prepared.preferences;
    const auto name = preset.getPresetName();
    const bool wasMarked = prepared.favourites->isFavorite (preset);
    // The snapshot leaves out this preset's own mark, so only the other marks are compared
    // afterwards.
    const auto othersBefore = othersThan (marksInMemory (preferences), name);

    prepared.favourites->setFavorite (preset, ! wasMarked);
    // Pending messages are delivered before checking, so any notifications or writes queued by
    // setFavorite have landed.
    fuzzing::deliverPendingMessages();

    if (prepared.favourites->isFavorite (preset) == wasMarked)
        return wasMarked ? "unmarking a favourite left it marked" : "marking a favourite left it unmarked";
    if (! fuzzing::sameTree (othersThan (marksInMemory (preferences), name), othersBefore))
        return "marking one preset changed the other marks";

    const auto onDisk = marksOnDisk (preferences);
    // If the disk's child for this name is present exactly when it was marked before, the mark did
    // not change in the file.
    if (! onDisk.isValid() || onDisk.getChildWithName (name).isValid() == wasMarked)
        return "the settings file does not hold the new mark";
    if (! fuzzing::sameTree (othersThan (onDisk, name), othersBefore))
        return "the settings file lost other marks";
    return agreement (prepared);
}

const char* run (const std::uint8_t* data, std::size_t size)
{
    auto& prepared = instance();
    if (prepared == nullptr)
        prepared = std::make_unique<Instance>();
    auto& preferences = *prepared->preferences;

    // This snapshot is only used when the file is rejected: a rejected file must leave the
    // in-memory marks as they were.
    const auto before = marksInMemory (preferences);
    if (! preferences.getFile().replaceWithData (data, size))
        return "the settings file could not be written";

    const bool adopted = preferences.loadFromDisk();
    fuzzing::deliverPendingMessages();
    if (! adopted && ! fuzzing::sameTree (marksInMemory (preferences), before))
        return "a file that is not a settings tree changed the favourites";

    if (auto* broken = agreement (*prepared))
        return broken;

    const auto presets = prepared->library->getPresetsInCategory (PresetManager::AllCat);
    if (presets.isEmpty())
        return "the preset library is empty";
    // The input's size picks the preset. For example, a 10-byte input over 4 presets toggles index
    // 2.
    const auto& preset = presets.getReference ((int) (size % (std::size_t) presets.size()));
    if (auto* broken = toggle (*prepared, preset))
        return broken;
    // Toggling twice returns the mark to what the loaded file set, and checks both the marking and
    // the unmarking direction.
    return toggle (*prepared, preset);
}

void release()
{
    instance().reset();
}

// Each seed is a settings tree with one favourites child, whose children's types are the marked
// names.
void writeSeeds (const juce::File& seeds)
{
    auto write = [&] (std::initializer_list<const char*> names)
    {
        juce::ValueTree tree (Preferences::treeType);
        tree.setProperty ("TooltipsEnabled", true, nullptr);
        juce::ValueTree marks (FavoritesManager::FavoriteId);
        for (const auto* name : names)
            marks.appendChild (juce::ValueTree (name), nullptr);
        tree.appendChild (marks, nullptr);

        juce::MemoryOutputStream data;
        tree.writeToStream (data);
        fuzzing::writeSeed (seeds, data.getMemoryBlock());
    };

    // The seeds cover no marks, a name held in two categories, most of the library, and a name
    // that is not in the library.
    write ({});
    write ({ "Pad" });
    write ({ "Lead", "Slow Drift", "Deep", "Welcome to Kinora Vastel", "-Default-" });
    write ({ "Pad", "Not in the library" });
}
} // namespace
} // namespace favourites_fuzz

namespace fuzzing
{
// The target is registered by name with its input format and its run, release and seed functions.
const Target favouritesTarget { "favourites", Format::binaryTree, &favourites_fuzz::run, &favourites_fuzz::release, &favourites_fuzz::writeSeeds };
}
