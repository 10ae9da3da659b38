// The browser's category column: the order of the names, one row per name, what a click on a row
// lists, and how a row is drawn.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "tests/editor/EditorPictures.h"
#include "framework/zod_gui/Colours.h"

using namespace preset_browser_test;

TEST (PresetBrowserCategories, AllFavouritesAndUserLeadThenTheRestByCaseSensitiveName)
{
    const struct
    {
        juce::StringArray input;
        juce::StringArray sorted;
    } cases[] = {
        { { "zeta", "User", "a", "All", "B", "Favourites", "Pads" }, { "All", "Favourites", "User", "B", "Pads", "a", "zeta" } },
        { { "All", "a", "B", "User" }, { "All", "User", "B", "a" } },
        { { "Aardvark", "User", "Favourites" }, { "Favourites", "User", "Aardvark" } },
        { { "favourites", "user", "all", "All" }, { "All", "all", "favourites", "user" } },
    };
    for (const auto& c : cases)
    {
        auto names = c.input;
        PresetWindow::CategoryModel::CustomComparator comparator;
        names.strings.sort (comparator, true);
        EXPECT_EQ (names, c.sorted) << c.input.joinIntoString (",");
    }
}

// A real "All" folder is counted by the library beside the pseudo-category "All": the list has one
// row per name all the same, with no empty row at the end.
TEST (PresetBrowserCategories, OneRowPerSortedNameEvenWithARealAllFolder)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    const juce::StringArray expected { "All", "Favourites", "User", "B", "Pads", "a", "zeta" };

    EXPECT_EQ (browser.getCategoryModel().getNames(), expected);
    EXPECT_EQ (browser.getCategoryModel().getNumRows(), expected.size());
    EXPECT_EQ (rig.manager->getNumCategories(), expected.size() + 1);
    EXPECT_EQ (browser.getCategoryList().getRowHeight(), 32);

    // The list knows no row past the names.
    browser.getCategoryList().selectRow (expected.size());
    EXPECT_NE (browser.getCategoryList().getSelectedRow(), expected.size());
}

TEST (PresetBrowserCategories, AClickListsThatCategorysPresetsInLibraryOrder)
{
    BrowserRig rig;
    rig.makeBrowser();
    const struct
    {
        const char* category;
        juce::StringArray presets;
    } cases[] = {
        { "All", { "F", "Q", "R", "S", "T", "W", "X", "Y", "Z" } },
        { "Pads", { "X", "Y" } },
        { "User", { "T", "Z" } },
        { "Favourites", { "F" } },
        { "B", { "R" } },
        { "a", { "S" } },
    };
    for (const auto& c : cases)
    {
        rig.selectCategory (c.category);
        EXPECT_EQ (rig.listed(), c.presets) << c.category;
        EXPECT_EQ (rig.browser->getPresetModel().getNumRows(), c.presets.size()) << c.category;
        EXPECT_EQ (rig.browser->getPresetModel().getCategory().toString(), c.category);
    }
}

namespace
{
juce::Image paintCategoryRow (PresetWindow::CategoryModel& model, int row, bool selected)
{
    auto image = editor_test::blankImage (168, 32);
    juce::Graphics g (image);
    model.paintListBoxItem (row, g, 168, 32, selected);
    return image;
}

int inkCount (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}
} // namespace

TEST (PresetBrowserCategories, TheSelectedRowIsBlueWithItsMarkOthersWhite)
{
    BrowserRig rig;
    auto& model = rig.makeBrowser().getCategoryModel();
    const juce::Rectangle<int> nameArea (0, 0, 152, 32), markArea (152, 0, 16, 32);
    model.hoveredRow = -1;

    const auto plain = paintCategoryRow (model, 4, false);
    const auto selected = paintCategoryRow (model, 4, true);

    EXPECT_TRUE (editor_test::closeTo (strongestPixel (plain, nameArea), colors::mainControl));
    EXPECT_EQ (inkCount (plain, markArea), 0);

    EXPECT_TRUE (editor_test::closeTo (strongestPixel (selected, nameArea), colors::sidebarBlue));
    EXPECT_GT (inkCount (selected, markArea), 4);
    EXPECT_TRUE (editor_test::closeTo (strongestPixel (selected, markArea), colors::sidebarBlue));
    // The mark sits centred in its strip, at its own small size.
    const auto mark = editor_test::inkBounds (selected, markArea);
    EXPECT_LE (mark.getWidth(), 8);
    EXPECT_NEAR (mark.getCentreX(), 160, 1);
    EXPECT_NEAR (mark.getCentreY(), 16, 1);

    // Hovered: the bold face, still white.
    model.hoveredRow = 4;
    const auto hovered = paintCategoryRow (model, 4, false);
    EXPECT_GT (inkCount (hovered, nameArea), inkCount (plain, nameArea));
    EXPECT_TRUE (editor_test::closeTo (strongestPixel (hovered, nameArea), colors::mainControl));

    // A row past the names paints no name.
    EXPECT_EQ (inkCount (paintCategoryRow (model, 40, false), nameArea), 0);
}
