#pragma once

// The preset browser: a panel over the hexagon view with the categories and the filter toggles on
// the left and the presets of the chosen category on the right, one row component per visible
// preset with its type icons and a favourite heart. A click on a row loads that preset.

#include <JuceHeader.h>

#include "editor/Scalable.h"
#include "presets/FavoritesManager.h"
#include "presets/KinoraPresetManager.h"
#include "presets/PresetManager.h"

#include <memory>

//==============================================================================
// Typefaces only the browser uses; each is decoded once per process.

juce::Font getLabelsBoldFont();     // Inter Bold 13 pt, kerning 0.02: selected and hovered names
juce::Font getPresetLabelsSmall();  // Inter SemiBold 9 pt, kerning 0.06: column headings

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
