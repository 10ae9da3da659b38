/*
 * Keeps a cached list of library presets whose names are marked under the preferences'
 * "Favourites" node, and tells listeners when a mark comes or goes. setFavorite only edits the
 * preferences tree; the tree's child-added and child-removed callbacks then update the cache and
 * notify, so marks made by any writer of that tree reach the cache the same way. allPresets holds
 * the preset manager's "All" category and is refreshed on presetListChanged. A reload of the
 * preferences rebuilds the cache through initFavorites on the message thread. The preferences'
 * lock guards the tree; the manager's own lock guards the favourites list.
 */
#include "presets/FavoritesManager.h"

const juce::Identifier FavoritesManager::FavoriteId ("Favourites");

FavoritesManager::FavoritesManager (Preferences& prefs, PresetManager& manager)
    : preferences (prefs), presetManager (manager)
{
    // Queued calls from valueTreeRedirected hold this weak reference, which lets them find out
    // whether the manager has since been destroyed.
    selfReference = this;
    presetManager.addListener (this);
    {
        // The watcher thread calls the tree's listeners while it holds this lock.
        const juce::ScopedWriteLock sl (preferences.getLock());
        preferences.getTree().addListener (this);
    }
    // Makes sure the marks node exists before any lookup.
    preferences.getOrCreateChildWithName (FavoriteId);
    // The library may already be complete; waiting for its next change could take forever.
    presetListChanged();
}

FavoritesManager::~FavoritesManager()
{
    presetManager.removeListener (this);
    // Taken as a write lock, so the removal waits until no watcher-thread callback into this
    // object is still running.
    const juce::ScopedWriteLock sl (preferences.getLock());
    preferences.getTree().removeListener (this);
}

void FavoritesManager::addListener (FavoritesListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void FavoritesManager::removeListener (FavoritesListener* listener)
{
    listeners.remove (listener);
}

bool FavoritesManager::isFavorite (const PresetManager::Preset& preset)
{
    // A write lock even though this only reads, because getOrCreateChildWithName may add the node.
    const juce::ScopedWriteLock sl (preferences.getLock());
    return preferences.getOrCreateChildWithName (FavoriteId).getChildWithName (preset.getPresetName()).isValid();
}

void FavoritesManager::setFavorite (const PresetManager::Preset& preset, bool favorite)
{
    const juce::ScopedWriteLock sl (preferences.getLock());
    auto marks = preferences.getOrCreateChildWithName (FavoriteId);
    const auto name = preset.getPresetName();

    if (favorite)
    {
        // Appending only when absent keeps each name marked once; the append itself fires
        // valueTreeChildAdded, which updates the cache.
        if (! marks.getChildWithName (name).isValid())
            marks.appendChild (juce::ValueTree (name), nullptr);
        return;
    }

    // A file written elsewhere may hold a mark twice; unmarking removes them all.
    for (auto existing = marks.getChildWithName (name); existing.isValid(); existing = marks.getChildWithName (name))
        marks.removeChild (existing, nullptr);
}

void FavoritesManager::initFavorites()
{
    const auto marks = preferences.getOrCreateChildWithName (FavoriteId);
    allPresets = presetManager.getPresetsInCategory (PresetManager::AllCat);

    // Every cached favourite is first reported as unmarked, then the cache is cleared, and the
    // loop below reports each mark it still finds as marked again.
    if (! favorites.isEmpty())
    {
        const juce::ScopedWriteLock sl (lock);
        for (const auto& preset : favorites)
            listeners.call ([&] (FavoritesListener& l) { l.favoriteChanged (preset.getPresetName(), false); });
        favorites.clear();
    }

    for (const auto& preset : allPresets)
    {
        bool marked = false;
        {
            // Only the preferences lock is held for the lookup; the favourites lock is taken
            // afterwards, so the two locks are never held together here.
            const juce::ScopedReadLock sl (preferences.getLock());
            marked = marks.getChildWithName (preset.getPresetName()).isValid();
        }
        if (! marked)
            continue;

        {
            const juce::ScopedWriteLock sl (lock);
            favorites.add (preset);
        }
        listeners.call ([&] (FavoritesListener& l) { l.favoriteChanged (preset.getPresetName(), true); });
    }
}

juce::Array<PresetManager::Preset> FavoritesManager::getFavoritePresets() const
{
    const juce::ScopedReadLock sl (lock);
    // Returns a copy made under the read lock, so callers iterate it without holding the lock.
    return favorites;
}

void FavoritesManager::presetListChanged()
{
    allPresets = presetManager.getPresetsInCategory (PresetManager::AllCat);
}

// Only children of "Favourites" are marks; other children of the preferences (the "Favourites"
// node itself, for one) are not preset names.
void FavoritesManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (! parent.hasType (FavoriteId))
        return;

    const auto name = child.getType();
    {
        const juce::ScopedWriteLock sl (lock);
        // Every library preset with that name is added, unless an equal entry is already cached.
        for (const auto& preset : allPresets)
            if (preset.getPresetName() == name)
                favorites.addIfNotAlreadyThere (preset);
    }
    listeners.call ([&] (FavoritesListener& l) { l.favoriteChanged (name, true); });
}

void FavoritesManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (! parent.hasType (FavoriteId))
        return;

    const auto name = child.getType();
    {
        const juce::ScopedWriteLock sl (lock);
        // Walks backwards so that removing entry i does not shift the entries still to be visited.
        for (int i = favorites.size(); --i >= 0;)
            if (favorites.getReference (i).getPresetName() == name)
                favorites.remove (i);
    }
    listeners.call ([&] (FavoritesListener& l) { l.favoriteChanged (name, false); });
}

void FavoritesManager::valueTreeRedirected (juce::ValueTree&)
{
    // Called on the watcher thread when the settings file was reloaded.
    juce::MessageManager::callAsync ([weak = selfReference]
    {
        // If the manager was destroyed before the message thread runs this, get returns null and
        // nothing happens.
        if (auto* self = weak.get())
            self->initFavorites();
    });
}
