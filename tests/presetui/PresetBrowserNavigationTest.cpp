// Loading through the browser: a click on a row, previous and next, and the category and row the
// browser shows for whatever preset became current.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"

using namespace preset_browser_test;

TEST (PresetBrowserNavigation, ARowClickLoadsItsPreset)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.selectCategory ("B");
    ASSERT_EQ (rig.listed(), juce::StringArray ({ "R" }));

    clickRow (browser, 0);
    EXPECT_EQ (rig.currentName(), "R");
    EXPECT_EQ (rig.markedPreset(), "R");

    // Rows outside the list load nothing.
    for (int row : { -1, 1, 50 })
    {
        clickRow (browser, row);
        EXPECT_EQ (rig.currentName(), "R") << row;
    }
}

TEST (PresetBrowserNavigation, AMissingFileFailsToLoadAndChangesNothing)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.manager->loadPreset (rig.preset ("R"));
    rig.selectCategory ("Pads");
    ASSERT_EQ (rig.listed(), juce::StringArray ({ "X", "Y" }));
    const auto before = rig.snapshot();

    ASSERT_TRUE (rig.preset ("X").getPresetFile().deleteFile());
    clickRow (browser, 0);

    EXPECT_EQ (rig.currentName(), "R");
    EXPECT_EQ (rig.snapshot(), before);
    EXPECT_EQ (rig.selectedCategory(), "Pads");
    EXPECT_EQ (rig.listed(), juce::StringArray ({ "X", "Y" }));
}

TEST (PresetBrowserNavigation, StepsWrapAroundTheListedPresets)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.manager->loadPreset (rig.preset ("X"));
    ASSERT_EQ (rig.selectedCategory(), "Pads");
    ASSERT_EQ (rig.markedPreset(), "X");

    const struct
    {
        bool previous;
        const char* loaded;
    } steps[] = { { false, "Y" }, { false, "X" }, { true, "Y" }, { true, "X" }, { true, "Y" } };
    for (const auto& s : steps)
    {
        browser.incrementPreset (s.previous);
        EXPECT_EQ (rig.currentName(), s.loaded) << (s.previous ? "previous" : "next");
        EXPECT_EQ (rig.markedPreset(), s.loaded);
    }

    // With no row selected, next loads the first and previous the last.
    rig.selectCategory ("All");
    for (const auto& [previous, loaded] : { std::pair { false, "F" }, std::pair { true, "Z" } })
    {
        browser.getPresetList().deselectAllRows();
        browser.incrementPreset (previous);
        EXPECT_EQ (rig.currentName(), loaded);
    }
}

TEST (PresetBrowserNavigation, StepsInAnEmptyListDoNothing)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.manager->loadPreset (rig.preset ("S"));
    click (browser.getFavouritesFilter());
    ASSERT_TRUE (rig.listed().isEmpty());
    const auto before = rig.snapshot();

    browser.incrementPreset (false);
    browser.incrementPreset (true);
    EXPECT_EQ (rig.currentName(), "S");
    EXPECT_EQ (rig.snapshot(), before);
}

TEST (PresetBrowserNavigation, FollowsTheCurrentPreset)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    juce::ignoreUnused (browser);
    rig.favourites().setFavorite (rig.preset ("Y"), true);

    const struct
    {
        const char* selected; // the category shown before the load
        const char* loaded;
        const char* category; // the category shown after it
        const char* marked;   // the row marked after it
    } cases[] = {
        { "All", "X", "All", "X" },              // "All" stays
        { "All", "F", "All", "F" },
        { "Favourites", "Y", "Favourites", "<none>" }, // a favourite keeps "Favourites"
        { "Favourites", "X", "Pads", "X" },      // a preset that is not one goes to its own category
        { "Favourites", "F", "Favourites", "F" }, // the folder's own preset is marked there
        { "B", "X", "Pads", "X" },
        { "Pads", "S", "a", "S" },
        { "zeta", "Z", "User", "Z" },
        { "User", "W", "All", "W" },             // the real "All" folder: the first row of that name
    };
    for (const auto& c : cases)
    {
        rig.selectCategory (c.selected);
        ASSERT_EQ (rig.selectedCategory(), c.selected);
        ASSERT_TRUE (rig.manager->loadPreset (rig.preset (c.loaded)));
        const auto where = juce::String (c.selected) + " then " + c.loaded;
        EXPECT_EQ (rig.currentName(), c.loaded) << where;
        EXPECT_EQ (rig.selectedCategory(), c.category) << where;
        EXPECT_EQ (rig.browser->getPresetModel().getCategory().toString(), c.category) << where;
        EXPECT_EQ (rig.markedPreset(), c.marked) << where;
    }
}

// A preset that appears while the browser exists is listed with its category.
TEST (PresetBrowserNavigation, ARescanBringsNewCategoriesAndPresets)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.selectCategory ("Pads");

    juce::MemoryBlock state;
    rig.processor->getStateInformation (state);
    const auto leads = rig.presetFolder().getChildFile ("Leads/L.kva");
    leads.getParentDirectory().createDirectory();
    ASSERT_TRUE (leads.replaceWithData (state.getData(), state.getSize()));
    rig.manager->rescanAndUpdate();
    test_support::pumpMessages (100);

    EXPECT_EQ (browser.getCategoryModel().getNames(), juce::StringArray ({ "All", "Favourites", "User", "B", "Leads", "Pads", "a", "zeta" }));
    // The list itself has the new row, not only its model.
    EXPECT_EQ (browser.getCategoryList().getRowContainingPosition (10, 7 * 32 + 16), 7);

    ASSERT_TRUE (rig.manager->loadPreset (rig.preset ("L")));
    EXPECT_EQ (rig.selectedCategory(), "Leads");
    EXPECT_EQ (rig.markedPreset(), "L");
}
