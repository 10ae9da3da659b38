/*
 * Keeps an index of preset files found below one folder, grouped by the first folder level under
 * it, and moves presets between disk and the processor state. A watcher thread calls useTimeSlice
 * through watcherClient about once a second. That rescan adds new files via search and drops
 * vanished ones via pruneDeleted under categoriesLock, then posts list-change notices to the
 * message thread. A save records the new file in the state's Curr_Preset child before capturing
 * the processor state, writes it, then deletes same-named siblings of the other preset types; a
 * load parses binary XML and replaces the state inside a PresetLoad. Changes to Curr_Preset come
 * back through the ValueTree listener, and followCurrentPreset resolves them against the index;
 * the saving and loading flags tell that path whether this class caused the change.
 */
#include "presets/PresetManager.h"
#include "presets/FileReplace.h"
#include "framework/BinaryXml.h"
#include <filesystem>
#include <set>
#include <vector>

const juce::Identifier PresetManager::UserCat ("User");
const juce::Identifier PresetManager::AllCat ("All");
const juce::Identifier PresetManager::Invalid ("No Preset");
const juce::Identifier PresetManager::CurrPresetTreeId ("Curr_Preset");
const juce::Identifier PresetManager::CurrPresetFileId ("Curr_File");
const juce::Identifier PresetManager::CurrPresetCatId ("Curr_Cat");

namespace
{
// Depth counts from 0 at the preset folder and the test is "greater than", so folders 65 levels
// down or deeper are skipped along with everything beneath them.
constexpr int maximumFolderDepth = 64;

// The siblings that one preset name may not share its folder with.
const char* const typedExtensions[] = { ".kva", ".kve", ".kvp" };

// "Warm.kvp" gives the key "Warm"; a file whose name is only an extension gets Invalid instead of
// an Identifier built from an empty string.
juce::Identifier nameOfPresetFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    return name.isEmpty() ? PresetManager::Invalid : juce::Identifier (name);
}

// Recursive walk that follows symbolic links but enters every real folder once, so link loops
// (however they are spelled) end.
template <typename Callback>
void forEachMatchingFile (const juce::File& folder, const juce::String& wildcard,
                          std::set<std::string>& visited, int depth, Callback&& callback)
{
    if (depth > maximumFolderDepth)
        return;

    std::error_code error;
    // canonical resolves links and ".." parts, so every spelling of one folder yields the same
    // key; u8path reads the UTF-8 that toStdString produces, keeping non-ASCII names intact. A
    // folder that cannot be resolved, for example one deleted mid-scan, is skipped.
    const auto real = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toStdString()), error);
    // A false second from insert means the real folder was already walked, so a link pointing back
    // at an ancestor is entered once and the walk stops there.
    if (error || ! visited.insert (real.string()).second)
        return;

    // The iterator is non-recursive and lists everything, so each subfolder goes back through the
    // depth and visited checks above.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        // Folders are descended whatever their name, and only files are tested against the
        // wildcard, ignoring case where the file system does.
        if (entry.isDirectory())
            forEachMatchingFile (file, wildcard, visited, depth + 1, callback);
        else if (file.getFileName().matchesWildcard (wildcard, ! juce::File::areFileNamesCaseSensitive()))
            callback (file);
    }
}

// Sets the flag for one scope and clears it to false on exit, also when an exception leaves the
// scope; it does not restore an earlier value.
struct FlagSetter
{
    explicit FlagSetter (std::atomic<bool>& f) : flag (f) { flag = true; }
    ~FlagSetter() { flag = false; }
    std::atomic<bool>& flag;
};
} // namespace

//==============================================================================
PresetManager::Preset::Preset()
    : name (Invalid), category (Invalid)
{
}

// A default File stands for no file, so the preset is named Invalid rather than taking that file's
// empty name.
PresetManager::Preset::Preset (const juce::File& f, const juce::Identifier& c)
    : file (f), name (f == juce::File() ? Invalid : nameOfPresetFile (f)), category (c)
{
}

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessor& p,
                              juce::AudioProcessorValueTreeState& s,
                              Preferences&,
                              juce::File folder,
                              juce::TimeSliceThread* watcherThread)
    : state (s),
      processor (p),
      thread (watcherThread),
      presetFolder (folder.getFullPathName())
{
    // postToMessageThread captures this weak reference, so calls still queued after destruction
    // find nothing and are dropped.
    selfReference = this;

    // The child must exist before any save or restore; a null undo manager keeps these bookkeeping
    // edits out of the undo history.
    state.state.getOrCreateChildWithName (CurrPresetTreeId, nullptr);
    state.state.addListener (this);

    // Created up front so a save by name has a target; a failure here is ignored because
    // savePreset tries again.
    const auto userFolder = presetFolder.getChildFile (UserCat.toString());
    if (! userFolder.isDirectory())
        userFolder.createDirectory();

    // The second argument delays the first call, so the first scan runs about one second after
    // construction, once every member is built.
    if (thread != nullptr)
        thread->addTimeSliceClient (&watcherClient, 1000);
}

PresetManager::~PresetManager()
{
    // Waits for a rescan that is running on the watcher thread.
    if (thread != nullptr)
        thread->removeTimeSliceClient (&watcherClient);
    // Detached only after the watcher is removed, so no rescan is still running when the listener
    // goes.
    state.state.removeListener (this);
}

void PresetManager::postToMessageThread (std::function<void (PresetManager&)> fn)
{
    // The weak reference is checked on the message thread when the call runs, not when it is
    // posted.
    juce::MessageManager::callAsync ([weak = selfReference, fn = std::move (fn)]
    {
        if (auto* self = weak.get())
            fn (*self);
    });
}

//==============================================================================
void PresetManager::addListener (PresetManagerListener* listener)
{
    if (listener == nullptr)
        return;
    listeners.add (listener);
    // The new listener is told at once, on the caller's thread.
    listener->presetChanged (currentPreset);
}

void PresetManager::removeListener (PresetManagerListener* listener)
{
    listeners.remove (listener);
}

PresetManager::Preset PresetManager::getCurrentPreset() const
{
    return currentPreset;
}

juce::StringArray PresetManager::getCategories() const
{
    const juce::ScopedReadLock sl (categoriesLock);
    // Putting "All" in first keeps it at index 0, and addIfNotAlreadyThere stops a folder
    // literally named "All" from listing it twice.
    juce::StringArray names { AllCat.toString() };
    for (const auto& entry : categories)
        names.addIfNotAlreadyThere (entry.first.toString());
    return names;
}

int PresetManager::getNumCategories() const
{
    const juce::ScopedReadLock sl (categoriesLock);
    // The extra one is the "All" entry; folders User and Pads give 3.
    return (int) categories.size() + 1;
}

juce::Array<PresetManager::Preset> PresetManager::getPresetsInCategory (juce::Identifier category) const
{
    const juce::ScopedReadLock sl (categoriesLock);
    juce::Array<Preset> result;

    // Every category is merged with addSorted by name, so User/Arp and Pads/Bass come out Arp,
    // Bass; a name found in two categories appears twice.
    if (category == AllCat)
    {
        Preset::NameOrder order;
        for (const auto& entry : categories)
            for (const auto& preset : entry.second.presets)
                result.addSorted (order, preset.second);
        return result;
    }

    const auto found = categories.find (category);
    if (found != categories.end())
        for (const auto& preset : found->second.presets)
            result.add (preset.second);
    return result;
}

PresetManager::Preset PresetManager::findMatchingPreset (const Preset& preset) const
{
    const juce::ScopedReadLock sl (categoriesLock);
    const auto name = preset.getPresetName();

    // The recorded category is tried first, so a name present in several folders resolves to the
    // one the state named; failing that, the first category in name order that holds the name
    // wins.
    const auto sameCategory = categories.find (preset.getPresetCategory());
    if (sameCategory != categories.end())
    {
        const auto found = sameCategory->second.presets.find (name);
        if (found != sameCategory->second.presets.end())
            return found->second;
    }

    for (const auto& entry : categories)
    {
        const auto found = entry.second.presets.find (name);
        if (found != entry.second.presets.end())
            return found->second;
    }

    return {};
}

PresetManager::Preset PresetManager::createPresetFromFile (const juce::File& file) const
{
    return Preset (file, getCatFromLocation (file));
}

juce::Identifier PresetManager::getCatFromLocation (const juce::File& file) const
{
    const auto parent = file.getParentDirectory();
    // folder/Warm.kvp goes to User, folder/Pads/Warm.kvp to Pads, and a file outside the folder to
    // User.
    if (parent == presetFolder)
        return UserCat;
    if (parent.getParentDirectory() == presetFolder)
        return juce::Identifier (parent.getFileName());
    if (! file.isAChildOf (presetFolder))
        return UserCat;

    // Deeper files climb to the level just below the preset folder, so folder/Pads/Soft/Warm.kvp
    // is in Pads; up == level marks the file-system root.
    for (auto level = file;;)
    {
        const auto up = level.getParentDirectory();
        if (up == presetFolder)
            return juce::Identifier (level.getFileName());
        if (up == level)
            return UserCat;
        level = up;
    }
}

//==============================================================================
juce::String PresetManager::sanitisePresetName (const juce::String& name)
{
    // Separators go first so that they cannot leave a ".." behind: " ./.Pad " becomes " ..Pad ",
    // then " Pad ", then "Pad".
    auto clean = name.removeCharacters ("/\\");
    while (clean.contains (".."))
        clean = clean.replace ("..", "");
    return clean.trim();
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto clean = sanitisePresetName (name);
    if (clean.isEmpty())
        return false;

    const auto userFolder = presetFolder.getChildFile (UserCat.toString());
    const auto file = userFolder.getChildFile (clean + getPresetExtension (false));
    // A last check that the sanitised name lands directly inside User, whatever getChildFile makes
    // of it.
    if (file.getParentDirectory() != userFolder || ! file.isAChildOf (userFolder))
        return false;

    return savePreset (file);
}

bool PresetManager::savePreset (const juce::File& file)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    const auto folder = file.getParentDirectory();
    // A missing folder is created; a file standing where the folder should be refuses the save.
    if (! folder.isDirectory() && (folder.existsAsFile() || ! folder.createDirectory().wasOk()))
        return false;

    // One name holds one type: siblings with the other extensions go once the new file is in
    // place. A folder that will not let them go refuses the save before anything is written.
    juce::Array<juce::File> siblings;
    // Saving Warm.kvp while Warm.kva exists queues Warm.kva for deletion, so each name in a folder
    // keeps a single file and type.
    for (auto* extension : typedExtensions)
    {
        const auto sibling = file.withFileExtension (extension);
        if (sibling != file && sibling.exists())
            siblings.add (sibling);
    }
    if (! siblings.isEmpty() && ! folder.hasWriteAccess())
        return false;

    const auto category = getCatFromLocation (file);
    // The node and currentPreset are saved before setCurrentPreset changes them, so a failed write
    // can put both back.
    const auto savedNode = state.state.getChildWithName (CurrPresetTreeId).createCopy();
    const auto savedPreset = currentPreset;

    {
        // The state names the new file before it is captured, so the preset names itself.
        const FlagSetter flag (saving);
        // On the message thread the property messages reach followCurrentPreset inside this scope.
        // There saving makes it keep the new file as current without matching it, since the index
        // does not hold it yet.
        setCurrentPreset (file, category.toString());
    }

    juce::MemoryBlock block;
    getState (block);

    // An empty state counts as a failure, so no zero-byte preset is written.
    if (block.isEmpty() || ! writeFileReplacing (file, block.getData(), block.getSize()))
    {
        restoreCurrentPreset (savedNode, savedPreset);
        return false;
    }

    bool siblingsRemoved = true;
    for (const auto& sibling : siblings)
        siblingsRemoved = sibling.deleteFile() && siblingsRemoved;

    // The new file and the removed siblings show in the index now instead of on the next watcher
    // pass.
    rescanAndUpdate();
    return siblingsRemoved;
}

void PresetManager::restoreCurrentPreset (const juce::ValueTree& savedNode, const Preset& savedPreset)
{
    {
        const FlagSetter flag (saving);
        auto node = state.state.getOrCreateChildWithName (CurrPresetTreeId, nullptr);
        // copyPropertiesFrom replaces the whole property set, so an invalid snapshot leaves the
        // node with neither file nor category.
        node.copyPropertiesFrom (savedNode.isValid() ? savedNode : juce::ValueTree (CurrPresetTreeId), nullptr);
        node.sendPropertyChangeMessage (CurrPresetFileId);
        node.sendPropertyChangeMessage (CurrPresetCatId);
    }

    // Category is compared too because Preset equality looks only at the file.
    if (currentPreset != savedPreset || currentPreset.getPresetCategory() != savedPreset.getPresetCategory())
    {
        currentPreset = savedPreset;
        listeners.call ([this] (PresetManagerListener& l) { l.presetChanged (currentPreset); });
    }
}

bool PresetManager::loadPreset (const Preset& preset)
{
    const auto& file = preset.getPresetFile();
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // Read rather than mapped: a mapping faults (SIGBUS) when another program shortens the file
    // while it is being parsed.
    juce::MemoryBlock data;
    // The size is tested before reading, so a file over 64 MiB is refused without being loaded.
    if (file.getSize() > maximumPresetFileSize || ! file.loadFileAsData (data) || data.isEmpty())
        return false;

    juce::ValueTree tree;
    getValueTreeFromFile (data.getData(), data.getSize(), tree);
    // A tree whose root type differs from the state's, such as another processor's preset, is
    // refused before the state is touched.
    if (! tree.isValid() || ! tree.hasType (state.state.getType()))
        return false;

    // If replaceState or setCurrentPreset throws, the destructor calls loadingPresetAbandoned;
    // complete() runs only once Curr_Preset names the new file.
    PresetLoad load (*this);
    {
        const FlagSetter flag (loading);
        // replaceState redirects the state tree, and with loading set valueTreeRedirected ignores
        // that. setCurrentPreset runs after the flag clears, so its messages are matched normally.
        replaceState (tree);
    }
    setCurrentPreset (file, preset.getPresetCategory().toString());
    load.complete();
    return true;
}

void PresetManager::setCurrentPreset (const juce::File& file, const juce::String& category)
{
    auto node = state.state.getOrCreateChildWithName (CurrPresetTreeId, nullptr);

    juce::ValueTree values (CurrPresetTreeId);
    // No file is stored as an empty path, which followCurrentPreset ignores.
    values.setProperty (CurrPresetFileId, file == juce::File() ? juce::String() : file.getFullPathName(), nullptr);
    values.setProperty (CurrPresetCatId, category, nullptr);
    node.copyPropertiesFrom (values, nullptr);

    // Listeners hear of it even when nothing changed.
    node.sendPropertyChangeMessage (CurrPresetFileId);
    node.sendPropertyChangeMessage (CurrPresetCatId);
}

//==============================================================================
juce::String PresetManager::getScanWildcard()
{
    // Locked because search runs on both the watcher thread and the message thread.
    const juce::ScopedLock sl (wildcardLock);
    if (scanWildcard.isEmpty())
        scanWildcard = "*" + getPresetExtension (true);
    return scanWildcard;
}

bool PresetManager::search()
{
    {
        const juce::ScopedWriteLock sl (categoriesLock);
        // User is always present, even when empty, and pruneDeleted never removes it.
        if (categories.find (UserCat) == categories.end())
            categories.emplace (UserCat, Category { UserCat, {} });
    }

    const auto wildcard = getScanWildcard();
    bool added = false;
    // A fresh set each scan, so folders are skipped only within one walk.
    std::set<std::string> visited;

    forEachMatchingFile (presetFolder, wildcard, visited, 0, [&] (const juce::File& file)
    {
        // Name-only files such as ".kvp" are not indexed.
        if (file.getFileNameWithoutExtension().isEmpty())
            return;
        const auto name = nameOfPresetFile (file);
        const auto category = getCatFromLocation (file);

        // The lock is held per insert, not for the whole walk, so readers never wait on disk
        // access.
        const juce::ScopedWriteLock sl (categoriesLock);
        auto found = categories.find (category);
        if (found == categories.end())
        {
            found = categories.emplace (category, Category { category, {} }).first;
            added = true;
        }
        // emplace never overwrites, so the first file found for a name in a category keeps that
        // slot; added is set only for names that were new.
        if (found->second.presets.emplace (name, Preset (file, category)).second)
            added = true;
    });

    return added;
}

bool PresetManager::pruneDeleted()
{
    struct Entry
    {
        juce::Identifier category, name;
        juce::File file;
    };
    // A snapshot taken under the read lock, so file-existence checks run without holding any lock.
    std::vector<Entry> entries;
    {
        const juce::ScopedReadLock sl (categoriesLock);
        for (const auto& category : categories)
            for (const auto& preset : category.second.presets)
                entries.push_back ({ category.first, preset.first, preset.second.getPresetFile() });
    }

    // The read lock is released before any write lock is asked for, so two rescans on two
    // threads cannot wait for each other.
    bool removed = false;
    std::set<juce::Identifier, IdentifierOrder> emptied;
    for (const auto& entry : entries)
    {
        if (entry.file.existsAsFile())
            continue;

        const juce::ScopedWriteLock sl (categoriesLock);
        const auto category = categories.find (entry.category);
        if (category == categories.end())
            continue;
        auto& presets = category->second.presets;
        const auto preset = presets.find (entry.name);
        // Checked again under the write lock: an entry replaced since the snapshot by a different
        // file of the same name is kept.
        if (preset == presets.end() || preset->second.getPresetFile() != entry.file)
            continue;

        presets.erase (preset);
        removed = true;
        // Emptied categories are collected and removed afterwards; User is never among them.
        if (presets.empty() && entry.category != UserCat)
            emptied.insert (entry.category);
    }

    for (const auto& name : emptied)
    {
        const juce::ScopedWriteLock sl (categoriesLock);
        const auto category = categories.find (name);
        // Removed only if still empty, since a search between the two steps may have refilled it.
        if (category != categories.end() && category->second.presets.empty())
            categories.erase (category);
    }

    return removed;
}

void PresetManager::rescanAndUpdate()
{
    auto added = search();
    const auto removed = pruneDeleted();

    // A pruned entry may have a same-named file of another type waiting to take its place
    // (a save that replaced the type); take it now rather than a second later.
    if (removed)
        added = search() || added;

    // This may run on the watcher thread, while listeners are called only on the message thread.
    if (added || removed)
        postToMessageThread ([] (PresetManager& manager)
        {
            manager.listeners.call ([] (PresetManagerListener& l) { l.presetListChanged(); });
        });

    if (removed)
        postToMessageThread ([] (PresetManager& manager)
        {
            // If the current file is gone, a same-named preset elsewhere takes over: when
            // Pads/Warm was deleted and User/Warm exists, Curr_Preset moves to User/Warm. With no
            // match the empty path leaves currentPreset as it was.
            const auto match = manager.findMatchingPreset (manager.currentPreset);
            if (match.getPresetCategory() != manager.currentPreset.getPresetCategory())
                manager.setCurrentPreset (match.getPresetFile(), match.getPresetCategory().toString());
        });
}

int PresetManager::useTimeSlice()
{
    rescanAndUpdate();
    // Asks for the next call in 1000 ms.
    return 1000;
}

//==============================================================================
void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Only changes inside the Curr_Preset child are followed.
    if (tree.hasType (CurrPresetTreeId))
        followCurrentPreset (tree, true);
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    if (loading)
        return;

    // A restored state: the watcher's next rescan brings the library up to date, as for any other
    // change on disk, instead of a walk of the preset folder with every restore.
    auto child = tree.getChildWithName (CurrPresetTreeId);
    if (child.isValid())
        followCurrentPreset (child, false);
}

void PresetManager::followCurrentPreset (const juce::ValueTree& tree, bool rescan)
{
    // The ValueTree is captured by value and shares its data, so the posted call reads the node's
    // properties as they are when it runs.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postToMessageThread ([tree, rescan] (PresetManager& manager) { manager.followCurrentPreset (tree, rescan); });
        return;
    }

    const auto category = tree.getProperty (CurrPresetCatId).toString();
    const auto path = tree.getProperty (CurrPresetFileId).toString();
    // Both properties are needed; a node missing either changes nothing.
    if (category.isEmpty() || path.isEmpty())
        return;

    // A project saved on another system may carry a path this one cannot use; only the name
    // matters for matching then.
    const auto file = juce::File::isAbsolutePath (path)
                          ? juce::File (path)
                          : presetFolder.getChildFile (category).getChildFile (path.fromLastOccurrenceOf ("/", false, false)
                                                                                    .fromLastOccurrenceOf ("\\", false, false));
    // A path that is not absolute here, such as "C:\Presets\Pads\Warm.kvp" read where paths use
    // '/', becomes presetFolder/Pads/Warm.kvp, built from the category and the last part of the
    // path.
    const Preset preset (file, juce::Identifier (category));
    // During a save the named file is taken as it is; otherwise it is matched by category and
    // name, and with no match it becomes the empty preset.
    currentPreset = saving ? preset : findMatchingPreset (preset);

    if (rescan)
        rescanAndUpdate();
    listeners.call ([this] (PresetManagerListener& l) { l.presetChanged (currentPreset); });
}

//==============================================================================
void PresetManager::getState (juce::MemoryBlock& destination)
{
    processor.getStateInformation (destination);
}

void PresetManager::getValueTreeFromFile (const void* data, size_t size, juce::ValueTree& result)
{
    result = {};
    // If parsing fails, result stays invalid, which loadPreset rejects.
    if (auto xml = zod::parseBinaryXml (data, size))
        result = juce::ValueTree::fromXml (*xml);
}

void PresetManager::replaceState (juce::ValueTree& tree)
{
    // An invalid tree leaves the state untouched.
    if (tree.isValid())
        state.replaceState (tree);
}
