#pragma once

// The preset browser: a panel with the categories and the filter toggles on the left and the presets
// of the chosen category on the right, one row component per visible preset with its type icons and
// a favourite heart; a click on a row loads that preset.

#include <JuceHeader.h>

#include "presets/FavoritesManager.h"
#include "presets/KinoraPresetManager.h"
#include "presets/PresetManager.h"
#include "presetui/PresetImages.h"
#include "widgets/Scalable.h"

#include <memory>

class PresetListComp;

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

    /** The preset bar's name. A click on the bar opens and closes the browser itself, so the
        browser does not take it for a click outside. */
    static inline const juce::String barName { "Preset Browser" };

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
        /** The row component of every displayed preset. */
        using PresetListComp = ::PresetListComp;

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
