#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/PointerPresence.h"
#include "presets/FavoritesManager.h"
#include "presets/PresetManager.h"
#include "presetui/FavoriteButton.h"

#include <memory>

//==============================================================================
/** One row: a checkmark when selected, the name, the path and effect icons of the preset's
    type, and the favourite heart. The row takes no clicks itself, so a click reaches the
    list box (which selects and loads), while the heart takes its own; it is hovered while the
    pointer is over the list box's row that holds it. */
class PresetListComp : public juce::Component
{
public:

    // Columns from the row's left edge; the browser's headings line up with them.
    static constexpr int checkmarkColumnWidth = 22;
    static constexpr int nameColumnWidth = 146;
    static constexpr int pathColumnWidth = 137;
    static constexpr int effectColumnWidth = 137;
    static constexpr int favouriteColumnWidth = 56;
    static constexpr int favouriteButtonSize = 16;

    PresetListComp (PresetManager& presetManager, const PresetManager::Preset& preset, FavoritesManager& favourites);
    ~PresetListComp() override;

    void setPreset (const PresetManager::Preset& preset);
    void setSelected (bool shouldBeSelected);
    void setHovered (bool shouldBeHovered);
    /** Whether the browser's path and effect filters are on: their icons show the active copy. */
    void setFilters (bool pathFilterOn, bool effectFilterOn);

    const PresetManager::Preset& getPreset() const noexcept { return preset; }
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    FavoriteButton& getFavouriteButton() noexcept { return favouritesButton; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void parentHierarchyChanged() override;

private:
    void updateNameStyle();

    bool selected = false, hovered = false;
    bool hasPath = false, hasEffects = false;
    bool pathFilterOn = false, effectFilterOn = false;
    PresetManager::Preset preset;
    PresetManager& presetManager;
    FavoriteButton favouritesButton;
    std::unique_ptr<juce::Drawable> checkmark;
    std::unique_ptr<juce::Drawable> pathIcon, pathIconHover, pathIconActive;
    std::unique_ptr<juce::Drawable> effectIcon, effectIconHover, effectIconActive;
    juce::Rectangle<int> checkmarkColumn, nameColumn, pathColumn, effectColumn;
    juce::Label nameLabel;

    zod::gui::PointerPresence pointerPresence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListComp)
};
