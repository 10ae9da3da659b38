// The browser's three filters: what they list, which parts of a preset a load then applies, when
// they are applied, and how their toggles look.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "framework/zod_gui/Colours.h"

using namespace preset_browser_test;

namespace
{
// Sets all three toggles without notifications, so no click handler runs. Callers then apply the
// filters themselves with setFilters.
void setFilterToggles (PresetWindow& browser, bool favourites, bool path, bool effects)
{
    browser.getFavouritesFilter().setToggleState (favourites, juce::dontSendNotification);
    browser.getPathFilter().setToggleState (path, juce::dontSendNotification);
    browser.getEffectFilter().setToggleState (effects, juce::dontSendNotification);
}
} // namespace

// With Y and Z favourited and the All category listing nine presets, each row of the table sets
// the toggles, applies them, and checks the load flags, the listed presets and the model's three
// filter flags. In the data, the path filter adds 2 to the load flags and the effects filter adds
// 4, so both together give 6. The favourites filter changes only the list. For example, path alone
// drops T and Z, effects alone drops R, T and Y, and both keep F, Q, S, W and X.
TEST (PresetBrowserFilters, ListAndChooseTheLoadedParts)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.favourites().setFavorite (rig.preset ("Y"), true);
    rig.favourites().setFavorite (rig.preset ("Z"), true);
    rig.selectCategory ("All");

    const struct
    {
        bool favourites, path, effects;
        int loadFlags;
        juce::StringArray listed;
    } cases[] = {
        { false, false, false, 0, { "F", "Q", "R", "S", "T", "W", "X", "Y", "Z" } },
        { false, true, false, 2, { "F", "Q", "R", "S", "W", "X", "Y" } },
        { false, false, true, 4, { "F", "Q", "S", "W", "X", "Z" } },
        { false, true, true, 6, { "F", "Q", "S", "W", "X" } },
        { true, false, false, 0, { "Y", "Z" } },
        { true, true, false, 2, { "Y" } },
        { true, true, true, 6, {} },
    };
    for (const auto& c : cases)
    {
        setFilterToggles (browser, c.favourites, c.path, c.effects);
        // Reads the toggles into the preset model, sets the manager's load flags and refilters the
        // list.
        browser.setFilters();
        const auto where = juce::String::formatted ("favourites %d path %d effects %d", c.favourites, c.path, c.effects);
        EXPECT_EQ (rig.manager->loadFlags.load(), c.loadFlags) << where;
        EXPECT_EQ (rig.listed(), c.listed) << where;
        EXPECT_EQ (browser.getPresetModel().getNumRows(), c.listed.size()) << where;
        // The model's flags must copy the toggles one for one.
        EXPECT_EQ (browser.getPresetModel().favouritesFilter, c.favourites) << where;
        EXPECT_EQ (browser.getPresetModel().pathFilter, c.path) << where;
        EXPECT_EQ (browser.getPresetModel().effectFilter, c.effects) << where;
    }
}

// A click on a filter toggle applies it at once; the unknown type leaves the list with either
// type filter.
TEST (PresetBrowserFilters, AClickOnAToggleAppliesIt)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    // User holds T and Z, which the effect and path filters then narrow.
    rig.selectCategory ("User");
    EXPECT_EQ (rig.listed(), juce::StringArray ({ "T", "Z" }));

    // The toggles flip their own state on a click, and the click alone must reapply the filters;
    // setFilters is never called in this test.
    click (browser.getEffectFilter());
    EXPECT_TRUE (browser.getEffectFilter().getToggleState());
    EXPECT_EQ (rig.listed(), juce::StringArray ({ "Z" }));
    EXPECT_EQ (rig.manager->loadFlags.load(), 4);

    click (browser.getEffectFilter());
    // Effects is switched off before path is switched on, so only the path filter is left. Neither
    // T nor Z passes it, and the load flags drop to 2.
    click (browser.getPathFilter());
    EXPECT_EQ (rig.listed(), juce::StringArray());
    EXPECT_EQ (rig.manager->loadFlags.load(), 2);

    click (browser.getPathFilter());
    EXPECT_EQ (rig.listed(), juce::StringArray ({ "T", "Z" }));
    EXPECT_EQ (rig.manager->loadFlags.load(), 0);
}

// The clear panel sets the same load flags; opening or closing the browser brings its own back,
// and so does a filter that changed without a click.
TEST (PresetBrowserFilters, AreAppliedAgainOnEveryShowAndHide)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.selectCategory ("Pads");

    for (bool show : { true, false, true })
    {
        // The toggles are set without a click, with path on only when hidden and effects on only
        // when shown.
        setFilterToggles (browser, false, ! show, show);
        // Forcing the flags to 6, which neither expected value equals, proves that the show or
        // hide itself wrote them.
        rig.manager->loadFlags = 6;
        browser.setVisible (show);
        // Shown with effects on gives 4 and lists only X from Pads. Hidden with path on gives 2
        // and keeps both X and Y.
        EXPECT_EQ (rig.manager->loadFlags.load(), show ? 4 : 2) << show;
        EXPECT_EQ (rig.listed(), show ? juce::StringArray ({ "X" }) : juce::StringArray ({ "X", "Y" })) << show;
    }
}

TEST (PresetBrowserFilters, TogglesCarryTheirNamesAndTooltips)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    const struct
    {
        juce::DrawableButton& button;
        const char* name;
        const char* tooltip;
    } cases[] = {
        { browser.getFavouritesFilter(), "Favourites", "Click to show favourited presets." },
        { browser.getPathFilter(), "Path & Cursor Filter",
          "Click to show presets that have Path & Cursor infomation. Selecting presets will only load the Path & Cursor settings." },
        { browser.getEffectFilter(), "FX & Mapping Filter",
          "Click to show presets that have FX & Mapping infomation. Selecting presets will only load the FX & Mapping settings" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button.getName(), c.name);
        EXPECT_EQ (c.button.getTooltip(), c.tooltip);
        // Each toggle flips its own state when clicked, starts off, and draws only its images,
        // with no button background.
        EXPECT_TRUE (c.button.getClickingTogglesState()) << c.name;
        EXPECT_FALSE (c.button.getToggleState()) << c.name;
        EXPECT_EQ (c.button.getStyle(), juce::DrawableButton::ImageRaw) << c.name;
    }
    EXPECT_TRUE (browser.getCloseButton().getTooltip().isEmpty());
}

namespace
{
// Recolours a copy, so the shared image is never changed between checks. replaceColour reports
// whether some part had exactly that colour. A null image counts as carrying nothing.
bool filterIconCarries (const juce::Drawable* image, juce::Colour colour)
{
    return image != nullptr && image->createCopy()->replaceColour (colour, juce::Colours::red);
}
} // namespace

// Each state's image holds exactly its state's colours: recolouring matches exact ARGB values, so
// one alpha step off leaves a state in the wrong colour.
TEST (PresetBrowserFilters, FourImagesPerToggle)
{
    const juce::Colour frame (0x4ca2a3a7), content = colors::mainControl, blue (0xffa4a7e5);
    for (auto* resource : { "btn_filter_favourites_svg", "btn_filter_path_svg", "btn_filter_fx_svg" })
    {
        // Builds four drawables from one resource: normal, over, on, and on while over.
        const auto images = PresetWindow::makeFilterImages (resource);
        const struct
        {
            const char* state;
            const juce::Drawable* image;
            std::vector<juce::Colour> present, absent;
        } cases[] = {
            { "normal", images.normal.get(), { frame, content }, { colors::transparentBlackLines, colors::mainControlLegacy, blue } },
            { "over", images.over.get(), { colors::transparentGreyLines, content }, { frame, blue } },
            { "on", images.normalOn.get(), { blue }, { frame, content, colors::transparentGreyLines } },
            { "on, over", images.overOn.get(), { blue.withAlpha (0.65f) }, { blue, frame, content } },
        };
        // For each state, every colour in present must be found and every colour in absent must
        // not.
        for (const auto& c : cases)
        {
            for (auto colour : c.present)
                EXPECT_TRUE (filterIconCarries (c.image, colour)) << resource << " " << c.state << " lacks " << colour.toDisplayString (true);
            for (auto colour : c.absent)
                EXPECT_FALSE (filterIconCarries (c.image, colour)) << resource << " " << c.state << " has " << colour.toDisplayString (true);
        }
    }
}
