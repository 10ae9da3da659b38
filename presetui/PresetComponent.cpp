/*
 * Builds the preset browser and the bar around it: row components with type icons and a favourite
 * heart, the list models for categories and presets, the save and clear panels, and the preset bar
 * that opens them. PresetManager listener calls drive the browser. A rescan or a new current
 * preset makes PresetWindow re-read the category names, reselect a category, refill the
 * PresetModel's displayed presets and mark the current row. A click on a preset row, or on the
 * bar's arrows, asks the manager to load, and the load comes back as presetChanged. The filter
 * toggles and the panels' part toggles write type flags into the manager, but only when it is a
 * KinoraPresetManager.
 */
#include "presetui/PresetComponent.h"

#include "widgets/Fonts.h"
#include "widgets/DrawableHolder.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "BinaryData.h"

namespace
{
// Kerning factors are shares of the font height, so the small column headings get twice the extra
// spacing of the preset bar's name.
constexpr float smallLabelsKerning = 0.06f;
constexpr float labelsPointHeight = 13.0f;
constexpr float smallLabelsPointHeight = 9.0f;
constexpr float presetBarPointHeight = 16.0f;
constexpr float presetBarKerning = 0.03f;

// The frame of a filter toggle that is off.
const juce::Colour filterFrame = juce::Colour (0xffa2a3a7).withAlpha (0.3f);
// Alpha of an active filter's blue while the mouse is over it, and of the on heart's blue while it
// is hovered.
constexpr float activeFilterHoverAlpha = 0.65f;
constexpr float favouriteOnHoverAlpha = 0.4f;

// The close cross at about the size it is drawn in.
constexpr int closeImageIndent = 1;

// PresetCombo gives itself this name in resized, and PresetWindow::mouseDown ignores mouse-downs
// on a component with it, so a click on the bar toggles the browser rather than counting as a
// click outside that closes it.
const juce::String presetBrowserName ("Preset Browser");

// Icons are drawn at their own size in the middle of their column, never stretched to fill it.
const juce::RectanglePlacement naturalSizeCentred { juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize };

const juce::Typeface::Ptr& interBoldTypeface()
{
    // Built once on the first call from the embedded font data and kept for the rest of the
    // program, so every font made from it shares one typeface.
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::InterBold_ttf,
                                                                          (size_t) BinaryData::InterBold_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& nexaRegularTypeface()
{
    // Same single construction as the bold typeface, for the preset bar's font.
    static const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::NexaRegular_otf,
                                                                          (size_t) BinaryData::NexaRegular_otfSize);
    return typeface;
}

// An empty name is the empty category, which holds no presets.
juce::Identifier categoryIdentifier (const juce::String& name)
{
    // Used wherever a row index may be out of range and has been mapped to empty text; the default
    // Identifier is built instead of one from empty text.
    return name.isEmpty() ? juce::Identifier() : juce::Identifier (name);
}

void applyToggleImages (juce::DrawableButton& button, const ToggleImages& images)
{
    // Only the normal, mouse-over and the two toggled-on images are given; the down and disabled
    // slots stay empty in both states.
    button.setImages (images.normal.get(), images.over.get(), nullptr, nullptr,
                      images.normalOn.get(), images.overOn.get(), nullptr, nullptr);
}
} // namespace

//==============================================================================
juce::Font getLabelsBoldFont()
{
    // Built on every call; the row and category painting ask for it each time hover or selection
    // changes.
    return juce::Font (interBoldTypeface()).withPointHeight (labelsPointHeight).withExtraKerningFactor (labelsKerning);
}

juce::Font getPresetLabelsSmall()
{
    return getLabelsMButtonsFont().withPointHeight (smallLabelsPointHeight).withExtraKerningFactor (smallLabelsKerning);
}

juce::Font getPresetBarFont()
{
    return juce::Font (nexaRegularTypeface()).withPointHeight (presetBarPointHeight).withExtraKerningFactor (presetBarKerning);
}

KinoraPresetManager::PresetTypeFlags getFlagsFromPreset (const PresetManager::Preset& preset)
{
    // The type is read from the file extension alone, by prefix: ".kvp" gives path and cursor,
    // ".kve" effect mapping, ".kva" both. Any other extension gives 0, so such a preset shows no
    // type icon and is dropped whenever the path or effect filter is on.
    const auto extension = preset.getPresetFile().getFileExtension();
    if (extension.startsWith (".kvp"))
        return KinoraPresetManager::pathAndCursor;
    if (extension.startsWith (".kve"))
        return KinoraPresetManager::effectMapping;
    if (extension.startsWith (".kva"))
        return KinoraPresetManager::allTypes;
    return 0;
}

std::unique_ptr<juce::Drawable> loadPresetImage (const char* resourceName)
{
    // If the resource is missing or cannot be parsed, a debug build stops at the assertion and a
    // release build gets an empty composite drawable, so callers can dereference and recolour the
    // result without a null check.
    int size = 0;
    if (const char* data = BinaryData::getNamedResource (resourceName, size))
        if (auto image = juce::Drawable::createFromImageData (data, (size_t) size))
            return image;

    jassertfalse;
    return std::make_unique<juce::DrawableComposite>();
}

std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable& image, juce::Colour from, juce::Colour to)
{
    // The source is left unchanged, which lets several state images derive from one loaded file.
    auto copy = image.createCopy();
    copy->replaceColour (from, to);
    return copy;
}

//==============================================================================
FavoriteButton::FavoriteButton (const PresetManager::Preset& p, FavoritesManager& f)
    : juce::DrawableButton ("favouritesBut", juce::DrawableButton::ImageRaw),
      preset (p),
      favourites (f)
{
    // The heart starts in the preset's current favourite state without calling clicked, then
    // listens to the favourites so the hearts of the same preset in other rows follow a change
    // made by any of them.
    applyToggleImages (*this, makeImages());
    setClickingTogglesState (true);
    setToggleState (favourites.isFavorite (preset), juce::dontSendNotification);
    favourites.addListener (this);
}

FavoriteButton::~FavoriteButton()
{
    // Unregisters so the favourites manager does not call into a destroyed button.
    favourites.removeListener (this);
}

ToggleImages FavoriteButton::makeImages()
{
    ToggleImages images;
    // Each of the four states comes from its own file, recoloured from the old palette to the
    // current one: the off image from the old control colour, the other three from orange to blue.
    images.normal = loadPresetImage ("favourite_off_svg");
    images.normal->replaceColour (colors::mainControlLegacy, colors::mainControl);
    images.over = loadPresetImage ("favourite_off_hover_svg");
    images.over->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    images.normalOn = loadPresetImage ("favourite_on_svg");
    images.normalOn->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    images.overOn = loadPresetImage ("favourite_on_hover_svg");
    // The on-and-hovered heart is matched at the faded alpha, so only pixels of that exact faded
    // orange turn into faded blue.
    images.overOn->replaceColour (colors::sidebarOrange.withAlpha (favouriteOnHoverAlpha),
                                  colors::sidebarBlue.withAlpha (favouriteOnHoverAlpha));
    return images;
}

void FavoriteButton::setPreset (const PresetManager::Preset& newPreset)
{
    // A reused row gets a new preset here; the state is refreshed without notification, so nothing
    // is written back to the favourites.
    preset = newPreset;
    setToggleState (favourites.isFavorite (preset), juce::dontSendNotification);
}

void FavoriteButton::favoriteChanged (const juce::Identifier& presetName, bool isFavorite)
{
    // Matching is by preset name, so every button whose preset has that name follows the change.
    if (presetName == preset.getPresetName())
        setToggleState (isFavorite, juce::dontSendNotification);
}

// Runs for user clicks only: the constructor, setPreset and favoriteChanged change the state
// without notification, which does not call it.
void FavoriteButton::clicked()
{
    // The click has already toggled the state.
    favourites.setFavorite (preset, getToggleState());
}

//==============================================================================
using PresetListComp = PresetWindow::PresetModel::PresetListComp;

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
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setMinimumHorizontalScale (1.0f);
    // Clicks on the row go to the list box, which selects and loads; the heart takes its own.
    setInterceptsMouseClicks (false, true);

    // setPreset runs before the icons are loaded; it only stores the flags and text and asks for a
    // repaint, and the icons exist by the time paint runs.
    setPreset (p);

    // The icons come from files in the old palette: the base icons are moved to the current
    // control colour first, then the hover and active variants are copied from that recoloured
    // base, swapping the control colour for the accent or the blue.
    checkmark = loadPresetImage ("checkmark_svg");
    pathIcon = loadPresetImage ("pathpreseticon_svg");
    effectIcon = loadPresetImage ("fxpresetsicon_svg");
    for (auto* icon : { pathIcon.get(), effectIcon.get() })
        icon->replaceColour (colors::mainControlLegacy, colors::mainControl);
    pathIconHover = recolouredCopy (*pathIcon, colors::mainControl, colors::sidebarAccent);
    pathIconActive = recolouredCopy (*pathIcon, colors::mainControl, colors::sidebarBlue);
    effectIconHover = recolouredCopy (*effectIcon, colors::mainControl, colors::sidebarAccent);
    effectIconActive = recolouredCopy (*effectIcon, colors::mainControl, colors::sidebarBlue);
    // Orange parts of the checkmark and the base icons become blue last, after the variants were
    // copied.
    for (auto* icon : { checkmark.get(), pathIcon.get(), effectIcon.get() })
        icon->replaceColour (colors::sidebarOrange, colors::sidebarBlue);

    updateNameStyle();
    // Runs at hoverTimerHz for as long as the row exists; the destructor stops it.
    startTimerHz (hoverTimerHz);
}

PresetListComp::~PresetListComp()
{
    stopTimer();
}

void PresetListComp::setPreset (const PresetManager::Preset& newPreset)
{
    preset = newPreset;
    favouritesButton.setPreset (preset);
    const auto type = getFlagsFromPreset (preset);
    // The flags are bits, so a ".kva" preset sets both booleans and shows both icons.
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
    // The list calls this on every row refresh; an unchanged pair returns before repainting, so
    // refreshing rows whose filters did not change costs no repaint.
    if (pathFilterOn == pathFilter && effectFilterOn == effectFilter)
        return;
    pathFilterOn = pathFilter;
    effectFilterOn = effectFilter;
    repaint();
}

void PresetListComp::updateNameStyle()
{
    // Selection wins over hover for the colour, so a selected row stays blue under the mouse,
    // while either state alone makes the name bold.
    nameLabel.setFont (selected || hovered ? getLabelsBoldFont() : getLabelsFont());
    nameLabel.setColour (juce::Label::textColourId,
                         selected ? colors::sidebarBlue : (hovered ? colors::sidebarAccent : colors::mainControl));
}

void PresetListComp::resized()
{
    // The row is cut into columns from the left with the same widths the browser uses for its
    // headings, so each icon sits under its heading; anything right of the favourite column stays
    // empty.
    auto row = getLocalBounds();
    checkmarkColumn = row.removeFromLeft (PresetWindow::checkmarkColumnWidth);
    nameColumn = row.removeFromLeft (PresetWindow::nameColumnWidth);
    pathColumn = row.removeFromLeft (PresetWindow::pathColumnWidth);
    effectColumn = row.removeFromLeft (PresetWindow::effectColumnWidth);
    const auto favouriteColumn = row.removeFromLeft (PresetWindow::favouriteColumnWidth);

    nameLabel.setBounds (nameColumn);
    constexpr int size = PresetWindow::favouriteButtonSize;
    // The heart is centred in its column and one pixel below the vertical centre; e.g. a 60 wide
    // column with a 16 pixel heart puts it 22 pixels in.
    favouritesButton.setBounds (favouriteColumn.getX() + (favouriteColumn.getWidth() - size) / 2,
                                (getHeight() - size) / 2 + 1, size, size);
}

void PresetListComp::paint (juce::Graphics& g)
{
    const auto draw = [&g] (const juce::Drawable& icon, juce::Rectangle<int> column)
    {
        icon.drawWithin (g, column.toFloat(), naturalSizeCentred, 1.0f);
    };

    if (selected)
        draw (*checkmark, checkmarkColumn);
    // An active filter shows its icon in blue on every row regardless of hover; otherwise hover
    // picks the accent version and the plain icon is the rest.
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

// The row takes no mouse events of its own, so hover follows the pointer by polling.
void PresetListComp::timerCallback()
{
    // Hover follows the pointer over the row's whole bounds, the heart included, and setHovered
    // runs only on a change, so a still pointer causes no repaint.
    const bool over = getLocalBounds().contains (getMouseXYRelative());
    if (over != hovered)
        setHovered (over);
}

//==============================================================================
PresetWindow::PresetModel::PresetModel (PresetManager& manager, FavoritesManager& f, const juce::Identifier& c)
    : category (c),
      favourites (f),
      presetManager (manager)
{
    // The model starts on its category's presets but displays none until updateDisplayedPresets
    // runs, which the browser's setFilters and presetChanged bring about.
    presets = presetManager.getPresetsInCategory (category);
    presetManager.addListener (this);
}

PresetWindow::PresetModel::~PresetModel()
{
    presetManager.removeListener (this);
}

int PresetWindow::PresetModel::getNumRows()
{
    // Rows follow the filtered list, not every preset of the category.
    return displayedPresets.size();
}

juce::Component* PresetWindow::PresetModel::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    // Rows past the end, such as the spare rows below the last preset, get no component, and a
    // component the list offers for them is deleted here.
    if (! juce::isPositiveAndBelow (row, displayedPresets.size()))
    {
        delete existing;
        return nullptr;
    }

    const auto& preset = displayedPresets.getReference (row);
    // A row component of the right type is reused and given the new preset; anything else is
    // deleted and replaced.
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
    component->setFilters (pathFilter, effectFilter);
    // Clicks on the rows leave keyboard focus where it is, like the list itself, which ignores
    // keys anyway.
    component->setMouseClickGrabsKeyboardFocus (false);
    return component;
}

void PresetWindow::PresetModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The guard drops a click that arrives while a load started from this list is still running,
    // since the load notifies listeners that can refresh the list.
    if (loadingFromList)
        return;

    const juce::ScopedValueSetter<bool> busy (loadingFromList, true);
    // The row may be stale by the time the click arrives; an out-of-range one loads nothing.
    if (juce::isPositiveAndBelow (row, displayedPresets.size()))
    {
        // The load changes the current preset, which refills the displayed list.
        const auto preset = displayedPresets[row];
        // juce::Array::operator[] returned a copy, so the refill during the load cannot change the
        // preset being loaded.
        presetManager.loadPreset (preset);
    }
}

void PresetWindow::PresetModel::setCategory (const juce::Identifier& newCategory)
{
    category = newCategory;
    // The category's presets come back in the library's order and are then filtered; the list box
    // itself is not told, so callers follow with updateContent.
    presets = presetManager.getPresetsInCategory (category);
    updateDisplayedPresets();
}

void PresetWindow::PresetModel::updateDisplayedPresets()
{
    // Starts from every preset of the category and removes those that fail any enabled filter, so
    // the filters combine as AND. Walking from the end keeps remove from shifting indexes not yet
    // checked. E.g. with the favourites and path filters on, a non-favourite ".kvp" preset and a
    // favourite ".kve" preset are both removed.
    displayedPresets = presets;
    for (int i = displayedPresets.size(); --i >= 0;)
    {
        const auto& preset = displayedPresets.getReference (i);
        const auto type = getFlagsFromPreset (preset);
        if ((favouritesFilter && ! favourites.isFavorite (preset))
            || (pathFilter && (type & KinoraPresetManager::pathAndCursor) == 0)
            || (effectFilter && (type & KinoraPresetManager::effectMapping) == 0))
            displayedPresets.remove (i);
    }
}

void PresetWindow::PresetModel::presetListChanged()
{
    // Only the category's full list is re-read; the displayed list is rebuilt by the next
    // updateDisplayedPresets, which setFilters and setCategory call.
    presets = presetManager.getPresetsInCategory (category);
}

//==============================================================================
int PresetWindow::CategoryModel::CustomComparator::priority (const juce::String& name)
{
    // Names are compared with the identifiers' text, so the special categories are recognised only
    // by their exact, case-sensitive spelling.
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
    const int a = priority (first), b = priority (second);
    // When either name is special the priorities decide, e.g. "All" against "Bass" gives 0 - 3 =
    // -3 and "All" comes first; two names of the same special priority compare equal. Only two
    // ordinary names fall through to the case-sensitive text comparison, where "Zither" sorts
    // before "bass".
    if (a < 3 || b < 3)
        return a - b;
    return first.compare (second);
}

PresetWindow::CategoryModel::CategoryModel (CustomListBox& list, PresetManager& manager)
    : presetList (list),
      presetModel (*static_cast<PresetModel*> (list.getModel())),
      presetManager (manager)
{
    // The preset model is taken from the list box, which must already hold a PresetModel; in
    // PresetWindow the preset list is declared ahead of the category model, so it is built by the
    // time this runs.
    jassert (dynamic_cast<PresetModel*> (list.getModel()) != nullptr);

    // The mark is loaded once, recoloured from orange to blue, and drawn on whichever row is
    // selected.
    selectionMark = loadPresetImage ("preset_category_selected_svg");
    selectionMark->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
    presetManager.addListener (this);
    // Names are filled at once, so getNumRows answers correctly before the first rescan.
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
    // Hover only changes the font; the colour follows selection alone.
    const bool hovered = row == hoveredRow;
    g.setColour (rowIsSelected ? colors::sidebarBlue : colors::mainControl);
    g.setFont (rowIsSelected || hovered ? getLabelsBoldFont() : getLabelsFont());

    const auto name = juce::isPositiveAndBelow (row, names.size()) ? names[row] : juce::String();
    // The name gets at most nameWidth pixels and is shrunk onto one line if longer; a row narrower
    // than that gives all its width to the name.
    g.drawFittedText (name, 0, 0, juce::jmin (width, nameWidth), height, juce::Justification::centredLeft, 1);

    if (rowIsSelected)
    {
        // The mark takes the space right of the name, clamped to 0 to markWidth, at the row's
        // right edge: a 200 wide row leaves 48, clamped to 16 and drawn from 184 to 200, while a
        // 160 wide row gives it 8.
        const int markArea = juce::jlimit (0, markWidth, width - nameWidth);
        selectionMark->drawWithin (g, juce::Rectangle<float> ((float) (width - markArea), 0.0f, (float) markArea, (float) height),
                                   naturalSizeCentred, 1.0f);
    }
}

void PresetWindow::CategoryModel::selectedRowsChanged (int lastRowSelected)
{
    // A change that leaves no row selected gives -1, which maps to the empty category and empties
    // the preset list.
    selectedRow = lastRowSelected;
    const auto name = categoryIdentifier (juce::isPositiveAndBelow (lastRowSelected, names.size()) ? names[lastRowSelected]
                                                                                                    : juce::String());
    // The current preset is read before switching, then the new list is pushed to the list box
    // before marking, since selectRow needs the new row count.
    const auto current = presetManager.getCurrentPreset();

    presetModel.setCategory (name);
    presetList.updateContent();
    updateSelectedPreset (name, current);
    presetList.repaint();
}

juce::StringArray PresetWindow::CategoryModel::getCategories() const
{
    // The manager's categories are sorted in place with the browser's comparator and returned as a
    // StringArray.
    auto sorted = presetManager.getCategories();
    CustomComparator comparator;
    sorted.strings.sort (comparator, true);
    return sorted;
}

bool PresetWindow::CategoryModel::updateSelectedPreset()
{
    // Without a selected category row nothing can be marked, so every preset row is deselected.
    if (! juce::isPositiveAndBelow (selectedRow, names.size()))
    {
        presetList.deselectAllRows();
        return false;
    }
    return updateSelectedPreset (categoryIdentifier (names[selectedRow]), presetManager.getCurrentPreset());
}

bool PresetWindow::CategoryModel::updateSelectedPreset (const juce::Identifier& category, const PresetManager::Preset& preset)
{
    // "All" accepts a preset of any category; any other category must be the preset's own.
    if (category != PresetManager::AllCat && preset.getPresetCategory() != category)
    {
        presetList.deselectAllRows();
        return false;
    }

    // A preset of the right category can still be absent because a filter dropped it, so the
    // search runs over the displayed presets and a miss deselects every row.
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
    // Only the names are re-read; the list box learns the new count from its owner's
    // updateContent.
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
    // A global listener receives mouse events from every component, which mouseDown uses to close
    // the browser on a click outside it and mouseMove uses for category hover.
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    // Both lists share the transparent background, the control-coloured scrollbar thumb and the
    // scrollbar width reserved right of the row columns.
    for (auto* list : { &categoryList, &presetList })
    {
        addAndMakeVisible (*list);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, colors::mainControl);
        list->getViewport()->setScrollBarThickness (scrollBarThickness);
    }
    presetList.setMouseClickGrabsKeyboardFocus (false);
    // Category rows have a fixed height; the preset rows' height is set in resized from the space
    // available.
    categoryList.setRowHeight (categoryRowHeight);

    // Registering reports the current preset at once.
    library.addListener (this);
    // The two handlers are also called directly, so the category names, the selected category and
    // the preset rows are filled before the browser is first shown.
    presetListChanged();
    presetChanged (library.getCurrentPreset());

    // With children included, moves over the category rows also reach this component's mouseMove.
    categoryList.addMouseListener (this, true);

    struct LabelText
    {
        juce::Label& label;
        const char* text;
        juce::Font font;
        juce::Justification justification;
    };
    // One table sets text, font and justification of the two titles and the four column headings;
    // all of them take the control colour.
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

    // Every toggle re-applies all three filters, so the handler reads each toggle's state rather
    // than which one was clicked.
    for (auto* button : { &favouritesFilterButton, &pathFilterButton, &effectFilterButton })
        button->onClick = [this] { setFilters(); };
    // Runs while all three toggles are still off: the displayed list holds every preset of the
    // category and the load flags become 0.
    setFilters();

    buildFilterButton (favouritesFilterButton, "btn_filter_favourites_svg");
    buildFilterButton (pathFilterButton, "btn_filter_path_svg");
    buildFilterButton (effectFilterButton, "btn_filter_fx_svg");

    const auto cross = loadPresetImage ("cross_svg");
    // The DrawableButton keeps its own copy of the images it is given, so the local drawable can
    // go when the constructor ends.
    closeButton.setImages (cross.get());
    closeButton.setEdgeIndent (closeImageIndent);
    // Closing only hides the browser; visibilityChanged then re-applies the filters.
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
    // Every listener registered in the constructor is removed, so none calls into a destroyed
    // browser.
    categoryList.removeMouseListener (this);
    library.removeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

ToggleImages PresetWindow::makeFilterImages (const char* resourceName)
{
    // All four images come from one file: the frame goes from the file's line colour to the faded
    // grey frame and the icon to the control colour; hover recolours the frame grey, on turns
    // frame and icon blue, and on-with-hover fades that blue.
    auto normal = loadPresetImage (resourceName);
    normal->replaceColour (colors::transparentBlackLines, filterFrame);
    normal->replaceColour (colors::mainControlLegacy, colors::mainControl);

    ToggleImages images;
    images.over = recolouredCopy (*normal, filterFrame, colors::transparentGreyLines);
    images.normalOn = recolouredCopy (*normal, filterFrame, colors::sidebarBlue);
    images.normalOn->replaceColour (colors::mainControl, colors::sidebarBlue);
    images.overOn = recolouredCopy (*images.normalOn, colors::sidebarBlue, colors::sidebarBlue.withAlpha (activeFilterHoverAlpha));
    // The normal image is moved in last because the other three were copied from it.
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
    // Any column other than 0 to 2 gives the favourite heading.
    switch (column)
    {
        case 0: return nameHeading;
        case 1: return pathHeading;
        case 2: return effectHeading;
        default: return favouriteHeading;
    }
}

//==============================================================================
void PresetWindow::setFilters()
{
    // The toggles are the only source, and the model's flags are overwritten on every call; e.g.
    // only the path toggle on gives loadFlags = pathAndCursor and hides every preset without that
    // bit.
    presetModel.favouritesFilter = favouritesFilterButton.getToggleState();
    presetModel.pathFilter = pathFilterButton.getToggleState();
    presetModel.effectFilter = effectFilterButton.getToggleState();

    // Neither filter on loads every part.
    if (presetManager != nullptr)
        presetManager->loadFlags = (presetModel.pathFilter ? KinoraPresetManager::pathAndCursor : 0)
                                   + (presetModel.effectFilter ? KinoraPresetManager::effectMapping : 0);

    // The order matters: the displayed list is rebuilt, the list box learns its size, and only
    // then can the current preset's row be marked.
    presetModel.updateDisplayedPresets();
    presetList.updateContent();
    categoryModel.updateSelectedPreset();
    presetList.repaint();
}

void PresetWindow::incrementPreset (bool previous)
{
    // A copy of the displayed list, so the load below may refill the model without changing the
    // array being read.
    const auto shown = presetModel.getDisplayedPresets();
    const int count = shown.size();
    if (count == 0)
        return;

    // The step starts from the marked row: with 5 rows and row 4 marked, next gives 5 % 5 = 0, and
    // previous from row 0 gives -1, which wraps to 4. With no row marked the selection reads -1,
    // so next loads row 0 and previous gives -2, which also wraps to the last row.
    int index = presetList.getSelectedRow() + (previous ? -1 : 1);
    if (index < 0)
        index = count - 1;
    index %= count;
    // The load comes back through presetChanged, which reselects the category and marks the new
    // row.
    library.loadPreset (shown.getReference (index));
}

void PresetWindow::presetListChanged()
{
    // The models hear of the rescan only after this (listeners are called from the last
    // registered), so they read the new library here; otherwise the category list would keep
    // the old number of rows until the current preset changes.
    categoryModel.presetListChanged();
    presetModel.presetListChanged();

    // Both list boxes then rebuild their rows from the models.
    categoryList.updateContent();
    categoryList.repaint();
    presetList.updateContent();
    presetList.repaint();
}

void PresetWindow::presetChanged (const PresetManager::Preset& preset)
{
    // The category names are re-read on every preset change, not only on rescans.
    categoryModel.presetListChanged();
    // A category that has just appeared can only be selected once the list knows its row.
    categoryList.updateContent();

    const auto& names = categoryModel.getNames();
    // The first sorted name, which is "All" whenever the library lists it, is used when no rule
    // below picks another.
    juce::String chosen = names.isEmpty() ? juce::String() : names[0];

    const int selected = categoryList.getSelectedRow();
    const auto selectedName = juce::isPositiveAndBelow (selected, names.size()) ? names[selected] : juce::String();

    // A selected "Favourites" row is kept only while the new preset is a favourite, and "All" is
    // always kept; otherwise the row whose name matches the preset's category, ignoring case, is
    // selected.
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
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].equalsIgnoreCase (category))
            {
                // When this changes the selection, the list calls selectedRowsChanged, which
                // already switches the preset model; the calls below then set the same category
                // again.
                categoryList.selectRow (i);
                chosen = names[i];
            }
        }
    }

    categoryList.updateContent();
    // The preset model is switched here as well, which covers the kept "Favourites" and "All" rows
    // and a category that matched no row.
    presetModel.setCategory (categoryIdentifier (chosen));
    // The list must know the new number of rows before one of them can be marked.
    presetList.updateContent();
    // Marking reads the category model's selectedRow, which selectedRowsChanged keeps in step with
    // the list.
    categoryModel.updateSelectedPreset();
    presetList.updateContent();
}

//==============================================================================
void PresetWindow::visibilityChanged()
{
    // Each time the browser is shown or hidden the filters are re-applied, which rebuilds the
    // displayed list and re-marks the current preset.
    setFilters();
}

void PresetWindow::mouseDown (const juce::MouseEvent& e)
{
    auto* clicked = e.eventComponent;
    // Mouse-downs on the browser itself, on its children or on the preset bar are ignored; any
    // other mouse-down closes it.
    if (clicked == nullptr || clicked == this || isParentOf (clicked) || clicked->getName() == presetBrowserName)
        return;

    setVisible (false);
}

void PresetWindow::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr)
        return;

    // The global listener reports moves over any component, so the screen position is mapped into
    // the category list's space; outside its bounds the hover becomes -1.
    const auto local = categoryList.getLocalPoint (nullptr, e.getScreenPosition());
    const int row = categoryList.getLocalBounds().contains (local) ? categoryList.getRowContainingPosition (local.x, local.y) : -1;

    // Repaints only when the hovered row changes, not on every move.
    if (row != categoryModel.hoveredRow)
    {
        categoryModel.hoveredRow = row;
        categoryList.repaint();
    }
}

//==============================================================================
void PresetWindow::resized()
{
    // Everything sits inside a margin of panelMargin; the close button goes closeButtonInset
    // further in at the top right, shrunk if the panel is smaller than the button.
    auto panel = getLocalBounds().reduced (panelMargin);

    const auto closeArea = panel.reduced (closeButtonInset);
    closeButton.setBounds (closeArea.getRight() - closeButtonSize, closeArea.getY(),
                           juce::jmin (closeButtonSize, closeArea.getWidth()), juce::jmin (closeButtonSize, closeArea.getHeight()));

    // The left column takes a fixed width; the rest of the panel is the right area.
    leftColumn = panel.removeFromLeft (leftColumnWidth);
    rightArea = panel;

    // Left column: the category label and list above, the filters at the bottom.
    auto inner = leftColumn.reduced (leftColumnInset);
    // The filter block is 156 high at the bottom: the 16 label, the 16 gap and three 28 toggles
    // with 8 between them use 132, leaving 24 below the last toggle.
    filterArea = inner.removeFromBottom (filterAreaHeight);
    auto filters = filterArea;
    filtersLabel.setBounds (filters.removeFromTop (filtersLabelHeight));
    filters.removeFromTop (filtersLabelGap);
    favouritesFilterButton.setBounds (filters.removeFromTop (filterButtonHeight));
    filters.removeFromTop (filterButtonGap);
    pathFilterButton.setBounds (filters.removeFromTop (filterButtonHeight));
    filters.removeFromTop (filterButtonGap);
    effectFilterButton.setBounds (filters.removeFromTop (filterButtonHeight));

    categoryLabel.setBounds (inner.getX() - categoryLabelOutdent, inner.getY(), inner.getWidth(),
                             juce::jmin (categoryLabelHeight, inner.getHeight()));
    // The category list starts categoryListTop below the inner top and runs down to the filter
    // block.
    categoryList.setBounds (inner.withTrimmedTop (categoryListTop));

    // Right area: the column headings over the preset list, whose rows share their columns.
    const auto listArea = rightArea.withTrimmedLeft (presetListLeft)
                              .withTrimmedTop (presetListTop)
                              .withTrimmedRight (presetListRight)
                              .withTrimmedBottom (presetListBottom);
    presetList.setBounds (listArea);
    // Row height is the list height shared by visiblePresetRows, e.g. 540 / 18 = 30, and at least
    // 1 so a tiny list still gets a valid height.
    presetList.setRowHeight (juce::jmax (1, listArea.getHeight() / visiblePresetRows));

    // The headings are cut with the same column widths as the rows, starting after the checkmark
    // column, so each heading lines up over its column; the favourite heading is widened by
    // favouriteHeadingOutset on each side.
    auto headings = juce::Rectangle<int> (listArea.getX(), rightArea.getY() + headingTop, listArea.getWidth(), headingHeight);
    headings.removeFromLeft (checkmarkColumnWidth);
    nameHeading.setBounds (headings.removeFromLeft (nameColumnWidth));
    pathHeading.setBounds (headings.removeFromLeft (pathColumnWidth));
    effectHeading.setBounds (headings.removeFromLeft (effectColumnWidth));
    favouriteHeading.setBounds (headings.removeFromLeft (favouriteColumnWidth).expanded (favouriteHeadingOutset, 0));
}

void PresetWindow::paint (juce::Graphics& g)
{
    // Each half is filled with the other half clipped out and stretched a few pixels under it, so
    // the outer corners are rounded while the shared edge stays straight.
    g.setColour (colors::whitePresets);
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (rightArea);
        g.fillRoundedRectangle (leftColumn.withWidth (leftColumn.getWidth() + leftFillOverlap).toFloat(), panelCornerSize);
    }
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (leftColumn);
        g.fillRoundedRectangle (rightArea.withLeft (rightArea.getX() - rightFillOverlap).toFloat(), panelCornerSize);
    }

    g.setColour (colors::transparentGreyLines);
    // A one pixel rule under the headings spans the preset list's width; a panel too narrow for it
    // draws none.
    const int ruleStart = rightArea.getX() + presetListLeft, ruleEnd = rightArea.getRight() - presetListRight;
    if (ruleEnd > ruleStart)
        g.fillRect (ruleStart, headerRuleY, ruleEnd - ruleStart, 1);

    g.setColour (juce::Colours::black.withAlpha (dividerAlpha));
    // The divider runs down the left column's right edge from panelMargin to twice panelMargin
    // above the bottom, so a 600 high browser gives it 560 - 20 = 540 pixels.
    const int dividerBottom = getHeight() - 2 * panelMargin;
    if (dividerBottom > panelMargin)
        g.fillRect (leftColumn.getRight(), panelMargin, 1, dividerBottom - panelMargin);
}

//==============================================================================
PresetPartsPanel::PresetPartsPanel (PresetManager& manager, const juce::String& titleText, const juce::String& actionText,
                                    FlagsMember flags)
    : presetManager (dynamic_cast<KinoraPresetManager*> (&manager)),
      library (manager),
      flagsWritten (flags)
{
    // The action and Cancel buttons act on each click without keeping a state; the two part
    // toggles keep one and are tagged with the preset window toggle property.
    for (auto* button : { &actionButton, &cancelButton })
        button->setClickingTogglesState (false);
    for (auto* toggle : { &effectMappingToggle, &pathToggle })
    {
        toggle->setClickingTogglesState (true);
        toggle->getProperties().set (sPresetWindowToggleIdentifier, true);
    }
    actionButton.getProperties().set (zod::gui::sBordersIdentifier, true);
    actionButton.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    cancelButton.getProperties().set (zod::gui::sBordersIdentifier, true);

    title.setFont (getH1Font());
    title.setJustificationType (juce::Justification::topLeft);
    title.setBorderSize ({});
    title.setColour (juce::Label::textColourId, colors::mainControl);

    for (auto* child : std::initializer_list<juce::Component*> { &title, &effectMappingToggle, &pathToggle, &actionButton, &cancelButton })
        addAndMakeVisible (child);

    actionButton.setButtonText (actionText);
    cancelButton.setButtonText ("Cancel");
    effectMappingToggle.setButtonText ("Effect Mapping");
    pathToggle.setButtonText ("Path & Cursor");
    title.setText (titleText, juce::dontSendNotification);

    // Cancel only hides the panel; each toggle click writes the chosen flags at once into
    // whichever manager member flagsWritten points at.
    actionButton.onClick = [this] { actionClicked(); };
    cancelButton.onClick = [this] { setVisible (false); };
    for (auto* toggle : { &effectMappingToggle, &pathToggle })
        toggle->onClick = [this] { writeFlags(); };

    // Both toggles are still off: until the first show the flags read 0.
    writeFlags();
}

PresetPartsPanel::~PresetPartsPanel() = default;

KinoraPresetManager::PresetTypeFlags PresetPartsPanel::getChosenFlags() const
{
    // The two flag bits add up like an OR: both toggles on give effectMapping + pathAndCursor.
    return (effectMappingToggle.getToggleState() ? KinoraPresetManager::effectMapping : 0)
           + (pathToggle.getToggleState() ? KinoraPresetManager::pathAndCursor : 0);
}

void PresetPartsPanel::writeFlags()
{
    // flagsWritten is a pointer to a member of KinoraPresetManager, saveFlags for the save panel
    // and loadFlags for the clear panel, written through store; with a manager of another type
    // nothing is written.
    if (presetManager != nullptr)
        (presetManager->*flagsWritten).store (getChosenFlags());
}

void PresetPartsPanel::visibilityChanged()
{
    // Runs on show and on hide alike: the subclass resets its own fields, then both toggles are
    // turned on, each firing onClick and writing the flags only if its state changed.
    aboutToReset();
    pathToggle.setToggleState (true, juce::sendNotification);
    effectMappingToggle.setToggleState (true, juce::sendNotification);
    // Once more, for a toggle that was on already.
    writeFlags();
}

void PresetPartsPanel::paint (juce::Graphics& g)
{
    g.setColour (colors::whitePresets);
    g.fillRoundedRectangle (getLocalBounds().reduced (panelMargin).toFloat(), panelCornerSize);
}

void PresetPartsPanel::resized()
{
    // take clamps each strip to the height left, so a small panel gets empty strips rather than
    // negative ones.
    const auto take = [] (juce::Rectangle<int>& area, int size, bool fromTop)
    {
        size = juce::jmin (size, area.getHeight());
        return fromTop ? area.removeFromTop (size) : area.removeFromBottom (size);
    };

    const auto panel = getLocalBounds().reduced (panelMargin);
    auto content = panel.reduced (scaled (sideInset), scaled (verticalInset));
    // The bottom trim comes off first, then from the top the title, a gap, the subclass's rows and
    // the toggle row; the button row is taken from the bottom of what remains, and the rest goes
    // to layOutAboveButtons.
    take (content, scaled (bottomTrim), false);

    title.setBounds (take (content, scaled (titleHeight), true));
    take (content, scaled (stripGap), true);

    layOutAboveToggles (content);

    auto toggles = take (content, scaled (toggleRowHeight), true);
    // Path and cursor takes the left half, effect mapping the rest.
    pathToggle.setBounds (toggles.removeFromLeft (toggles.getWidth() / 2));
    effectMappingToggle.setBounds (toggles);

    auto buttons = take (content, scaled (buttonRowHeight), false);
    // Cancel sits at the right edge, then a gap, then the action button to its left, each clamped
    // to the width left.
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (scaled (buttonWidth), buttons.getWidth())));
    buttons.removeFromRight (juce::jmin (scaled (buttonGap), buttons.getWidth()));
    actionButton.setBounds (buttons.removeFromRight (juce::jmin (scaled (buttonWidth), buttons.getWidth())));

    layOutAboveButtons (content);
}

//==============================================================================
PresetSaveWindow::PresetSaveWindow (PresetManager& manager)
    : PresetPartsPanel (manager, "Save Preset", "Save", &KinoraPresetManager::saveFlags)
{
    // The message label shows the name and save errors in orange in the space between the toggles
    // and the buttons.
    addAndMakeVisible (messageLabel);
    messageLabel.setFont (getLabelsFont());
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageLabel.setBorderSize ({});
    messageLabel.setColour (juce::Label::textColourId, colors::sidebarOrange);

    addAndMakeVisible (nameEditor);
    nameEditor.setFont (getLabelsFont());
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setTextToShowWhenEmpty ("Preset Name", colors::mainControl.withAlpha (placeholderAlpha));
    nameEditor.setColour (juce::TextEditor::outlineColourId, colors::greyLinesButtons);
    // A message about the last name goes once the name changes.
    nameEditor.onTextChange = [this] { showMessage ({}); };
}

PresetSaveWindow::~PresetSaveWindow() = default;

void PresetSaveWindow::setReplaceQuestion (ReplaceQuestion question)
{
    askToReplace = std::move (question);
}

bool PresetSaveWindow::savePreset() const
{
    const auto name = nameEditor.getText();
    // An empty name saves nothing and gives false without calling the manager.
    return name.isNotEmpty() && library.savePreset (name);
}

juce::Array<juce::File> PresetSaveWindow::findPresetsReplacedBy (const juce::String& typedName) const
{
    juce::Array<juce::File> found;
    // The typed name is sanitised first; if nothing is left, no file can match.
    const auto name = PresetManager::sanitisePresetName (typedName);
    if (name.isEmpty())
        return found;

    const auto userFolder = library.getPresetFolder().getChildFile (PresetManager::UserCat.toString());
    for (auto* extension : { ".kva", ".kve", ".kvp" })
    {
        // Each of the three preset extensions is checked in the User folder; a candidate whose
        // parent is not the User folder itself, e.g. when the name would lead into another folder,
        // is not counted.
        const auto file = userFolder.getChildFile (name + extension);
        if (file.getParentDirectory() == userFolder && file.existsAsFile())
            found.add (file);
    }
    return found;
}

void PresetSaveWindow::actionClicked()
{
    const auto typed = nameEditor.getText();
    // A name is rejected only when sanitising leaves nothing; the message tells an empty or blank
    // entry apart from one made only of unusable characters.
    if (PresetManager::sanitisePresetName (typed).isEmpty())
    {
        showMessage (typed.trim().isEmpty() ? juce::String ("Type a name for the preset.")
                                            : "\"" + typed.trim() + "\" cannot be a preset name.");
        return;
    }

    // The flags are read now, so an answer that comes later saves with the toggles as they were at
    // the click.
    const auto flags = getChosenFlags();
    const auto replaced = findPresetsReplacedBy (typed);
    if (replaced.isEmpty())
    {
        saveAs (typed, flags);
        return;
    }

    juce::StringArray names;
    for (const auto& file : replaced)
        names.add (file.getFileName());
    const auto message = "\"User\" already holds " + names.joinIntoString (", ") + ". Replace it with the current settings?";

    // The answer may come after the panel is gone; the SafePointer then reads null and nothing is
    // saved, and Cancel also saves nothing.
    auto answer = [safe = juce::Component::SafePointer<PresetSaveWindow> (this), typed, flags] (bool replace)
    {
        if (safe != nullptr && replace)
            safe->saveAs (typed, flags);
    };
    // A question handler set through setReplaceQuestion takes over; without one an OK/Cancel alert
    // window is shown over this panel.
    if (askToReplace != nullptr)
        askToReplace (message, std::move (answer));
    else
        askWithAlertWindow (*this, message, std::move (answer));
}

void PresetSaveWindow::saveAs (const juce::String& typedName, KinoraPresetManager::PresetTypeFlags flags)
{
    // What the toggles said when Save was clicked, even if the panel was reset since.
    if (presetManager != nullptr)
        presetManager->saveFlags = flags;

    // Success hides the panel, which resets its fields and toggles through visibilityChanged.
    if (library.savePreset (typedName))
    {
        setVisible (false);
        return;
    }

    // On failure the manager's saveFlags go back to what the toggles show now, and the sanitised
    // name is reported.
    writeFlags();
    showMessage ("Could not save \"" + PresetManager::sanitisePresetName (typedName) + "\".");
}

void PresetSaveWindow::showMessage (const juce::String& text)
{
    // Empty text clears the message.
    messageLabel.setText (text, juce::dontSendNotification);
}

void PresetSaveWindow::askWithAlertWindow (juce::Component& over, const juce::String& message, std::function<void (bool)> answer)
{
    // The alert is asynchronous: the callback runs later with 1 for OK and 0 for Cancel, which
    // become true and false.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace Preset", message, "OK", "Cancel", &over,
                                        juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result)
                                        {
                                            answer (result != 0);
                                        }));
}

void PresetSaveWindow::aboutToReset()
{
    // The editor gets the current preset's name with a change notification, which also clears any
    // message through onTextChange.
    nameEditor.setText (library.getCurrentPreset().getPresetName().toString(), true);
    showMessage ({});
}

void PresetSaveWindow::layOutAboveToggles (juce::Rectangle<int>& content)
{
    // The name editor comes right under the title, followed by a gap before the toggles; both are
    // clamped to the height left.
    nameEditor.setBounds (content.removeFromTop (juce::jmin (scaled (nameEditorHeight), content.getHeight())));
    content.removeFromTop (juce::jmin (scaled (stripGap), content.getHeight()));
}

void PresetSaveWindow::layOutAboveButtons (juce::Rectangle<int> area)
{
    // The message label fills whatever lies between the toggles and the buttons.
    messageLabel.setBounds (area);
}

//==============================================================================
PresetInitWindow::PresetInitWindow (PresetManager& manager)
    : PresetPartsPanel (manager, "Clear Preset", "Clear", &KinoraPresetManager::loadFlags)
{
}

void PresetInitWindow::actionClicked()
{
    // The reset goes through the manager only when it is a KinoraPresetManager; this panel's
    // toggles write loadFlags, the same member the browser's filters write.
    if (presetManager != nullptr)
        presetManager->initState();
    setVisible (false);
}

//==============================================================================
PresetCombo::PresetCombo (PresetManager& manager, FavoritesManager& f, Preferences& prefs, PresetWindow& b,
                          PresetSaveWindow& save, PresetInitWindow& init)
    : saveWindow (save),
      initWindow (init),
      browser (b),
      presetManager (manager),
      favourites (f),
      preferences (prefs)
{
    juce::ignoreUnused (favourites);
    // Tooltips default to on when no preference exists yet.
    preferences.setPropertyDefault (tooltipsEnabledKey, "true");
    // Registering reports the current preset at once.
    presetManager.addListener (this);
    font = getPresetBarFont();

    setInterceptsMouseClicks (true, true);
    setRepaintsOnMouseActivity (true);

    using Icon = DrawableHolder::DrawableNames;
    struct ButtonSetup
    {
        juce::ToggleButton& button;
        const char* name;
        const char* tooltip;
        int normal, hover, on, onHover;
        std::function<void()> action;
    };
    // One table sets each button's name, tooltip, icon indexes and click action; -1 means the
    // button has no toggled-on images.
    const ButtonSetup setups[] = {
        { previousButton, "Previous Preset", "Click to load the previous preset.", Icon::arrowLeftDefault, Icon::arrowLeftHover, -1, -1,
          [this] { browser.incrementPreset (true); } },
        { nextButton, "Next Preset", "Click to load the next preset.", Icon::arrowRightDefault, Icon::arrowRightHover, -1, -1,
          [this] { browser.incrementPreset (false); } },
        { browserButton, "Preset Browser", "Click to open the preset browser.", Icon::searchDefault, Icon::searchHover, -1, -1,
          [this] { toggleBrowser(); } },
        { clearButton, "", "", Icon::initDefault, Icon::initHover, -1, -1,
          [this]
          {
              // Clear and Save each open their own panel, hide the other one, and bring theirs to
              // the front without taking focus.
              initWindow.setVisible (true);
              saveWindow.setVisible (false);
              initWindow.toFront (false);
          } },
        { saveButton, "Save Preset", "Saves the current settings as a new preset.", Icon::saveDefault, Icon::saveOn, -1, -1,
          [this]
          {
              saveWindow.setVisible (true);
              initWindow.setVisible (false);
              saveWindow.toFront (false);
          } },
        { tooltipButton, "Tooltip On/Off", "Click to turn the tooltip windows on or off.", Icon::infoDefault, Icon::infoHover,
          Icon::infoOn, Icon::infoHoverOn,
          [this] { preferences.setProperty (tooltipsEnabledKey, tooltipButton.getToggleState()); } },
    };
    // The icon indexes go into each button's properties as drawable names; every button is first
    // made non-toggling, and only the tooltip switch is made a toggle afterwards.
    for (const auto& s : setups)
    {
        s.button.setName (s.name);
        s.button.setTooltip (s.tooltip);
        auto& properties = s.button.getProperties();
        properties.set (sDrawableDefaultIdentifier, s.normal);
        properties.set (sDrawableHoverIdentifier, s.hover);
        if (s.on >= 0)
            properties.set (sDrawableOnIdentifier, s.on);
        if (s.onHover >= 0)
            properties.set (sDrawableOnHoverIdentifier, s.onHover);
        s.button.onClick = s.action;
        s.button.setClickingTogglesState (false);
    }
    clearButton.getProperties().set (zod::gui::sPlacementIdentifier, clearIconPlacement);
    tooltipButton.setClickingTogglesState (true);

    for (auto* button : { &previousButton, &nextButton, &browserButton, &tooltipButton, &saveButton, &clearButton })
        addAndMakeVisible (button);

    // The name is fetched once directly, then the listener keeps it current; the timer drives
    // hover and the tooltip preference.
    presetChanged (presetManager.getCurrentPreset());
    startTimerHz (timerHz);
}

PresetCombo::~PresetCombo()
{
    presetManager.removeListener (this);
}

void PresetCombo::toggleBrowser()
{
    // The bar works as a switch: a visible browser is hidden, a hidden one is shown and brought to
    // the front with focus.
    if (browser.isVisible())
    {
        browser.setVisible (false);
        return;
    }
    browser.setVisible (true);
    browser.toFront (true);
}

void PresetCombo::mouseDown (const juce::MouseEvent& e)
{
    // Only mouse-downs on the bar's own area open or close the browser; the buttons handle their
    // own clicks.
    if (e.eventComponent == this)
        toggleBrowser();
}

void PresetCombo::timerCallback()
{
    // Hover is polled: while the pointer is over the bar all six buttons show, elsewhere they are
    // hidden and only the name remains.
    setHoveredState (getLocalBounds().contains (getMouseXYRelative()));

    // A change made anywhere (this switch, another instance) reaches the switch; when it changes the
    // switch, the click action writes the same state back as a boolean.
    const bool enabled = static_cast<bool> (preferences.getProperty (tooltipsEnabledKey));
    tooltipButton.setToggleState (enabled, juce::sendNotification);
}

void PresetCombo::setHoveredState (bool isHovered)
{
    // Visibility is set on every tick; a repaint happens only when the hover state flips, for the
    // underline.
    for (auto* button : { &previousButton, &nextButton, &browserButton, &clearButton, &saveButton, &tooltipButton })
        button->setVisible (isHovered);

    if (hovered != isHovered)
    {
        hovered = isHovered;
        repaint();
    }
}

void PresetCombo::presetChanged (const PresetManager::Preset& preset)
{
    // The stored preset supplies the name that paint draws.
    currentPreset = preset;
    repaint();
}

void PresetCombo::resized()
{
    setName (presetBrowserName);
    setTooltip ("Click to open the preset browser.");

    for (auto* button : { &previousButton, &nextButton, &browserButton, &clearButton, &saveButton, &tooltipButton })
        button->getProperties().set (zod::gui::sScaleFactorIdentifier, (double) getScaleFactor());

    const auto take = [] (juce::Rectangle<int>& area, int size, bool fromLeft)
    {
        size = juce::jmin (size, area.getWidth());
        return fromLeft ? area.removeFromLeft (size) : area.removeFromRight (size);
    };

    auto area = getLocalBounds();
    // Three navigation buttons are taken from the left, then the tooltip, save and clear buttons
    // from the right, each clamped to the width left and lifted by its own offset; the clear icon
    // is inset as well.
    previousButton.setBounds (take (area, navigationButtonWidth, true).translated (0, -navigationButtonLift));
    nextButton.setBounds (take (area, navigationButtonWidth, true).translated (0, -navigationButtonLift));
    browserButton.setBounds (take (area, navigationButtonWidth, true).translated (0, -navigationButtonLift));
    tooltipButton.setBounds (take (area, tooltipButtonWidth, false).translated (0, -tooltipButtonLift));
    saveButton.setBounds (take (area, saveButtonWidth, false).translated (0, -saveButtonLift));
    clearButton.setBounds (take (area, clearButtonWidth, false).reduced (clearButtonInset).translated (0, -clearButtonLift));

    // What remains, minus the text insets, is where the name is drawn, moved down by textDrop.
    const int left = juce::jmin (textLeftInset, area.getWidth());
    area.removeFromLeft (left);
    area.removeFromRight (juce::jmin (textRightInset, area.getWidth()));
    textArea = area.translated (0, textDrop);
}

juce::Font PresetCombo::getNameFont() const
{
    const auto name = currentPreset.getPresetName().toString();
    const auto available = (float) textArea.getWidth();
    auto nameFont = font;

    // Width grows with the size (the kerning is a share of it too), so the first guess is close; the loop
    // takes off what rounding in the glyph metrics leaves.
    if (const auto width = nameFont.getStringWidthFloat (name); width > available && width > 0.0f)
    {
        // The first guess scales the size by the missing share: a 16 pt name 250 wide in 200
        // pixels gives 16 * 200 / 250 = 12.8 pt, never below smallestNamePointHeight.
        const auto fullSize = font.getHeightInPoints();
        auto size = juce::jmax (smallestNamePointHeight, fullSize * available / width);
        nameFont = font.withPointHeight (size);
        while (size > smallestNamePointHeight && nameFont.getStringWidthFloat (name) > available)
        {
            // Steps down by 0.25 pt until the name fits or the smallest size is reached; a name
            // too long even then is left for addFittedText to fit.
            size = juce::jmax (smallestNamePointHeight, size - 0.25f);
            nameFont = font.withPointHeight (size);
        }
    }
    return nameFont;
}

juce::GlyphArrangement PresetCombo::layOutName() const
{
    const auto nameFont = getNameFont();
    const auto available = (float) textArea.getWidth();

    // A smaller name stays centred on the line of the full-size one.
    const auto drop = juce::jmax (0.0f, (font.getHeight() - nameFont.getHeight()) * 0.5f);
    // E.g. a full-size height of 20 and a shrunk one of 16 move the text down by 2 pixels.
    juce::GlyphArrangement glyphs;
    // One line, centred horizontally and top-aligned in the area below the drop, with no
    // horizontal squashing allowed.
    glyphs.addFittedText (nameFont, currentPreset.getPresetName().toString(), (float) textArea.getX(),
                          (float) textArea.getY() + drop, available, juce::jmax (0.0f, (float) textArea.getHeight() - drop),
                          juce::Justification::centredTop, 1, 1.0f);
    return glyphs;
}

void PresetCombo::paint (juce::Graphics& g)
{
    g.setColour (colors::mainControl);
    layOutName().draw (g);

    if (hovered)
    {
        // The one pixel line along the bottom edge marks the hovered bar.
        g.setColour (colors::mainControl.withMultipliedAlpha (underlineAlpha));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}
