// One row of the browser's preset list: its columns, and what it shows selected, hovered, under
// the type filters, for each preset type and when the list hands it another preset.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "presetui/PresetFonts.h"
#include "tests/editor/EditorPictures.h"
#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include <optional>

using namespace preset_browser_test;
using Row = PresetWindow::PresetModel::PresetListComp;

namespace
{
// The size the browser's list gives each row, as the list test below also checks (31 high). The
// three column rectangles are where the check mark, the path icon and the effect icon fall at that
// size, so the tests look for ink only inside them.
constexpr int rowWidth = 508, rowHeight = 31;
const juce::Rectangle<int> checkColumn (0, 0, 22, rowHeight), pathColumn (168, 0, 137, rowHeight),
    effectColumn (305, 0, 137, rowHeight);

// Builds a row outside any list for the named library preset, with the rig's manager and
// favourites so its heart can follow that preset's mark. The bounds are set here because the label
// and heart are placed from the row's size.
std::unique_ptr<Row> makeRow (BrowserRig& rig, const juce::String& name)
{
    auto row = std::make_unique<Row> (*rig.manager, rig.preset (name), rig.favourites());
    row->setBounds (0, 0, rowWidth, rowHeight);
    return row;
}

// The row's own drawing, without its children (name and heart).
juce::Image paintRow (Row& row)
{
    // An image of the row's own size, so pixel coordinates match the column rectangles directly.
    auto image = editor_test::blankImage (row.getWidth(), row.getHeight());
    juce::Graphics g (image);
    row.paint (g);
    return image;
}

// True when anything was drawn inside the area; an empty ink rectangle means it stayed blank.
bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    return ! editor_test::inkBounds (image, area).isEmpty();
}
} // namespace

// The label starts after the 22-pixel check column and is 146 wide, so it ends at 168, where the
// path column begins. In the 100-wide case it is cut to 100 - 22 = 78. The heart stays 16 by 16 in
// every case; only its position moves.
TEST (PresetListRow, ColumnsAndTheHeartFollowTheRowSize)
{
    BrowserRig rig;
    auto row = makeRow (rig, "X");

    const struct
    {
        int width, height;
        juce::Rectangle<int> label, heart;
    } cases[] = {
        { 508, 31, { 22, 0, 146, 31 }, { 462, 8, 16, 16 } },
        { 508, 32, { 22, 0, 146, 32 }, { 462, 9, 16, 16 } },
        { 498, 24, { 22, 0, 146, 24 }, { 462, 5, 16, 16 } },
        // Clipped: the heart's column shrinks to what is left, and the heart stays centred in it.
        { 470, 31, { 22, 0, 146, 31 }, { 448, 8, 16, 16 } },
        { 100, 31, { 22, 0, 78, 31 }, { 92, 8, 16, 16 } },
    };
    // setSize lays the children out at once, so their bounds can be read without pumping messages.
    for (const auto& c : cases)
    {
        row->setSize (c.width, c.height);
        EXPECT_EQ (row->getNameLabel().getBounds(), c.label) << c.width << " x " << c.height;
        EXPECT_EQ (row->getFavouriteButton().getBounds(), c.heart) << c.width << " x " << c.height;
    }
}

TEST (PresetListRow, SelectedAndHoveredNames)
{
    BrowserRig rig;
    auto row = makeRow (rig, "X");
    auto& label = row->getNameLabel();
    EXPECT_EQ (label.getText(), "X");

    // Selection wins over hover for the colour: a selected row is sidebar blue whether hovered or
    // not, and hover alone gives the literal grey. Either state makes the name bold, but only
    // selection draws the check mark.
    const struct
    {
        bool selected, hovered;
        juce::Colour colour;
        bool bold, checkmark;
    } cases[] = {
        { false, false, colors::mainControl, false, false },
        { true, false, colors::sidebarBlue, true, true },
        { false, true, juce::Colour (0xff615e5c), true, false },
        { true, true, colors::sidebarBlue, true, true },
    };
    for (const auto& c : cases)
    {
        // Each case sets both states, so nothing carries over from the case before.
        row->setSelected (c.selected);
        row->setHovered (c.hovered);
        const auto where = juce::String::formatted ("selected %d hovered %d", c.selected, c.hovered);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), c.colour) << where;
        // Typeface and height are both checked, so a font of the right face at the wrong size
        // still fails.
        EXPECT_EQ (label.getFont().getTypefacePtr(), (c.bold ? getLabelsBoldFont() : getLabelsFont()).getTypefacePtr()) << where;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), (c.bold ? getLabelsBoldFont() : getLabelsFont()).getHeight()) << where;

        // Only the row's own paint is drawn, so any ink in the check column is the check mark
        // itself.
        const auto image = paintRow (*row);
        EXPECT_EQ (hasInk (image, checkColumn), c.checkmark) << where;
        if (c.checkmark)
        {
            // The most opaque pixel is the stroke's core, so anti-aliased edges don't pull the
            // colour away.
            EXPECT_TRUE (editor_test::closeTo (strongestPixel (image, checkColumn), colors::sidebarBlue)) << where;
        }
    }
}

// Both icons for type 6, one for 2 or 4, none for 0; their copy follows the filters first, then hover.
TEST (PresetListRow, TypeIconsAndTheirCopies)
{
    BrowserRig rig;
    // An icon's copy is plain, hover or active; a case with both hover and the icon's filter on
    // expects active, so the filter wins.
    const juce::Colour plain = colors::mainControl, hover (0xff615e5c), active (0xffa4a7e5);

    // A nullopt column must stay blank. The icons follow the file type: X (.kva) and W (.kval)
    // have both, Y (.kvp) only the path, Z (.kve) only the effect, and T, of no known type, none
    // even when hovered with both filters on.
    const struct
    {
        const char* preset;
        bool hovered, pathFilter, effectFilter;
        std::optional<juce::Colour> path, effect;
    } cases[] = {
        { "X", false, false, false, plain, plain },
        { "Y", false, false, false, plain, std::nullopt },
        { "Z", false, false, false, std::nullopt, plain },
        { "T", false, false, false, std::nullopt, std::nullopt },
        { "T", true, true, true, std::nullopt, std::nullopt },
        { "X", true, false, false, hover, hover },
        { "X", false, true, false, active, plain },
        { "X", true, true, false, active, hover },
        { "X", true, false, true, hover, active },
        { "W", false, true, true, active, active },
    };
    for (const auto& c : cases)
    {
        // A fresh row for each case, so hover and filter state never leak between cases.
        auto row = makeRow (rig, c.preset);
        row->setHovered (c.hovered);
        row->setFilters (c.pathFilter, c.effectFilter);
        const auto image = paintRow (*row);
        const auto where = juce::String::formatted ("%s hovered %d filters %d %d", c.preset, c.hovered, c.pathFilter, c.effectFilter);

        const std::pair<std::optional<juce::Colour>, juce::Rectangle<int>> icons[] = { { c.path, pathColumn }, { c.effect, effectColumn } };
        for (const auto& [colour, column] : icons)
        {
            // ASSERT ends the test on a mismatch, since the colour and position checks below mean
            // nothing without ink.
            ASSERT_EQ (hasInk (image, column), colour.has_value()) << where << " column at " << column.getX();
            if (! colour.has_value())
                continue;
            EXPECT_TRUE (editor_test::closeTo (strongestPixel (image, column), *colour)) << where << " column at " << column.getX() << ": " << strongestPixel (image, column).toDisplayString (true);
            // Centred in its column at its own size.
            const auto ink = editor_test::inkBounds (image, column);
            // One pixel of slack, because a centre falls between pixels: the column's width of 137
            // is odd.
            EXPECT_NEAR (ink.getCentreX(), column.getCentreX(), 1) << where;
            EXPECT_NEAR (ink.getCentreY(), column.getCentreY(), 1) << where;
            // At most 16 wide, so the icon is drawn at its own size and not stretched across the
            // 137-pixel column.
            EXPECT_LE (ink.getWidth(), 16) << where;
        }
    }
}

// The list box recycles rows: a row given another preset shows all of it at once.
TEST (PresetListRow, ARecycledRowShowsItsNewPresetAtOnce)
{
    BrowserRig rig;
    rig.favourites().setFavorite (rig.preset ("Z"), true);
    // Y has only a path icon and isn't a favourite, while Z has only an effect icon and is one.
    // Switching presets therefore flips the name, the heart and both icon columns at once.
    auto row = makeRow (rig, "Y");
    ASSERT_FALSE (row->getFavouriteButton().getToggleState());
    ASSERT_TRUE (hasInk (paintRow (*row), pathColumn));

    row->setPreset (rig.preset ("Z"));
    EXPECT_EQ (row->getNameLabel().getText(), "Z");
    EXPECT_TRUE (row->getFavouriteButton().getToggleState());
    EXPECT_EQ (row->getFavouriteButton().getPreset(), rig.preset ("Z"));
    const auto image = paintRow (*row);
    EXPECT_FALSE (hasInk (image, pathColumn));
    EXPECT_TRUE (hasInk (image, effectColumn));

    // The heart now follows the new preset's mark only.
    rig.favourites().setFavorite (rig.preset ("Y"), true);
    // Unmarking Z is what must turn the heart off; if the heart still followed Y, which was just
    // marked, it would stay on.
    rig.favourites().setFavorite (rig.preset ("Z"), false);
    EXPECT_FALSE (row->getFavouriteButton().getToggleState());
}

// The rows the browser's list makes: selection, filters and recycling reach them.
TEST (PresetListRow, TheListGivesRowsTheirStateAndReusesThem)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.selectCategory ("All");
    ASSERT_TRUE (rig.manager->loadPreset (rig.preset ("Q")));

    // All nine library presets are listed under "All".
    auto rows = rig.visibleRows();
    ASSERT_EQ (rows.size(), 9);
    for (int i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i]->getPreset(), browser.getPresetModel().getDisplayedPresets()[i]);
        // Only Q is selected, because the browser marks the preset just loaded.
        EXPECT_EQ (rows[i]->isSelected(), rows[i]->getPreset().getPresetName().toString() == "Q") << i;
        EXPECT_FALSE (rows[i]->getMouseClickGrabsKeyboardFocus());
        EXPECT_EQ (rows[i]->getHeight(), 31);
    }

    click (browser.getPathFilter());
    const auto filtered = rig.visibleRows();
    // The path filter leaves the seven presets that have a path part: X, Y, W, R, S, Q and F. Z
    // (.kve) and T drop out.
    ASSERT_EQ (filtered.size(), 7);
    for (int i = 0; i < filtered.size(); ++i)
    {
        // Every row after filtering is one of the components from before, so the list reused its
        // rows rather than making new ones.
        EXPECT_TRUE (rows.contains (filtered[i])) << "row " << i << " is a new component";
        EXPECT_EQ (filtered[i]->getPreset(), browser.getPresetModel().getDisplayedPresets()[i]);
    }
    // The path icon's colour on the first filtered row shows that the filter state reached a
    // reused row.
    EXPECT_TRUE (editor_test::closeTo (strongestPixel (paintRow (*filtered[0]), pathColumn), colors::sidebarBlue));
}
