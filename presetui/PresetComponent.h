#pragma once

// The preset widgets of the hexagon view. The browser: a panel with the categories and the filter
// toggles on the left and the presets of the chosen category on the right, one row component per
// visible preset with its type icons and a favourite heart; a click on a row loads that preset. The
// save and clear panels: which parts of the state a save keeps or a clear resets. The preset bar:
// the current preset's name, and on hover the buttons that step through the presets and open the
// browser and the panels, and the tooltip switch.

#include <JuceHeader.h>

#include "widgets/Scalable.h"
#include "presets/FavoritesManager.h"
#include "presets/KinoraPresetManager.h"
#include "presets/PresetManager.h"

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
// Typefaces only the browser uses; each is decoded once per process.

juce::Font getLabelsBoldFont();     // Inter Bold 13 pt, kerning 0.02: selected and hovered names
juce::Font getPresetLabelsSmall();  // Inter SemiBold 9 pt, kerning 0.06: column headings
juce::Font getPresetBarFont();      // Nexa Regular 16 pt, kerning 0.03: the preset bar's name

/** What a preset file holds, read from the start of its extension (case-sensitive): ".kvp" 2 (path
    and cursor), ".kve" 4 (effect mapping), ".kva" 6 (both, ".kval" included), anything else 0. */
KinoraPresetManager::PresetTypeFlags getFlagsFromPreset (const PresetManager::Preset& preset);

/** An embedded image by its binary-data name; an empty image when it is missing or does not parse,
    so that a recolouring or a paint never meets null. */
std::unique_ptr<juce::Drawable> loadPresetImage (const char* resourceName);

/** A copy of the image with one colour replaced. */
std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable& image, juce::Colour from, juce::Colour to);

/** The images of a toggle whose pressed and disabled states look like the others. */
struct ToggleImages
{
    std::unique_ptr<juce::Drawable> normal, over, normalOn, overOn;
};

//==============================================================================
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

//==============================================================================
class PresetWindow : public juce::Component,
                     public Scalable,
                     public PresetManager::PresetManagerListener
{
public:
    // Layout of the panel, in the browser's own unscaled pixels.
    static constexpr int panelMargin = 20;
    static constexpr int closeButtonSize = 12;
    static constexpr int closeButtonInset = 16;
    static constexpr int leftColumnWidth = 216;
    static constexpr int leftColumnInset = 24;
    static constexpr int filterAreaHeight = 156;
    static constexpr int filtersLabelHeight = 16;
    static constexpr int filtersLabelGap = 16;
    static constexpr int filterButtonHeight = 28;
    static constexpr int filterButtonGap = 8;
    static constexpr int categoryLabelOutdent = 8;
    static constexpr int categoryLabelHeight = 18;
    static constexpr int categoryListTop = 36;     // below the left column's inner top
    static constexpr int categoryRowHeight = 32;
    static constexpr int headingTop = 36;          // below the panel's top
    static constexpr int headingHeight = 10;
    static constexpr int headingTextIndent = 5;    // as a label's own, so headings line up with names
    static constexpr int favouriteHeadingOutset = 12;
    static constexpr int presetListLeft = 12, presetListTop = 64, presetListRight = 20, presetListBottom = 20;
    static constexpr int visiblePresetRows = 18;
    static constexpr int scrollBarThickness = 10;  // the list's room right of the row columns
    static constexpr int headerRuleY = 72;
    static constexpr int leftFillOverlap = 5, rightFillOverlap = 4;
    static constexpr float panelCornerSize = 4.0f;
    static constexpr float dividerAlpha = 0.05f;

    // Columns of a preset row, from its left edge.
    static constexpr int checkmarkColumnWidth = 22;
    static constexpr int nameColumnWidth = 146;
    static constexpr int pathColumnWidth = 137;
    static constexpr int effectColumnWidth = 137;
    static constexpr int favouriteColumnWidth = 56;
    static constexpr int favouriteButtonSize = 16;

    //==============================================================================
    /** A list box without keyboard navigation: every key is taken and ignored. */
    class CustomListBox : public juce::ListBox
    {
    public:
        using juce::ListBox::ListBox;
        bool keyPressed (const juce::KeyPress&) override { return true; }
    };

    //==============================================================================
    /** The presets of one category, filtered by favourites and by type. */
    class PresetModel : public juce::ListBoxModel,
                        public PresetManager::PresetManagerListener
    {
    public:
        /** One row: a checkmark when selected, the name, the path and effect icons of the preset's
            type, and the favourite heart. The row takes no clicks itself, so a click reaches the
            list box (which selects and loads), while the heart takes its own. */
        class PresetListComp : public juce::Component,
                               private juce::Timer
        {
        public:
            static constexpr int hoverTimerHz = 20;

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

        private:
            void timerCallback() override;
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

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListComp)
        };

        PresetModel (PresetManager& presetManager, FavoritesManager& favourites, const juce::Identifier& category);
        ~PresetModel() override;

        int getNumRows() override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int) override {}
        void returnKeyPressed (int) override {}

        /** Shows the presets of another category, in the library's order, filtered. */
        void setCategory (const juce::Identifier& category);
        /** Recomputes the displayed presets from the category's presets and the filters. */
        void updateDisplayedPresets();

        void presetListChanged() override;
        void presetChanged (const PresetManager::Preset&) override {}

        juce::Identifier getCategory() const { return category; }
        const juce::Array<PresetManager::Preset>& getPresets() const noexcept { return presets; }
        const juce::Array<PresetManager::Preset>& getDisplayedPresets() const noexcept { return displayedPresets; }

        bool favouritesFilter = false, pathFilter = false, effectFilter = false;

    private:
        juce::Identifier category;
        FavoritesManager& favourites;
        PresetManager& presetManager;
        juce::Array<PresetManager::Preset> presets;
        juce::Array<PresetManager::Preset> displayedPresets;
        bool loadingFromList = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetModel)
    };

    //==============================================================================
    /** The sorted category names; a click shows that category's presets. */
    class CategoryModel : public juce::ListBoxModel,
                          public PresetManager::PresetManagerListener
    {
    public:
        /** "All" first, then "Favourites", then "User", then the rest by case-sensitive name. */
        struct CustomComparator
        {
            static int priority (const juce::String& name);
            int compareElements (const juce::String& first, const juce::String& second) const;
        };

        static constexpr int nameWidth = 152;
        static constexpr int markWidth = 16;

        CategoryModel (CustomListBox& presetList, PresetManager& presetManager);
        ~CategoryModel() override;

        /** One row per sorted name. */
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void selectedRowsChanged (int lastRowSelected) override;

        /** The library's categories in browser order. */
        juce::StringArray getCategories() const;
        const juce::StringArray& getNames() const noexcept { return names; }

        /** Marks the current preset in the preset list when the selected category holds it;
            deselects every row only when no category is selected. */
        bool updateSelectedPreset();
        /** Marks the preset in the preset list when the category shows it ("All" shows every
            preset); otherwise no row is selected. True when a row was marked. */
        bool updateSelectedPreset (const juce::Identifier& category, const PresetManager::Preset& preset);

        void presetListChanged() override;
        void presetChanged (const PresetManager::Preset&) override {}

        int hoveredRow = -1;
        int selectedRow = -1;

    private:
        CustomListBox& presetList;
        PresetModel& presetModel;
        PresetManager& presetManager;
        juce::StringArray names;
        std::unique_ptr<juce::Drawable> selectionMark;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryModel)
    };

    //==============================================================================
    PresetWindow (PresetManager& presetManager, FavoritesManager& favourites);
    ~PresetWindow() override;

    /** Applies the three filter toggles: the displayed presets and the load flags. */
    void setFilters();
    /** Loads the previous (true) or next (false) preset of the displayed list, wrapping around. */
    void incrementPreset (bool previous);

    void presetListChanged() override;
    void presetChanged (const PresetManager::Preset& preset) override;

    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    PresetModel& getPresetModel() noexcept { return presetModel; }
    CategoryModel& getCategoryModel() noexcept { return categoryModel; }
    CustomListBox& getPresetList() noexcept { return presetList; }
    CustomListBox& getCategoryList() noexcept { return categoryList; }
    juce::DrawableButton& getFavouritesFilter() noexcept { return favouritesFilterButton; }
    juce::DrawableButton& getPathFilter() noexcept { return pathFilterButton; }
    juce::DrawableButton& getEffectFilter() noexcept { return effectFilterButton; }
    juce::DrawableButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getCategoryLabel() noexcept { return categoryLabel; }
    juce::Label& getFiltersLabel() noexcept { return filtersLabel; }
    juce::Label& getHeading (int column) noexcept;

    /** The four images of a filter toggle made from its embedded file: normal, mouse over, on,
        on with the mouse over. */
    static ToggleImages makeFilterImages (const char* resourceName);

private:
    void buildFilterButton (juce::DrawableButton& button, const char* resourceName);

    PresetManager& library;
    KinoraPresetManager* presetManager = nullptr;
    FavoritesManager& favourites;

    PresetModel presetModel;
    CustomListBox presetList { "Plugin Box", &presetModel };
    CategoryModel categoryModel;
    CustomListBox categoryList { "Category Box", &categoryModel };

    juce::Rectangle<int> leftColumn, filterArea, rightArea;

    juce::Label categoryLabel, filtersLabel;
    juce::Label nameHeading, pathHeading, effectHeading, favouriteHeading;

    juce::DrawableButton favouritesFilterButton { "filterFavourites", juce::DrawableButton::ImageRaw };
    juce::DrawableButton pathFilterButton { "filterPath", juce::DrawableButton::ImageRaw };
    juce::DrawableButton effectFilterButton { "filterFx", juce::DrawableButton::ImageRaw };
    juce::DrawableButton closeButton { "closeButton", juce::DrawableButton::ImageFitted };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetWindow)
};

//==============================================================================
/** What the save and clear panels share: a title, the two toggles that choose the parts of the
    state the action covers, the action button and "Cancel". The toggles' sum (effect mapping 4,
    path and cursor 2) goes into one of the preset manager's flags on every click of a toggle, at
    construction (both off: 0) and on every show and hide (both on again: 6). */
class PresetPartsPanel : public juce::Component,
                         public Scalable
{
public:
    // Layout in the panel's unscaled pixels; the inner sizes follow the scale factor.
    static constexpr int panelMargin = 20;
    static constexpr float panelCornerSize = 4.0f;
    static constexpr int sideInset = 28, verticalInset = 20, bottomTrim = 8;
    static constexpr int titleHeight = 20, stripGap = 20, toggleRowHeight = 20;
    static constexpr int buttonRowHeight = 24, buttonWidth = 72, buttonGap = 10;

    ~PresetPartsPanel() override;

    /** Effect Mapping × 4 + Path & Cursor × 2. */
    KinoraPresetManager::PresetTypeFlags getChosenFlags() const;

    juce::Label& getTitle() noexcept { return title; }
    juce::ToggleButton& getEffectMappingToggle() noexcept { return effectMappingToggle; }
    juce::ToggleButton& getPathToggle() noexcept { return pathToggle; }
    juce::ToggleButton& getActionButton() noexcept { return actionButton; }
    juce::ToggleButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

protected:
    using FlagsMember = std::atomic<KinoraPresetManager::PresetTypeFlags> KinoraPresetManager::*;

    PresetPartsPanel (PresetManager& presetManager, const juce::String& titleText, const juce::String& actionText,
                      FlagsMember flagsWritten);

    /** Runs on every show and hide before the toggles are switched back on. */
    virtual void aboutToReset() {}
    /** Takes the strips between the title and the toggle row (the save panel's name editor). */
    virtual void layOutAboveToggles (juce::Rectangle<int>&) {}
    /** Takes what is left between the toggle row and the button row. */
    virtual void layOutAboveButtons (juce::Rectangle<int>) {}
    virtual void actionClicked() = 0;

    /** A size of the layout at the current scale factor, truncated. */
    int scaled (int size) const noexcept { return (int) ((float) size * getScaleFactor()); }

    void writeFlags();

    KinoraPresetManager* presetManager = nullptr;
    PresetManager& library;

private:
    FlagsMember flagsWritten;
    juce::Label title;
    juce::ToggleButton effectMappingToggle, pathToggle, actionButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPartsPanel)
};

//==============================================================================
/** Saves the current settings as a user preset under the typed name, keeping the parts the toggles
    choose. Every show fills in the current preset's name. A save that would replace a user preset
    of that name (of any type) asks first; a refused or failed save keeps the panel open and says
    why; a save that worked hides it. */
class PresetSaveWindow : public PresetPartsPanel
{
public:
    static constexpr int nameEditorHeight = 36;
    static constexpr float placeholderAlpha = 0.3f;

    /** Asks whether to replace existing presets, with the text to show; calls back with the answer
        (true: replace). The answer may come later, or never. */
    using ReplaceQuestion = std::function<void (const juce::String& message, std::function<void (bool)> answer)>;

    explicit PresetSaveWindow (PresetManager& presetManager);
    ~PresetSaveWindow() override;

    /** The preset manager's save with the typed name, when there is one; true when it was saved. */
    bool savePreset() const;

    /** The user presets that a save under this name would replace, any type. */
    juce::Array<juce::File> findPresetsReplacedBy (const juce::String& typedName) const;

    /** Null (the default): an OK/Cancel box over the panel. */
    void setReplaceQuestion (ReplaceQuestion question);

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    /** Why the last save was refused or failed; empty otherwise. */
    juce::String getMessage() const { return messageLabel.getText(); }

private:
    void aboutToReset() override;
    void layOutAboveToggles (juce::Rectangle<int>&) override;
    void layOutAboveButtons (juce::Rectangle<int>) override;
    void actionClicked() override;

    void saveAs (const juce::String& typedName, KinoraPresetManager::PresetTypeFlags flags);
    void showMessage (const juce::String& text);
    static void askWithAlertWindow (juce::Component& over, const juce::String& message, std::function<void (bool)> answer);

    ReplaceQuestion askToReplace;
    juce::Label messageLabel;
    juce::TextEditor nameEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSaveWindow)
};

//==============================================================================
/** Clears the settings back to the initial preset: the parts the toggles choose. */
class PresetInitWindow : public PresetPartsPanel
{
public:
    explicit PresetInitWindow (PresetManager& presetManager);

private:
    void actionClicked() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetInitWindow)
};

//==============================================================================
/** The preset bar: the current preset's name; with the mouse over it, the buttons previous, next,
    browser, clear, save and the tooltip switch, and a line under it. A click on the bar itself
    opens or closes the browser. Its timer follows the mouse and keeps the tooltip switch in step
    with the preference "TooltipsEnabled", which the switch writes. */
class PresetCombo : public juce::Component,
                    public Scalable,
                    public PresetManager::PresetManagerListener,
                    public juce::Timer,
                    public juce::SettableTooltipClient
{
public:
    static constexpr int timerHz = 10;
    static constexpr int navigationButtonWidth = 24;
    static constexpr int navigationButtonLift = 5;
    static constexpr int tooltipButtonWidth = 30, tooltipButtonLift = 6;
    static constexpr int saveButtonWidth = 30, saveButtonLift = 5;
    static constexpr int clearButtonWidth = 30, clearButtonInset = 7, clearButtonLift = 5;
    static constexpr int textLeftInset = 10, textRightInset = 20, textDrop = 2;
    static constexpr double clearIconPlacement = 128.0;
    static constexpr float underlineAlpha = 0.4f;
    // A name wider than the text area shrinks down to this size before it is cut with an ellipsis.
    static constexpr float smallestNamePointHeight = 11.0f;

    static inline const juce::String tooltipsEnabledKey { "TooltipsEnabled" };

    PresetCombo (PresetManager& presetManager, FavoritesManager& favourites, Preferences& preferences,
                 PresetWindow& browser, PresetSaveWindow& saveWindow, PresetInitWindow& initWindow);
    ~PresetCombo() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** A click on the bar itself, outside its buttons, opens or closes the browser. */
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    /** Shows or hides the six buttons; repaints when the state changes. */
    void setHoveredState (bool isHovered);
    bool isHovered() const noexcept { return hovered; }

    void presetChanged (const PresetManager::Preset& preset) override;
    void presetListChanged() override {}

    /** Shows a hidden browser in front, with the keyboard focus; hides a shown one. */
    void toggleBrowser();

    const PresetManager::Preset& getShownPreset() const noexcept { return currentPreset; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }
    /** The font the name is drawn in: the bar's font made as much smaller as it takes for the name to fit
        the text area, but not below `smallestNamePointHeight`. */
    juce::Font getNameFont() const;
    /** The name as `paint` draws it: on one line in the text area, in `getNameFont()`, and cut with an
        ellipsis only when it does not fit even then. */
    juce::GlyphArrangement layOutName() const;

    juce::ToggleButton& getPreviousButton() noexcept { return previousButton; }
    juce::ToggleButton& getNextButton() noexcept { return nextButton; }
    juce::ToggleButton& getBrowserButton() noexcept { return browserButton; }
    juce::ToggleButton& getClearButton() noexcept { return clearButton; }
    juce::ToggleButton& getSaveButton() noexcept { return saveButton; }
    juce::ToggleButton& getTooltipButton() noexcept { return tooltipButton; }

private:
    bool hovered = false;
    PresetManager::Preset currentPreset;
    PresetSaveWindow& saveWindow;
    PresetInitWindow& initWindow;
    PresetWindow& browser;
    PresetManager& presetManager;
    FavoritesManager& favourites;
    juce::Font font;
    juce::ToggleButton previousButton, nextButton, browserButton, clearButton, saveButton, tooltipButton;
    juce::Rectangle<int> textArea;
    Preferences& preferences;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCombo)
};
