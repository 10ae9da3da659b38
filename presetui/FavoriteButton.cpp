/*
 * A heart toggle that shows and sets whether one preset is a favourite in a shared
 * FavoritesManager. The constructor loads the four images, takes the current mark from the manager
 * and registers as its listener; the destructor unregisters. A click toggles the state first and
 * then writes it to the manager. Changes reported by the manager, and `setPreset`, set the state
 * with `dontSendNotification`, so they update the heart without writing back.
 */
#include "presetui/FavoriteButton.h"

#include "framework/zod_gui/Colours.h"

namespace
{
// Alpha of the recoloured fill in the image for hovering over a heart that is on.
constexpr float favouriteOnHoverAlpha = 0.4f;
} // namespace

FavoriteButton::FavoriteButton (const PresetManager::Preset& p, FavoritesManager& f)
    : juce::DrawableButton ("favouritesBut", juce::DrawableButton::ImageRaw),
      preset (p),
      favourites (f)
{
    applyToggleImages (*this, makeImages());
    setClickingTogglesState (true);
    // Without notification, so the first sync only shows the stored mark and does not write it
    // back.
    setToggleState (favourites.isFavorite (preset), juce::dontSendNotification);
    favourites.addListener (this);
}

FavoriteButton::~FavoriteButton()
{
    favourites.removeListener (this);
}

ToggleImages FavoriteButton::makeImages()
{
    ToggleImages images;
    images.normal = loadPresetImage ("favourite_off_svg");
    // Each image is recoloured in place after loading, so every state matches the current palette.
    images.normal->replaceColour (colors::mainControlLegacy, colors::mainControl);
    images.over = loadPresetImage ("favourite_off_hover_svg");
    images.over->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    images.normalOn = loadPresetImage ("favourite_on_svg");
    images.normalOn->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    images.overOn = loadPresetImage ("favourite_on_hover_svg");
    images.overOn->replaceColour (colors::sidebarOrange.withAlpha (favouriteOnHoverAlpha),
                                  colors::sidebarBlue.withAlpha (favouriteOnHoverAlpha));
    return images;
}

void FavoriteButton::setPreset (const PresetManager::Preset& newPreset)
{
    preset = newPreset;
    setToggleState (favourites.isFavorite (preset), juce::dontSendNotification);
}

void FavoriteButton::favoriteChanged (const juce::Identifier& presetName, bool isFavorite)
{
    // Compared by name alone, so every button whose preset shares that name follows the change.
    if (presetName == preset.getPresetName())
        setToggleState (isFavorite, juce::dontSendNotification);
}

void FavoriteButton::clicked()
{
    // The click has already toggled the state.
    favourites.setFavorite (preset, getToggleState());
}
