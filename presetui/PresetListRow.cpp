/*
 * Draws one preset row and keeps its look in step with selection, hover and the browser's filters.
 * The constructor loads the checkmark and type icons and makes their hover and active copies.
 * setPreset reads which type icons show, the setters change state and repaint, and paint picks an
 * icon copy from that state.
 */
#include "presetui/PresetListRow.h"

#include "presetui/PresetFonts.h"
#include "framework/zod_gui/Colours.h"
#include "presetui/PresetImages.h"
#include "presetui/PresetTypeFlags.h"
#include "widgets/Fonts.h"

PresetListComp::PresetListComp (PresetManager& manager, const PresetManager::Preset& p, FavoritesManager& favourites)
    : preset (p),
      presetManager (manager),
      favouritesButton (p, favourites)
{
    favouritesButton.setName ("Favourite Preset");
    favouritesButton.setTooltip ("Adds the current preset to the favourites folder.");

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (favouritesButton);
    setRepaintsOnMouseActivity (true);
    // The label must not take the mouse, or hovering or clicking a name would not reach the row
    // and the list box.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setMinimumHorizontalScale (1.0f);
    // Clicks on the row go to the list box, which selects and loads; the heart takes its own.
    setInterceptsMouseClicks (false, true);

    setPreset (p);

    checkmark = loadPresetImage ("checkmark_svg");
    pathIcon = loadPresetImage ("pathpreseticon_svg");
    effectIcon = loadPresetImage ("fxpresetsicon_svg");
    // The legacy colour is swapped in the originals first, so the hover and active copies below
    // start from mainControl and replace it.
    for (auto* icon : { pathIcon.get(), effectIcon.get() })
        icon->replaceColour (colors::mainControlLegacy, colors::mainControl);
    pathIconHover = recolouredCopy (*pathIcon, colors::mainControl, colors::sidebarAccent);
    pathIconActive = recolouredCopy (*pathIcon, colors::mainControl, colors::sidebarBlue);
    effectIconHover = recolouredCopy (*effectIcon, colors::mainControl, colors::sidebarAccent);
    effectIconActive = recolouredCopy (*effectIcon, colors::mainControl, colors::sidebarBlue);
    // This runs after the copies are made, so only the checkmark and the plain icons turn their
    // orange parts blue.
    for (auto* icon : { checkmark.get(), pathIcon.get(), effectIcon.get() })
        icon->replaceColour (colors::sidebarOrange, colors::sidebarBlue);

    updateNameStyle();
    pointerPresence.onChange = [this] (bool inside) { setHovered (inside); };
}

PresetListComp::~PresetListComp()
{
    // Cleared so that a change reported during or after destruction cannot call setHovered on this
    // row.
    pointerPresence.onChange = nullptr;
}

void PresetListComp::setPreset (const PresetManager::Preset& newPreset)
{
    preset = newPreset;
    favouritesButton.setPreset (preset);
    const auto type = getFlagsFromPreset (preset);
    // A ".kva" preset gives 6 and sets both bits, so both icons show; ".kvp" gives 2, so only the
    // path icon shows.
    hasPath = (type & KinoraPresetManager::pathAndCursor) != 0;
    hasEffects = (type & KinoraPresetManager::effectMapping) != 0;
    nameLabel.setText (preset.getPresetName().toString(), juce::sendNotification);
    repaint();
}

void PresetListComp::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    updateNameStyle();
    repaint();
}

void PresetListComp::setHovered (bool shouldBeHovered)
{
    hovered = shouldBeHovered;
    updateNameStyle();
    repaint();
}

void PresetListComp::setFilters (bool pathFilter, bool effectFilter)
{
    // Unchanged filters return early, so refreshing every row does not repaint each of them.
    if (pathFilterOn == pathFilter && effectFilterOn == effectFilter)
        return;
    pathFilterOn = pathFilter;
    effectFilterOn = effectFilter;
    repaint();
}

void PresetListComp::updateNameStyle()
{
    // Bold for selected or hovered; for the colour, selected wins over hovered.
    nameLabel.setFont (selected || hovered ? getLabelsBoldFont() : getLabelsFont());
    nameLabel.setColour (juce::Label::textColourId,
                         selected ? colors::sidebarBlue : (hovered ? colors::sidebarAccent : colors::mainControl));
}

void PresetListComp::resized()
{
    auto row = getLocalBounds();
    checkmarkColumn = row.removeFromLeft (checkmarkColumnWidth);
    nameColumn = row.removeFromLeft (nameColumnWidth);
    pathColumn = row.removeFromLeft (pathColumnWidth);
    effectColumn = row.removeFromLeft (effectColumnWidth);
    const auto favouriteColumn = row.removeFromLeft (favouriteColumnWidth);

    nameLabel.setBounds (nameColumn);
    constexpr int size = favouriteButtonSize;
    // The columns end at 22+146+137+137 = 442, so the 16-pixel heart sits at x = 442 + (56-16)/2 =
    // 462. In a 32-pixel row y = (32-16)/2+1 = 9, one pixel below centre.
    favouritesButton.setBounds (favouriteColumn.getX() + (favouriteColumn.getWidth() - size) / 2,
                                (getHeight() - size) / 2 + 1, size, size);
}

void PresetListComp::paint (juce::Graphics& g)
{
    const auto draw = [&g] (const juce::Drawable& icon, juce::Rectangle<int> column)
    {
        icon.drawWithin (g, column.toFloat(), presetIconPlacement, 1.0f);
    };

    if (selected)
        draw (*checkmark, checkmarkColumn);
    if (hasPath)
        draw (pathFilterOn ? *pathIconActive : (hovered ? *pathIconHover : *pathIcon), pathColumn);
    if (hasEffects)
        draw (effectFilterOn ? *effectIconActive : (hovered ? *effectIconHover : *effectIcon), effectColumn);
}

void PresetListComp::mouseEnter (const juce::MouseEvent&)
{
    setHovered (true);
}

void PresetListComp::mouseExit (const juce::MouseEvent&)
{
    setHovered (false);
}

// The row takes no mouse events of its own: the list box's row around it does.
void PresetListComp::parentHierarchyChanged()
{
    // Watching the new parent and syncing at once keeps the hover state right when the row lands
    // under the pointer.
    pointerPresence.watch (getParentComponent());
    if (pointerPresence.isInside() != hovered)
        setHovered (! hovered);
}
