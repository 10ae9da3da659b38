#pragma once

#include <JuceHeader.h>
#include "presets/PresetManager.h"

#include <atomic>

// The program's preset library. A preset is a filtered copy of the plug-in state with the movement
// paths attached; its type (path and cursor, effect mapping or both) decides what a save keeps and
// which extension it gets, and the load flags decide which parts of a preset a load merges into the
// current state.
class KinoraPresetManager : public PresetManager
{
public:
    // Bits: 2 path and cursor, 4 effect mapping; 0 filters nothing, like 6.
    using PresetTypeFlags = int;
    static constexpr PresetTypeFlags pathAndCursor = 2;
    static constexpr PresetTypeFlags effectMapping = 4;
    static constexpr PresetTypeFlags allTypes = pathAndCursor | effectMapping;

    // What the library needs of the processor it serves: the movement paths that travel with a
    // preset, a re-read of every value after a load, and the initial preset.
    class StateOwner
    {
    public:
        virtual ~StateOwner() = default;
        virtual void addKinoraPathsToTree (juce::ValueTree& tree) const = 0;
        virtual void setNewKinoraPathsFromValueTree (juce::ValueTree& tree) const = 0;
        virtual void forceUpdate() = 0;
        virtual PresetManager::Preset getInitPreset() const = 0;
        // A whole new state is about to replace the parameters' values; forceUpdate() follows, then
        // stateChangeComplete() once the whole state is in.
        // Every stateChangeStarting() is followed by one stateChangeComplete(); changes may overlap.
        virtual void stateChangeStarting() {}
        virtual void stateChangeComplete() {}
    };

    // A state change of an owner from construction to destruction: an exception or an early return
    // ends it too. Null holds nothing.
    class ScopedStateChange
    {
    public:
        explicit ScopedStateChange (StateOwner* ownerToHold) : owner (ownerToHold)
        {
            if (owner != nullptr)
                owner->stateChangeStarting();
        }

        ~ScopedStateChange()
        {
            if (owner != nullptr)
                owner->stateChangeComplete();
        }

    private:
        StateOwner* owner;

        JUCE_DECLARE_NON_COPYABLE (ScopedStateChange)
    };

    KinoraPresetManager (juce::AudioProcessor& processor,
                         juce::AudioProcessorValueTreeState& state,
                         Preferences& preferences,
                         const juce::File& presetFolder,
                         juce::TimeSliceThread* watcherThread);
    ~KinoraPresetManager() override;

    using PresetManager::savePreset;

    // What the next save keeps (the save window sets it).
    std::atomic<PresetTypeFlags> saveFlags { allTypes };
    // What the next load or clear applies (the browser's filters and the clear window set it).
    std::atomic<PresetTypeFlags> loadFlags { allTypes };

    juce::String getPresetExtension (bool wildcard) override;
    void getState (juce::MemoryBlock& destination) override;
    void replaceState (juce::ValueTree& tree) override;
    void startLoadingPreset() override;
    // Every parameter set re-reads the new values, its smoothers jumping to them.
    void loadingPresetComplete() override;
    void loadingPresetAbandoned() noexcept override;

    // "Clear": applies the initial preset with the load flags. Clearing everything makes the initial
    // preset current; clearing one part keeps the current preset's name. False when the initial
    // preset cannot be read, which changes nothing.
    bool initState();

    // Removes "timelineplay" always, and the parts the flags leave out.
    static void removeTargetParamsFromValueTree (juce::ValueTree& tree, const PresetTypeFlags& flags);
    // Presets made before the General parameters carried their group prefix name them without it.
    static void replaceOldPresets (juce::ValueTree& tree);
    // Loading a timeline starts it.
    static void addPlayValue (juce::ValueTree& tree);
    // Moves source's children into destination, each replacing destination's children of its type and
    // "id"; "Curr_Preset" is always replaced (or dropped when source has none). The undo manager is unused.
    void partiallyReplaceTree (juce::ValueTree& source, juce::ValueTree& destination, juce::UndoManager*);

private:
    StateOwner* kinoraProcessor = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KinoraPresetManager)
};
