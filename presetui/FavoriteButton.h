#pragma once

#include <JuceHeader.h>

#include "presets/FavoritesManager.h"
#include "presets/PresetManager.h"
#include "presetui/PresetImages.h"

/** The heart that marks every preset of its name as a favourite. Clicking toggles the mark; a
    mark changed anywhere else (another row, another instance) switches the button. */
class FavoriteButton : public juce::DrawableButton,
                       public FavoritesManager::FavoritesListener
{
public:
    FavoriteButton (const PresetManager::Preset& preset, FavoritesManager& favourites);
    ~FavoriteButton() override;

    /** Shows the mark of another preset. */
    void setPreset (const PresetManager::Preset& preset);
    const PresetManager::Preset& getPreset() const noexcept { return preset; }

    void favoriteChanged (const juce::Identifier& presetName, bool isFavorite) override;

    static ToggleImages makeImages();

protected:
    using juce::DrawableButton::clicked;
    void clicked() override;

private:
    PresetManager::Preset preset;
    FavoritesManager& favourites;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavoriteButton)
};
