#pragma once

#include <JuceHeader.h>
#include "presets/Preferences.h"
#include "presets/PresetManager.h"

// Favourite presets, stored by name in the preferences' "Favourites" child: every preset of that
// name, in any category, counts as a favourite, and every instance on the machine shares the marks.
class FavoritesManager : public juce::ValueTree::Listener,
                         public PresetManager::PresetManagerListener
{
public:
    static const juce::Identifier FavoriteId; // "Favourites"

    // Called on the message thread.
    class FavoritesListener
    {
    public:
        virtual void favoriteChanged (const juce::Identifier& presetName, bool isFavorite) = 0;

    protected:
        ~FavoritesListener() = default;
    };

    FavoritesManager (Preferences&, PresetManager&);
    ~FavoritesManager() override;

    // Null or an already registered listener is ignored; removing is safe during a call.
    void addListener (FavoritesListener*);
    void removeListener (FavoritesListener*);

    bool isFavorite (const PresetManager::Preset&);
    void setFavorite (const PresetManager::Preset&, bool favorite);

    // Rebuilds the favourites from the preferences after the settings file was reloaded.
    void initFavorites();

    // The library's presets whose names are marked, as last rebuilt.
    juce::Array<PresetManager::Preset> getFavoritePresets() const;

    void presetListChanged() override;
    void presetChanged (const PresetManager::Preset&) override {}

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected (juce::ValueTree&) override;

private:
    mutable juce::ReadWriteLock lock;
    juce::Array<PresetManager::Preset> allPresets;
    juce::Array<PresetManager::Preset> favorites;
    juce::ListenerList<FavoritesListener> listeners;
    Preferences& preferences;
    PresetManager& presetManager;

    juce::WeakReference<FavoritesManager> selfReference;
    JUCE_DECLARE_WEAK_REFERENCEABLE (FavoritesManager)
    JUCE_DECLARE_NON_COPYABLE (FavoritesManager)
};
