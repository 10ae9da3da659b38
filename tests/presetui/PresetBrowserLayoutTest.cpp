// Where the browser puts its parts in a panel of the hexagon's size, and the panel it paints.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "tests/editor/EditorPictures.h"
#include "framework/zod_gui/Colours.h"

using namespace preset_browser_test;

// With the browser at the size the rig gives it, each part's bounds are compared exactly. The left
// column runs from the close button and category list down to the three filter toggles, and the
// right column holds four headings at y 56 above the preset list.
TEST (PresetBrowserLayout, PartsInAPanelOf796By688)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    const struct
    {
        const char* part;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { "close", browser.getCloseButton(), { 748, 36, 12, 12 } },
        { "Category", browser.getCategoryLabel(), { 36, 44, 168, 18 } },
        { "category list", browser.getCategoryList(), { 44, 80, 168, 408 } },
        { "Filters", browser.getFiltersLabel(), { 44, 488, 168, 16 } },
        { "favourites filter", browser.getFavouritesFilter(), { 44, 520, 168, 28 } },
        { "path filter", browser.getPathFilter(), { 44, 556, 168, 28 } },
        { "effect filter", browser.getEffectFilter(), { 44, 592, 168, 28 } },
        { "NAME", browser.getHeading (0), { 270, 56, 146, 10 } },
        { "PATH & CURSOR", browser.getHeading (1), { 416, 56, 137, 10 } },
        { "FX & MAPPING", browser.getHeading (2), { 553, 56, 137, 10 } },
        { "FAVOURITE", browser.getHeading (3), { 678, 56, 80, 10 } },
        { "preset list", browser.getPresetList(), { 248, 84, 508, 564 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.bounds) << c.part;

    // The list names and row heights are checked alongside the bounds.
    EXPECT_EQ (browser.getPresetList().getRowHeight(), 31);
    EXPECT_EQ (browser.getPresetList().getName(), "Plugin Box");
    EXPECT_EQ (browser.getCategoryList().getName(), "Category Box");

    // Each label's text, justification and text colour. Only NAME and the two left-column labels
    // are left-aligned; the other headings are centred.
    const struct
    {
        juce::Label& label;
        const char* text;
        juce::Justification justification;
    } labels[] = {
        { browser.getCategoryLabel(), "Category", juce::Justification::centredLeft },
        { browser.getFiltersLabel(), "Filters", juce::Justification::centredLeft },
        { browser.getHeading (0), "NAME", juce::Justification::centredLeft },
        { browser.getHeading (1), "PATH & CURSOR", juce::Justification::centred },
        { browser.getHeading (2), "FX & MAPPING", juce::Justification::centred },
        { browser.getHeading (3), "FAVOURITE", juce::Justification::centred },
    };
    for (const auto& l : labels)
    {
        EXPECT_EQ (l.label.getText(), l.text);
        EXPECT_EQ (l.label.getJustificationType(), l.justification) << l.text;
        EXPECT_EQ (l.label.findColour (juce::Label::textColourId), colors::mainControl) << l.text;
    }
}

// A smaller panel squeezes the strips instead of overlapping them or going negative.
TEST (PresetBrowserLayout, ATinyPanelGivesEmptyStrips)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    // Sizes from zero up to 260 by 200, all far smaller than the normal panel.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 30), juce::Point<int> (260, 200) })
    {
        browser.setSize (size.x, size.y);
        for (auto* child : browser.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The preset list's row height must stay at least 1 even when its area has no height.
        EXPECT_GE (browser.getPresetList().getRowHeight(), 1);
        // jmax keeps the image at least one pixel each way for the 0 by 0 case. The test then
        // needs only that painting finishes.
        auto image = editor_test::blankImage (juce::jmax (1, size.x), juce::jmax (1, size.y));
        juce::Graphics g (image);
        browser.paintEntireComponent (g, false);
    }
}

TEST (PresetBrowserLayout, OnePanelWithRoundedOuterCorners)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    const auto image = editor_test::paintComponent (browser);
    const juce::Colour fill (0xff2e313a);

    // Margins stay clear; the panel is filled in both columns and across their seam.
    for (auto p : { juce::Point<int> (10, 300), juce::Point<int> (786, 300), juce::Point<int> (400, 10), juce::Point<int> (400, 678) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    // Points 235 and 237 lie on either side of the seam at x 236, near the top and bottom edges.
    // They must hold the plain fill, so the panel is continuous there.
    for (auto p : { juce::Point<int> (30, 400), juce::Point<int> (230, 30), juce::Point<int> (235, 20), juce::Point<int> (237, 20),
                    juce::Point<int> (235, 667), juce::Point<int> (237, 667), juce::Point<int> (700, 660) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), fill) << p.toString();

    // Outer corners are cut by the radius.
    for (auto p : { juce::Point<int> (20, 20), juce::Point<int> (775, 20), juce::Point<int> (20, 667), juce::Point<int> (775, 667) })
        EXPECT_LT (image.getPixelAt (p.x, p.y).getAlpha(), 200) << p.toString();

    // The rule under the headings is lighter, the seam between the columns a shade darker.
    EXPECT_GT (image.getPixelAt (400, 72).getBrightness(), fill.getBrightness() + 0.05f);
    // Row 73 is already the plain fill, so the lighter rule is one pixel high at y 72. It does not
    // reach x 247 or x 757.
    EXPECT_EQ (image.getPixelAt (400, 73), fill);
    EXPECT_EQ (image.getPixelAt (247, 72), fill);
    EXPECT_EQ (image.getPixelAt (757, 72), fill);
    // The seam is darker at y 300 but plain fill at y 660, so it stops before the bottom of the
    // panel.
    EXPECT_LT (image.getPixelAt (236, 300).getBrightness(), fill.getBrightness());
    EXPECT_EQ (image.getPixelAt (236, 660), fill);
}
