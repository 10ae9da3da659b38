// The favourite heart of a preset row: its identity, its images, what a click changes, and how it
// follows marks made elsewhere, in another row or another instance.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "framework/zod_gui/Colours.h"
#include "presetui/FavoriteButton.h"

using namespace preset_browser_test;
using Row = PresetWindow::PresetModel::PresetListComp;

namespace
{
// True when the image contains the colour: replaceColour reports whether anything was replaced,
// and runs on a copy so the image under test stays as it was. A null image carries nothing.
bool heartIconCarries (const juce::Drawable* image, juce::Colour colour)
{
    return image != nullptr && image->createCopy()->replaceColour (colour, juce::Colours::red);
}
} // namespace

// Alone, the button has its name, raw-image style and toggling click, and starts off for an
// unmarked preset; inside a row it takes the row's name and tooltip.
TEST (FavoriteButton, IsTheHeartOfItsRow)
{
    BrowserRig rig;
    FavoriteButton alone (rig.preset ("X"), rig.favourites());
    EXPECT_EQ (alone.getName(), "favouritesBut");
    EXPECT_EQ (alone.getStyle(), juce::DrawableButton::ImageRaw);
    EXPECT_TRUE (alone.getClickingTogglesState());
    EXPECT_FALSE (alone.getToggleState());

    Row row (*rig.manager, rig.preset ("X"), rig.favourites());
    EXPECT_EQ (row.getFavouriteButton().getName(), "Favourite Preset");
    EXPECT_EQ (row.getFavouriteButton().getTooltip(), "Adds the current preset to the favourites folder.");
}

TEST (FavoriteButton, FourImagesInTheirStateColours)
{
    const auto images = FavoriteButton::makeImages();
    const juce::Colour blue (0xffa4a7e5), orange (0xffef6e6e);
    const struct
    {
        const char* state;
        const juce::Drawable* image;
        juce::Colour present;
        std::vector<juce::Colour> absent;
    } cases[] = {
        { "normal", images.normal.get(), colors::mainControl, { colors::mainControlLegacy, blue } },
        { "over", images.over.get(), blue, { orange, colors::mainControl } },
        { "on", images.normalOn.get(), blue, { orange } },
        { "on, over", images.overOn.get(), blue.withAlpha (0.4f), { orange.withAlpha (0.4f), blue } },
    };
    // Each state image must contain its own colour and none of the listed ones, and fit its 16 x
    // 16 box while being wider than 10.
    for (const auto& c : cases)
    {
        EXPECT_TRUE (heartIconCarries (c.image, c.present)) << c.state;
        for (auto colour : c.absent)
            EXPECT_FALSE (heartIconCarries (c.image, colour)) << c.state << " has " << colour.toDisplayString (true);
        // Drawn at its own size: the heart fills most of its 16 x 16 box.
        const auto bounds = c.image->getDrawableBounds();
        EXPECT_GT (bounds.getWidth(), 10.0f) << c.state;
        EXPECT_LE (bounds.getRight(), 16.0f) << c.state;
        EXPECT_LE (bounds.getBottom(), 16.0f) << c.state;
    }
}

// Marks are by name: the heart of "Pad" in one category switches the rows of "Pad" everywhere.
TEST (FavoriteButton, AClickMarksEveryRowOfThatNameWithoutLoadingOrSelecting)
{
    BrowserRig rig;
    juce::MemoryBlock state;
    rig.processor->getStateInformation (state);
    // Two files named Pad in different categories with different extensions, both holding the
    // processor's current state.
    for (auto* path : { "Pads/Pad.kva", "Keys/Pad.kvp" })
    {
        const auto file = rig.presetFolder().getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
    }
    rig.manager->rescanAndUpdate();
    // Lets the rescan's posted updates settle before the browser is built.
    test_support::pumpMessages (100);

    auto& browser = rig.makeBrowser();
    // Loading "R" and showing "All" fix a current preset and a selected row that the clicks must
    // leave unchanged.
    rig.manager->loadPreset (rig.preset ("R"));
    rig.selectCategory ("All");
    const auto before = rig.currentName();
    const int markedRow = browser.getPresetList().getSelectedRow();

    auto rows = rig.visibleRows();
    juce::Array<Row*> pads;
    for (auto* row : rows)
        if (row->getPreset().getPresetName().toString() == "Pad")
            pads.add (row);
    ASSERT_EQ (pads.size(), 2);
    // A row outside the browser for the Pads copy, to check that a mark reaches buttons not in the
    // list.
    Row padInPads (*rig.manager, rig.manager->getPresetsInCategory ("Pads").getFirst(), rig.favourites());
    ASSERT_EQ (padInPads.getPreset().getPresetName().toString(), "Pad");

    // The second click on the same heart unmarks, so both directions are checked.
    for (bool mark : { true, false })
    {
        click (pads[0]->getFavouriteButton());
        EXPECT_EQ (rig.favourites().isFavorite (pads[1]->getPreset()), mark);
        for (auto* row : rows)
            EXPECT_EQ (row->getFavouriteButton().getToggleState(), mark && row->getPreset().getPresetName().toString() == "Pad")
                << row->getPreset().getPresetName().toString();
        EXPECT_EQ (padInPads.getFavouriteButton().getToggleState(), mark);
        EXPECT_EQ (rig.currentName(), before);
        EXPECT_EQ (browser.getPresetList().getSelectedRow(), markedRow);
    }
}

// After one row is destroyed, marking, reinitialising and unmarking must still update the
// remaining button.
TEST (FavoriteButton, DestroyingARowThenChangingMarksIsSafe)
{
    BrowserRig rig;
    auto row = std::make_unique<Row> (*rig.manager, rig.preset ("X"), rig.favourites());
    FavoriteButton other (rig.preset ("X"), rig.favourites());
    row.reset();

    rig.favourites().setFavorite (rig.preset ("X"), true);
    rig.favourites().initFavorites();
    EXPECT_TRUE (other.getToggleState());
    rig.favourites().setFavorite (rig.preset ("X"), false);
    EXPECT_FALSE (other.getToggleState());
}

// Another instance on the machine marks a preset: this instance's buttons turn on once its
// watcher has read the shared settings file again. The buttons live in an editor, and the watcher
// runs while one shows.
TEST (FavoriteButton, FollowsAMarkSetInAnotherInstance)
{
    BrowserRig rig;
    const EditorPresence editorShows (*rig.processor);
    FavoriteButton heart (rig.preset ("Q"), rig.favourites());
    ASSERT_FALSE (heart.getToggleState());

    // A second instance from the same plugin factory, marking through its own favourites.
    std::unique_ptr<PluginAudioProcessor> other (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (other, nullptr);
    auto& otherFavourites = *other->getFavoritesManager();
    // The preset is rebuilt from the same file through the other instance's library, so the mark
    // is made by that instance alone.
    otherFavourites.setFavorite (other->getPresetManager()->createPresetFromFile (rig.preset ("Q").getPresetFile()), true);

    // Waits up to the watcher bound for the change to reach this instance's heart.
    EXPECT_TRUE (presets_test::pumpUntil ([&] { return heart.getToggleState(); }));
    other.reset();
}
