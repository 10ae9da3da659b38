#pragma once

#include <JuceHeader.h>
#include "presets/Preferences.h"
#include <atomic>
#include <map>

// The preset library: preset files below one folder, sorted into categories by the top-level
// folder they lie in, rescanned on the file-watcher thread every second. Saves the state as a
// preset file, loads a preset file into the state and records the current preset in the state's
// "Curr_Preset" child. Subclasses decide what a preset holds and how a load applies it.
class PresetManager : public juce::ValueTree::Listener,
                      public juce::TimeSliceClient
{
public:
    static const juce::Identifier UserCat;          // "User"
    static const juce::Identifier AllCat;           // "All"
    static const juce::Identifier Invalid;          // "No Preset"
    static const juce::Identifier CurrPresetTreeId; // "Curr_Preset"
    static const juce::Identifier CurrPresetFileId; // "Curr_File"
    static const juce::Identifier CurrPresetCatId;  // "Curr_Cat"

    // Case-sensitive character order of the names.
    struct IdentifierOrder
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const
        {
            return a.toString().compare (b.toString()) < 0;
        }
    };

    class Preset
    {
    public:
        // The empty preset: no file, name and category "No Preset".
        Preset();
        Preset (const juce::File& file, const juce::Identifier& category);

        const juce::File& getPresetFile() const noexcept { return file; }
        juce::Identifier getPresetName() const noexcept { return name; }
        juce::Identifier getPresetCategory() const noexcept { return category; }

        // Two presets are the same preset when they are the same file.
        bool operator== (const Preset& other) const { return file == other.file; }
        bool operator!= (const Preset& other) const { return ! operator== (other); }
        // Sorted lists order presets by name.
        bool operator< (const Preset& other) const { return IdentifierOrder() (name, other.name); }

        // For juce::Array::addSorted.
        struct NameOrder
        {
            static int compareElements (const Preset& a, const Preset& b)
            {
                return a.name.toString().compare (b.name.toString());
            }
        };

    private:
        juce::File file;
        juce::Identifier name;
        juce::Identifier category;
    };

    struct Category
    {
        juce::Identifier name;
        std::map<juce::Identifier, Preset, IdentifierOrder> presets;
    };

    // Called on the message thread only.
    class PresetManagerListener
    {
    public:
        virtual void presetChanged (const Preset&) = 0;
        virtual void presetListChanged() = 0;

    protected:
        ~PresetManagerListener() = default;
    };

    // The preferences are not used here; they are taken so that every manager is built alike.
    PresetManager (juce::AudioProcessor& processor,
                   juce::AudioProcessorValueTreeState& state,
                   Preferences& preferences,
                   juce::File presetFolder,
                   juce::TimeSliceThread* watcherThread);
    ~PresetManager() override;

    // A new listener hears the current preset before this returns. Null is ignored.
    void addListener (PresetManagerListener*);
    void removeListener (PresetManagerListener*);

    Preset getCurrentPreset() const;
    // "All" first, then every category in name order, each once.
    juce::StringArray getCategories() const;
    // Categories on disk plus one for "All".
    int getNumCategories() const;
    juce::Array<Preset> getPresetsInCategory (juce::Identifier category) const;
    // Same category and name, else the first of that name in any category, else the empty preset.
    Preset findMatchingPreset (const Preset&) const;
    Preset createPresetFromFile (const juce::File&) const;
    juce::Identifier getCatFromLocation (const juce::File&) const;
    const juce::File& getPresetFolder() const noexcept { return presetFolder; }

    // Saves to "User"; path separators and ".." are stripped from the name, and an empty result
    // or a file that would land outside "User" is refused.
    virtual bool savePreset (const juce::String& name);
    // Writes through a temporary file; on failure the old file, the state's current preset and
    // the current preset shown stay as they were.
    bool savePreset (const juce::File& file);
    // False when the file cannot be read or holds no state of this processor; then nothing changes.
    bool loadPreset (const Preset& preset);
    void setCurrentPreset (const juce::File& file, const juce::String& category);

    void rescanAndUpdate();
    bool search();        // true when a category or preset was added
    bool pruneDeleted();  // true when a preset or category was removed

    // Path separators and ".." removed, surrounding spaces trimmed.
    static juce::String sanitisePresetName (const juce::String& name);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    virtual void getState (juce::MemoryBlock& destination);
    virtual void getValueTreeFromFile (const void* data, size_t size, juce::ValueTree& result);
    virtual void replaceState (juce::ValueTree& tree);
    // The save extension, or the scan wildcard's extension part when wildcard is true.
    virtual juce::String getPresetExtension (bool wildcard) = 0;
    virtual void startLoadingPreset() {}
    virtual void loadingPresetComplete() {}
    // A load that startLoadingPreset() began and that ends without loadingPresetComplete() (it threw).
    virtual void loadingPresetAbandoned() noexcept {}

    // Rescans and asks to be called again in 1000 ms.
    int useTimeSlice() override;

protected:
    // A load from startLoadingPreset() at construction to loadingPresetComplete() at complete(), or to
    // loadingPresetAbandoned() at destruction when it never got there.
    class PresetLoad
    {
    public:
        explicit PresetLoad (PresetManager& managerToUse) : manager (managerToUse) { manager.startLoadingPreset(); }

        ~PresetLoad()
        {
            if (! completed)
                manager.loadingPresetAbandoned();
        }

        void complete()
        {
            manager.loadingPresetComplete();
            completed = true;
        }

    private:
        PresetManager& manager;
        bool completed = false;

        JUCE_DECLARE_NON_COPYABLE (PresetLoad)
    };

    // Far above any state this program writes.
    static constexpr juce::int64 maximumPresetFileSize = 64 * 1024 * 1024;

    juce::AudioProcessorValueTreeState& state;
    juce::AudioProcessor& processor;

    // Set while a preset's tree replaces the state.
    std::atomic<bool> loading { false };
    // Set while a save or initialisation records the current preset: the recorded preset is
    // then taken as it stands instead of being matched against the library.
    std::atomic<bool> saving { false };

    juce::TimeSliceThread* thread = nullptr;
    juce::ListenerList<PresetManagerListener> listeners;
    mutable juce::ReadWriteLock categoriesLock;
    std::map<juce::Identifier, Category, IdentifierOrder> categories;
    Preset currentPreset;
    juce::File presetFolder;

    // Runs fn on the message thread later, unless this manager is gone by then.
    void postToMessageThread (std::function<void (PresetManager&)> fn);

private:
    juce::String getScanWildcard();
    void restoreCurrentPreset (const juce::ValueTree& savedNode, const Preset& savedPreset);
    // Matches the preset the state's "Curr_Preset" child names against the library (on the message
    // thread) and tells the listeners; with `rescan`, then brings the library up to date as well.
    void followCurrentPreset (const juce::ValueTree& node, bool rescan);

    // The wildcard is asked for once, while the subclass is alive, so the watcher thread never
    // calls into a subclass that is being destroyed.
    juce::CriticalSection wildcardLock;
    juce::String scanWildcard;

    // What the watcher thread calls. A member client is complete before it is registered and is
    // never re-typed by a subclass being built or destroyed, and it calls no virtual function of
    // the manager, so the watcher thread never reads a vtable pointer that is being rewritten.
    struct WatcherClient : juce::TimeSliceClient
    {
        explicit WatcherClient (PresetManager& m) : manager (m) {}
        int useTimeSlice() override { return manager.PresetManager::useTimeSlice(); }
        PresetManager& manager;
    };
    WatcherClient watcherClient { *this };

    juce::WeakReference<PresetManager> selfReference;
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
