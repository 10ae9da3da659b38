/*
 * The preset browser: a category list on the left, filter toggles below it and a preset list on
 * the right, with column headings. `PresetModel` holds the selected category's presets and the
 * subset that passes the favourites, path and effect filters. `CategoryModel` holds the sorted
 * category names, and when a category is chosen it sets that category on the preset model and
 * selects the current preset's row. `PresetWindow` owns both models and follows the preset
 * manager. A change of preset or library refreshes the names first, then the preset rows, then the
 * selection, because a row can be selected only after the list knows it. While shown, the window
 * listens to every click on the desktop and hides itself on any click outside itself and the bar.
 */
#include "presetui/PresetBrowser.h"

#include "presetui/PresetFonts.h"
#include "framework/zod_gui/Colours.h"
#include "presetui/PresetListRow.h"
#include "presetui/PresetTypeFlags.h"
#include "widgets/Fonts.h"

namespace
{
// The frame of a filter toggle that is off.
const juce::Colour filterFrame = juce::Colour (0xffa2a3a7).withAlpha (0.3f);
// Alpha applied to the blue of an active filter while the pointer is over it.
constexpr float activeFilterHoverAlpha = 0.65f;

// The close cross at about the size it is drawn in.
constexpr int closeImageIndent = 1;

// An empty name is the empty category, which holds no presets.
juce::Identifier categoryIdentifier (const juce::String& name)
{
    // A default-constructed `Identifier` stands for "no category" wherever a row index is out of
    // range.
    return name.isEmpty() ? juce::Identifier() : juce::Identifier (name);
}
} // namespace

//==============================================================================
PresetWindow::PresetModel::PresetModel (PresetManager& manager, FavoritesManager& f, const juce::Identifier& c)
    : category (c),
      favourites (f),
      presetManager (manager)
{
    // Fills the full category list once; the filtered list stays empty until
    // `updateDisplayedPresets` runs.
    presets = presetManager.getPresetsInCategory (category);
    presetManager.addListener (this);
}

PresetWindow::PresetModel::~PresetModel()
{
    presetManager.removeListener (this);
}

int PresetWindow::PresetModel::getNumRows()
{
    return displayedPresets.size();
}

juce::Component* PresetWindow::PresetModel::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    // A row past the end, left over after the list shrank, gets no component, and any existing one
    // for it is deleted.
    if (! juce::isPositiveAndBelow (row, displayedPresets.size()))
    {
        delete existing;
        return nullptr;
    }

    const auto& preset = displayedPresets.getReference (row);
    // An existing row component is reused with the new preset; anything of another type is
    // replaced.
    auto* component = dynamic_cast<PresetListComp*> (existing);
    if (component != nullptr)
    {
        component->setPreset (preset);
    }
    else
    {
        delete existing;
        component = new PresetListComp (presetManager, preset, favourites);
    }

    component->setSelected (isRowSelected);
    // The row's own timer brings hover back within one tick.
    component->setHovered (false);
    // Each row is told the path and effect filters, so it can show only the parts that a click
    // will load.
    component->setFilters (pathFilter, effectFilter);
    component->setMouseClickGrabsKeyboardFocus (false);
    return component;
}

void PresetWindow::PresetModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (loadingFromList)
        return;

    // Guards against a second row click while a load is still in progress; the setter restores the
    // flag when this scope ends.
    const juce::ScopedValueSetter<bool> busy (loadingFromList, true);
    if (juce::isPositiveAndBelow (row, displayedPresets.size()))
    {
        // The load changes the current preset, which refills the displayed list.
        const auto preset = displayedPresets[row];
        presetManager.loadPreset (preset);
    }
}

void PresetWindow::PresetModel::setCategory (const juce::Identifier& newCategory)
{
    category = newCategory;
    presets = presetManager.getPresetsInCategory (category);
    updateDisplayedPresets();
}

void PresetWindow::PresetModel::updateDisplayedPresets()
{
    // Filters a copy of the category's presets. The loop runs backwards so that removing an item
    // does not shift the items not yet checked.
    displayedPresets = presets;
    for (int i = displayedPresets.size(); --i >= 0;)
    {
        const auto& preset = displayedPresets.getReference (i);
        const auto type = getFlagsFromPreset (preset);
        // A preset is dropped if any active filter rejects it. Filters that are on must all be
        // met, so favourites plus path keeps only favourite presets that have path data.
        if ((favouritesFilter && ! favourites.isFavorite (preset))
            || (pathFilter && (type & KinoraPresetManager::pathAndCursor) == 0)
            || (effectFilter && (type & KinoraPresetManager::effectMapping) == 0))
            displayedPresets.remove (i);
    }
}

void PresetWindow::PresetModel::presetListChanged()
{
    // Refreshes only the full list; the displayed subset is rebuilt by `updateDisplayedPresets`,
    // which `setCategory` and `setFilters` call.
    presets = presetManager.getPresetsInCategory (category);
}

//==============================================================================
int PresetWindow::CategoryModel::CustomComparator::priority (const juce::String& name)
{
    // All comes first, then Favourites, then User; every other name ranks 3.
    if (name == PresetManager::AllCat.toString())
        return 0;
    if (name == FavoritesManager::FavoriteId.toString())
        return 1;
    if (name == PresetManager::UserCat.toString())
        return 2;
    return 3;
}

int PresetWindow::CategoryModel::CustomComparator::compareElements (const juce::String& first, const juce::String& second) const
{
    // If either name is special, the ranks alone decide. For example, All against "Bass" gives 0 −
    // 3, so All sorts first. Two ordinary names are compared as strings.
    const int a = priority (first), b = priority (second);
    if (a < 3 || b < 3)
        return a - b;
    return first.compare (second);
}

PresetWindow::CategoryModel::CategoryModel (CustomListBox& list, PresetManager& manager)
    : presetList (list),
      presetModel (*static_cast<PresetModel*> (list.getModel())),
      presetManager (manager)
{
    jassert (dynamic_cast<PresetModel*> (list.getModel()) != nullptr);

    // The selection mark is recoloured once here and reused for every selected row.
    selectionMark = loadPresetImage ("preset_category_selected_svg");
    selectionMark->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    presetManager.addListener (this);
    names = getCategories();
}

PresetWindow::CategoryModel::~CategoryModel()
{
    presetManager.removeListener (this);
}

int PresetWindow::CategoryModel::getNumRows()
{
    return names.size();
}

void PresetWindow::CategoryModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // `hoveredRow` is kept up to date by `PresetWindow::mouseMove`.
    const bool hovered = row == hoveredRow;
    g.setColour (rowIsSelected ? colors::sidebarBlue : colors::mainControl);
    g.setFont (rowIsSelected || hovered ? getLabelsBoldFont() : getLabelsFont());

    const auto name = juce::isPositiveAndBelow (row, names.size()) ? names[row] : juce::String();
    // The name is fitted into at most `nameWidth`, leaving the space to its right for the mark.
    g.drawFittedText (name, 0, 0, juce::jmin (width, nameWidth), height, juce::Justification::centredLeft, 1);

    if (rowIsSelected)
    {
        // The mark takes the space beyond the name, at most `markWidth`. For example, a width of
        // 200, `nameWidth` 150 and `markWidth` 20 give a 20-wide mark at x 180; at a width of 140
        // the space is clamped to 0.
        const int markArea = juce::jlimit (0, markWidth, width - nameWidth);
        selectionMark->drawWithin (g, juce::Rectangle<float> ((float) (width - markArea), 0.0f, (float) markArea, (float) height),
                                   presetIconPlacement, 1.0f);
    }
}

void PresetWindow::CategoryModel::selectedRowsChanged (int lastRowSelected)
{
    selectedRow = lastRowSelected;
    const auto name = categoryIdentifier (juce::isPositiveAndBelow (lastRowSelected, names.size()) ? names[lastRowSelected]
                                                                                                    : juce::String());
    // The current preset is read before the category changes, so the preset list can then select
    // it.
    const auto current = presetManager.getCurrentPreset();

    // In this order: the model gets its new presets, the list learns its row count, and only then
    // can a row be selected.
    presetModel.setCategory (name);
    presetList.updateContent();
    updateSelectedPreset (name, current);
    presetList.repaint();
}

juce::StringArray PresetWindow::CategoryModel::getCategories() const
{
    // Sorts with `CustomComparator`, so the special categories come before the rest.
    auto sorted = presetManager.getCategories();
    CustomComparator comparator;
    sorted.strings.sort (comparator, true);
    return sorted;
}

bool PresetWindow::CategoryModel::updateSelectedPreset()
{
    // With no category selected, no preset row stays selected.
    if (! juce::isPositiveAndBelow (selectedRow, names.size()))
    {
        presetList.deselectAllRows();
        return false;
    }
    return updateSelectedPreset (categoryIdentifier (names[selectedRow]), presetManager.getCurrentPreset());
}

bool PresetWindow::CategoryModel::updateSelectedPreset (const juce::Identifier& category, const PresetManager::Preset& preset)
{
    // Except under All, a preset outside the category is not selected, even if it is listed.
    if (category != PresetManager::AllCat && preset.getPresetCategory() != category)
    {
        presetList.deselectAllRows();
        return false;
    }

    // A preset hidden by a filter has no displayed row, so the selection is cleared.
    const int row = presetModel.getDisplayedPresets().indexOf (preset);
    if (row < 0)
    {
        presetList.deselectAllRows();
        return false;
    }

    presetList.selectRow (row);
    return true;
}

void PresetWindow::CategoryModel::presetListChanged()
{
    names = getCategories();
}

//==============================================================================
PresetWindow::PresetWindow (PresetManager& manager, FavoritesManager& f)
    : library (manager),
      presetManager (dynamic_cast<KinoraPresetManager*> (&manager)),
      favourites (f),
      presetModel (manager, f, manager.getCurrentPreset().getPresetCategory()),
      categoryModel (presetList, manager)
{
    for (auto* list : { &categoryList, &presetList })
    {
        addAndMakeVisible (*list);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, colors::mainControl);
        list->getViewport()->setScrollBarThickness (scrollBarThickness);
    }
    presetList.setMouseClickGrabsKeyboardFocus (false);
    categoryList.setRowHeight (categoryRowHeight);

    // Registering reports the current preset at once.
    library.addListener (this);
    // The category names and preset rows are filled first, so the current preset's category and
    // row can then be selected.
    presetListChanged();
    presetChanged (library.getCurrentPreset());

    // With `true`, it also hears moves over the list's rows, which `mouseMove` turns into
    // `hoveredRow`.
    categoryList.addMouseListener (this, true);

    struct LabelText
    {
        juce::Label& label;
        const char* text;
        juce::Font font;
        juce::Justification justification;
    };
    const LabelText labels[] = {
        { categoryLabel, "Category", getH1Font(), juce::Justification::centredLeft },
        { filtersLabel, "Filters", getH1Font(), juce::Justification::centredLeft },
        { nameHeading, "NAME", getPresetLabelsSmall(), juce::Justification::centredLeft },
        { pathHeading, "PATH & CURSOR", getPresetLabelsSmall(), juce::Justification::centred },
        { effectHeading, "FX & MAPPING", getPresetLabelsSmall(), juce::Justification::centred },
        { favouriteHeading, "FAVOURITE", getPresetLabelsSmall(), juce::Justification::centred },
    };
    for (const auto& l : labels)
    {
        addAndMakeVisible (l.label);
        l.label.setText (l.text, juce::dontSendNotification);
        l.label.setFont (l.font);
        l.label.setJustificationType (l.justification);
        l.label.setColour (juce::Label::textColourId, colors::mainControl);
    }
    // The headings are only 10 high: no room for a border above and below the letters.
    for (auto* heading : { &nameHeading, &pathHeading, &effectHeading, &favouriteHeading })
        heading->setBorderSize ({ 0, headingTextIndent, 0, headingTextIndent });
    // The two titles start where the category names and the filter toggles do.
    categoryLabel.setBorderSize ({ 1, categoryLabelOutdent, 1, 0 });
    filtersLabel.setBorderSize ({ 1, 0, 1, 0 });

    for (auto* button : { &favouritesFilterButton, &pathFilterButton, &effectFilterButton })
        button->onClick = [this] { setFilters(); };
    // Copies the filter toggles into the model and the manager's load flags before the first
    // display.
    setFilters();

    buildFilterButton (favouritesFilterButton, "btn_filter_favourites_svg");
    buildFilterButton (pathFilterButton, "btn_filter_path_svg");
    buildFilterButton (effectFilterButton, "btn_filter_fx_svg");

    const auto cross = loadPresetImage ("cross_svg");
    closeButton.setImages (cross.get());
    closeButton.setEdgeIndent (closeImageIndent);
    // Hiding the window also removes its global click listener, through `visibilityChanged`.
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    favouritesFilterButton.setName ("Favourites");
    favouritesFilterButton.setTooltip ("Click to show favourited presets.");
    pathFilterButton.setName ("Path & Cursor Filter");
    pathFilterButton.setTooltip ("Click to show presets that have Path & Cursor infomation. Selecting presets will only "
                                 "load the Path & Cursor settings.");
    effectFilterButton.setName ("FX & Mapping Filter");
    effectFilterButton.setTooltip ("Click to show presets that have FX & Mapping infomation. Selecting presets will only "
                                   "load the FX & Mapping settings");
}

PresetWindow::~PresetWindow()
{
    categoryList.removeMouseListener (this);
    library.removeListener (this);
    // Also removed here, in case the window is destroyed while it is still shown.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

ToggleImages PresetWindow::makeFilterImages (const char* resourceName)
{
    // The off image: its frame gets the faint filter colour and its body the main control colour.
    auto normal = loadPresetImage (resourceName);
    normal->replaceColour (colors::transparentBlackLines, filterFrame);
    normal->replaceColour (colors::mainControlLegacy, colors::mainControl);

    ToggleImages images;
    // Each state is a copy of the off image with one colour swapped: a grey frame on hover, and a
    // blue frame and body when on. `normal` is moved into the result last, after all the copies
    // are made from it.
    images.over = recolouredCopy (*normal, filterFrame, colors::transparentGreyLines);
    images.normalOn = recolouredCopy (*normal, filterFrame, colors::sidebarBlue);
    images.normalOn->replaceColour (colors::mainControl, colors::sidebarBlue);
    // The on-hover image is the on image with its blue made partly transparent.
    images.overOn = recolouredCopy (*images.normalOn, colors::sidebarBlue, colors::sidebarBlue.withAlpha (activeFilterHoverAlpha));
    images.normal = std::move (normal);
    return images;
}

void PresetWindow::buildFilterButton (juce::DrawableButton& button, const char* resourceName)
{
    addAndMakeVisible (button);
    button.setClickingTogglesState (true);
    applyToggleImages (button, makeFilterImages (resourceName));
}

juce::Label& PresetWindow::getHeading (int column) noexcept
{
    switch (column)
    {
        case 0: return nameHeading;
        case 1: return pathHeading;
        case 2: return effectHeading;
        // Columns 0 to 2 map in order; any other index, negative ones included, gives the
        // favourites heading.
        default: return favouriteHeading;
    }
}

//==============================================================================
void PresetWindow::setFilters()
{
    presetModel.favouritesFilter = favouritesFilterButton.getToggleState();
    presetModel.pathFilter = pathFilterButton.getToggleState();
    presetModel.effectFilter = effectFilterButton.getToggleState();

    // Neither filter on loads every part.
    if (presetManager != nullptr)
        presetManager->loadFlags = (presetModel.pathFilter ? KinoraPresetManager::pathAndCursor : 0)
                                   + (presetModel.effectFilter ? KinoraPresetManager::effectMapping : 0);

    presetModel.updateDisplayedPresets();
    presetList.updateContent();
    // The reselection runs after `updateContent`, because the rows have just changed and the
    // current preset's row may have moved or been filtered out.
    categoryModel.updateSelectedPreset();
    presetList.repaint();
}

void PresetWindow::incrementPreset (bool previous)
{
    // A copy, so the list stays fixed while loading the preset rebuilds the displayed presets.
    const auto shown = presetModel.getDisplayedPresets();
    const int count = shown.size();
    if (count == 0)
        return;

    // With no row selected (-1), next goes to row 0 and previous goes to the last row. For
    // example, with 5 rows and row 4 selected, next gives 5 % 5 = 0 and wraps around.
    int index = presetList.getSelectedRow() + (previous ? -1 : 1);
    if (index < 0)
        index = count - 1;
    index %= count;
    library.loadPreset (shown.getReference (index));
}

void PresetWindow::presetListChanged()
{
    // The models hear of the rescan only after this (listeners are called from the last
    // registered), so they read the new library here; otherwise the category list would keep
    // the old number of rows until the current preset changes.
    categoryModel.presetListChanged();
    presetModel.presetListChanged();

    categoryList.updateContent();
    categoryList.repaint();
    presetList.updateContent();
    presetList.repaint();
}

void PresetWindow::presetChanged (const PresetManager::Preset& preset)
{
    // The names must be fresh before the category of a preset that has just been saved can be
    // found.
    categoryModel.presetListChanged();
    // A category that has just appeared can only be selected once the list knows its row.
    categoryList.updateContent();

    const auto& names = categoryModel.getNames();
    // The first name is the fallback category when no rule below picks another.
    juce::String chosen = names.isEmpty() ? juce::String() : names[0];

    const int selected = categoryList.getSelectedRow();
    const auto selectedName = juce::isPositiveAndBelow (selected, names.size()) ? names[selected] : juce::String();

    // Favourites and All stay selected while they still contain the new preset; otherwise the list
    // jumps to the preset's own category.
    if (selectedName == FavoritesManager::FavoriteId.toString() && favourites.isFavorite (preset))
    {
        chosen = selectedName;
    }
    else if (selectedName == PresetManager::AllCat.toString())
    {
        chosen = selectedName;
    }
    else
    {
        const auto category = preset.getPresetCategory().toString();
        // Matched without regard to case; the loop does not stop at the first match, so when
        // several rows match, the last one ends up selected.
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].equalsIgnoreCase (category))
            {
                categoryList.selectRow (i);
                chosen = names[i];
            }
        }
    }

    categoryList.updateContent();
    presetModel.setCategory (categoryIdentifier (chosen));
    // The list must know the new number of rows before one of them can be marked.
    presetList.updateContent();
    categoryModel.updateSelectedPreset();
    presetList.updateContent();
}

//==============================================================================
void PresetWindow::visibilityChanged()
{
    // Reapplies the filter toggles to the model and the load flags each time the window is shown
    // or hidden.
    setFilters();

    // A click anywhere else closes a shown browser: the desktop's listeners hear every click, and
    // poll the pointer while there are any, so the browser listens only while it shows.
    if (isVisible())
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void PresetWindow::mouseDown (const juce::MouseEvent& e)
{
    auto* clicked = e.eventComponent;
    // Clicks on the browser, on anything inside it and on the bar are ignored; the bar toggles the
    // browser itself, so closing here as well would let the bar reopen it.
    if (clicked == nullptr || clicked == this || isParentOf (clicked) || clicked->getName() == barName)
        return;

    setVisible (false);
}

void PresetWindow::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr)
        return;

    // The event may come from any component, so the position is taken in screen coordinates and
    // converted to the list's space; outside the list, the row is -1.
    const auto local = categoryList.getLocalPoint (nullptr, e.getScreenPosition());
    const int row = categoryList.getLocalBounds().contains (local) ? categoryList.getRowContainingPosition (local.x, local.y) : -1;

    // Repaints only when the hovered row changes.
    if (row != categoryModel.hoveredRow)
    {
        categoryModel.hoveredRow = row;
        categoryList.repaint();
    }
}

//==============================================================================
void PresetWindow::resized()
{
    auto panel = getLocalBounds().reduced (panelMargin);

    const auto closeArea = panel.reduced (closeButtonInset);
    // Anchored at the top right of the inset panel and clamped to the space inside it.
    closeButton.setBounds (closeArea.getRight() - closeButtonSize, closeArea.getY(),
                           juce::jmin (closeButtonSize, closeArea.getWidth()), juce::jmin (closeButtonSize, closeArea.getHeight()));

    leftColumn = panel.removeFromLeft (leftColumnWidth);
    rightArea = panel;

    // Left column: the category label and list above, the filters at the bottom.
    auto inner = leftColumn.reduced (leftColumnInset);
    // The filters are stacked downwards from the top of a fixed-height strip at the bottom of the
    // left column; the category list takes what is left above it.
    filterArea = inner.removeFromBottom (filterAreaHeight);
    auto filters = filterArea;
    filtersLabel.setBounds (filters.removeFromTop (filtersLabelHeight));
    filters.removeFromTop (filtersLabelGap);
    favouritesFilterButton.setBounds (filters.removeFromTop (filterButtonHeight));
    filters.removeFromTop (filterButtonGap);
    pathFilterButton.setBounds (filters.removeFromTop (filterButtonHeight));
    filters.removeFromTop (filterButtonGap);
    effectFilterButton.setBounds (filters.removeFromTop (filterButtonHeight));

    // Moved left by the outdent, which the label's left border puts back, so its text lines up
    // with the category names.
    categoryLabel.setBounds (inner.getX() - categoryLabelOutdent, inner.getY(), inner.getWidth(),
                             juce::jmin (categoryLabelHeight, inner.getHeight()));
    categoryList.setBounds (inner.withTrimmedTop (categoryListTop));

    // Right area: the column headings over the preset list, whose rows share their columns.
    const auto listArea = rightArea.withTrimmedLeft (presetListLeft)
                              .withTrimmedTop (presetListTop)
                              .withTrimmedRight (presetListRight)
                              .withTrimmedBottom (presetListBottom);
    presetList.setBounds (listArea);
    // The rows share out the list's height, with a minimum of 1. For example, a height of 300 with
    // 10 rows gives rows 30 high.
    presetList.setRowHeight (juce::jmax (1, listArea.getHeight() / visiblePresetRows));

    auto headings = juce::Rectangle<int> (listArea.getX(), rightArea.getY() + headingTop, listArea.getWidth(), headingHeight);
    // The headings skip the checkmark column and then take the same widths as the row columns, so
    // each one sits above its column.
    headings.removeFromLeft (PresetListComp::checkmarkColumnWidth);
    nameHeading.setBounds (headings.removeFromLeft (PresetListComp::nameColumnWidth));
    pathHeading.setBounds (headings.removeFromLeft (PresetListComp::pathColumnWidth));
    effectHeading.setBounds (headings.removeFromLeft (PresetListComp::effectColumnWidth));
    favouriteHeading.setBounds (headings.removeFromLeft (PresetListComp::favouriteColumnWidth).expanded (favouriteHeadingOutset, 0));
}

void PresetWindow::paint (juce::Graphics& g)
{
    g.setColour (colors::whitePresets);
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (rightArea);
        // Each half is filled with its rounded rectangle stretched past the join and clipped to
        // exclude the other half, so only the outer corners come out rounded.
        g.fillRoundedRectangle (leftColumn.withWidth (leftColumn.getWidth() + leftFillOverlap).toFloat(), panelCornerSize);
    }
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (leftColumn);
        g.fillRoundedRectangle (rightArea.withLeft (rightArea.getX() - rightFillOverlap).toFloat(), panelCornerSize);
    }

    g.setColour (colors::transparentGreyLines);
    const int ruleStart = rightArea.getX() + presetListLeft, ruleEnd = rightArea.getRight() - presetListRight;
    // The rule is drawn only when the trimmed width is positive.
    if (ruleEnd > ruleStart)
        g.fillRect (ruleStart, headerRuleY, ruleEnd - ruleStart, 1);

    g.setColour (juce::Colours::black.withAlpha (dividerAlpha));
    // The divider runs from the top margin down to the height minus twice the margin, and is drawn
    // only when that length is positive.
    const int dividerBottom = getHeight() - 2 * panelMargin;
    if (dividerBottom > panelMargin)
        g.fillRect (leftColumn.getRight(), panelMargin, 1, dividerBottom - panelMargin);
}
