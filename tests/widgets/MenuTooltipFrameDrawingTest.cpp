/*
 * Pixel tests for two look-and-feel classes: popup menu backgrounds and items, combo box layout,
 * labels inside disabled panels, tooltip placement and drawing, the resizable frame and the level
 * meter. Each test draws through one look-and-feel method into a blank image from editor_test and
 * checks it with inkBounds, maxAlpha, closeTo or sameImages against exact pixels, colours or a
 * reference drawing. Component properties set through the zod::gui identifiers are the switches
 * that change what these methods draw, so several tests draw once, set a property and draw again.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/editor/EditorPictures.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/DrawPopUpMenuLnF.h"

namespace
{
// Builds a menu item with the given id, text and tick, the three things PathMenu varies between
// drawings.
juce::PopupMenu::Item item (int id, const juce::String& text, bool ticked = false)
{
    juce::PopupMenu::Item i (text);
    i.itemID = id;
    i.isTicked = ticked;
    return i;
}
} // namespace

TEST (MenuDrawing, CreativeMenus)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    // CreativeLookAndFeel menus have no border, against 20 px for DrawPopUpMenuLnF below.
    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 0);

    auto background = editor_test::blankImage (200, 100);
    {
        juce::Graphics g (background);
        lnf.drawPopupMenuBackground (g, 200, 100);
    }
    // The centre carries the menu fill, compared with tolerance, while the corner (0, 0) stays
    // fully transparent.
    EXPECT_TRUE (editor_test::closeTo (background.getPixelAt (100, 50), juce::Colour (0xeb475063)));
    EXPECT_EQ (background.getPixelAt (0, 0).getAlpha(), 0);

    // Text only, from x + 22: no highlight fill, no tick; an empty item (a separator) draws nothing.
    auto items = editor_test::blankImage (200, 60);
    {
        juce::Graphics g (items);
        // The first item is active, highlighted and ticked, has no submenu and a shortcut; the
        // second is a separator with empty text.
        lnf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, true, false, "Highlighted", "Ctrl+H", nullptr, nullptr);
        lnf.drawPopupMenuItem (g, { 0, 30, 200, 30 }, true, true, true, false, false, "", "", nullptr, nullptr);
    }
    const auto ink = editor_test::inkBounds (items);
    // Ink begins at x 22 or later and ends before 140, so neither a tick at the left nor the
    // "Ctrl+H" shortcut at the right is drawn.
    EXPECT_GE (ink.getX(), 22);
    EXPECT_LT (ink.getRight(), 140) << "no shortcut text at the right";
    EXPECT_TRUE (editor_test::inkBounds (items, { 0, 30, 200, 30 }).isEmpty());
    EXPECT_TRUE (editor_test::isBlue (items.getPixelAt (ink.getX() + 1, 15)) || editor_test::maxAlpha (items, ink) > 0);

    int w = 0, h = 0;
    for (const char* text : { "Mouse On", "Mouse Off" })
    {
        // "Mouse On" and "Mouse Off" both get a fixed 160 x 40 whatever their text width, while
        // "Mouse" gets another height.
        lnf.getIdealPopupMenuItemSizeWithOptions (text, false, 20, w, h, {});
        EXPECT_EQ (w, 160) << text;
        EXPECT_EQ (h, 40) << text;
    }
    lnf.getIdealPopupMenuItemSizeWithOptions ("Mouse", false, 20, w, h, {});
    EXPECT_NE (h, 40);
}

TEST (MenuDrawing, PathMenu)
{
    DrawPopUpMenuLnF lnf (&editor_test::icons());
    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 20);

    auto background = editor_test::blankImage (200, 120);
    {
        juce::Graphics g (background);
        lnf.drawPopupMenuBackgroundWithOptions (g, 200, 120, {});
    }
    // Inside the 20 px border the background stays transparent; the only ink is the 160 x 80 panel
    // at (20, 20) in one exact colour.
    EXPECT_EQ (background.getPixelAt (10, 60).getAlpha(), 0);
    EXPECT_EQ (background.getPixelAt (100, 60), juce::Colour (0xff414452));
    EXPECT_EQ (editor_test::inkBounds (background), juce::Rectangle<int> (20, 20, 160, 80));

    // Item 1 loses 10 px at its top, the others at their bottom.
    const auto drawItem = [&lnf] (const juce::PopupMenu::Item& i, bool highlighted)
    {
        auto image = editor_test::blankImage (200, 40);
        juce::Graphics g (image);
        lnf.drawPopupMenuItemWithOptions (g, { 0, 0, 200, 40 }, highlighted, i, {});
        return image;
    };
    const auto first = editor_test::inkBounds (drawItem (item (1, "Mouse On"), false));
    const auto second = editor_test::inkBounds (drawItem (item (2, "Mouse On"), false));
    // Item 1's ink begins 10 px lower than item 2's and no higher than y 10.
    EXPECT_EQ (first.getY() - second.getY(), 10);
    EXPECT_GE (first.getY(), 10);

    // A ticked "Mouse Off" shows icon 39 in its 20 x 20 box and its text in the full accent.
    const auto ticked = drawItem (item (2, "Mouse Off", true), false);
    // The reference draws the mouseNotClickedOn drawable stretched into the same 20 x 20 box at
    // (42, 5), and sameImages compares only that region of both images.
    const juce::Rectangle<int> iconBox (42, 5, 20, 20);
    auto expectedIcon = editor_test::blankImage (200, 40);
    {
        juce::Graphics g (expectedIcon);
        editor_test::icons().getDrawable (DrawableHolder::mouseNotClickedOn)->drawWithin (g, iconBox.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    EXPECT_TRUE (editor_test::sameImages (ticked.getClippedImage (iconBox).createCopy(), expectedIcon.getClippedImage (iconBox).createCopy()));
    // Some pixel right of x 70 in the top 30 rows reaches alpha 255, and every fully opaque pixel
    // there must be exactly sidebarBlue, so ticked text uses that colour alone.
    const juce::Rectangle<int> textArea (70, 0, 130, 30);
    EXPECT_EQ (editor_test::maxAlpha (ticked, textArea), 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 70; x < 200; ++x)
        {
            if (ticked.getPixelAt (x, y).getAlpha() == 255)
            {
                ASSERT_EQ (ticked.getPixelAt (x, y), colors::sidebarBlue) << x << ", " << y;
            }
        }

    // Highlighted only: the accent at half alpha, and the lit icon.
    const auto highlighted = drawItem (item (2, "Mouse Off"), true);
    // Highlighted but not ticked, the strongest text alpha is 128 plus or minus 1, and the icon
    // region differs from the plain drawing.
    EXPECT_NEAR (editor_test::maxAlpha (highlighted, textArea), 128, 1);
    const auto plain = drawItem (item (2, "Mouse Off"), false);
    EXPECT_FALSE (editor_test::sameImages (highlighted.getClippedImage (iconBox).createCopy(), plain.getClippedImage (iconBox).createCopy()));
}

TEST (ComboBoxDrawing, DisplayNameMovesTheNameUnderTheBox)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    juce::ComboBox box ("Routing");
    box.setSize (120, 60);
    juce::Label label;

    // Without the display-name property the label fills (0, 2, 100, 56) in greyLinesButtons.
    lnf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 2, 100, 56));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), colors::greyLinesButtons);

    // With the property the label moves up to (0, 0, 89, 38), centred, blue and named after the
    // box.
    box.getProperties().set (zod::gui::sDisplayNameIdentifier, true);
    lnf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 89, 38));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), colors::sidebarBlue);
    EXPECT_EQ (label.getName(), "Routing");
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));

    auto image = editor_test::blankImage (120, 60);
    {
        juce::Graphics g (image);
        lnf.drawComboBox (g, 120, 60, false, 0, 0, 120, 60, box);
    }
    // The name in the bottom strip; above it the area (0, 0, 120, 44) loses 7 px and 1 on each side,
    // so the frame runs from y = 1 to 36, its 1-px line reaching into rows 0 and 36.
    EXPECT_FALSE (editor_test::inkBounds (image, { 0, 44, 120, 16 }).isEmpty());
    EXPECT_EQ (editor_test::inkBounds (image, { 0, 0, 120, 44 }), juce::Rectangle<int> (0, 0, 120, 37));

    // Pressed: outline and arrow in the accent.
    auto down = editor_test::blankImage (120, 60);
    {
        juce::Graphics g (down);
        lnf.drawComboBox (g, 120, 60, true, 0, 0, 120, 60, box);
    }
    // Pressed, the point (60, 1) on the frame's top line is blue.
    EXPECT_TRUE (editor_test::isBlue (down.getPixelAt (60, 1)));
}

TEST (LabelDrawing, HalfAlphaInsideADisabledPanel)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    juce::Component panel;
    juce::Label label ({}, "MWM");
    panel.addAndMakeVisible (label);
    label.setBounds (0, 0, 80, 24);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    const auto draw = [&]
    {
        auto image = editor_test::blankImage (80, 24);
        juce::Graphics g (image);
        lnf.drawLabel (g, label);
        return editor_test::maxAlpha (image, image.getBounds());
    };
    EXPECT_EQ (draw(), 255);
    // Only the parent panel gets the property; the label itself stays enabled, yet its strongest
    // alpha drops to about half.
    panel.getProperties().set (zod::gui::sEnabledIdentifier, false);
    EXPECT_TRUE (label.isEnabled());
    EXPECT_NEAR (draw(), 128, 1);
}

TEST (TooltipBounds, PlacementAndSize)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    const juce::Rectangle<int> screen (0, 0, 1920, 1200);
    const juce::String titleOnly ("Delay Time");

    struct Case
    {
        const char* name;
        juce::Point<int> cursor;
        juce::Rectangle<int> parent;
        juce::Rectangle<int> expected;
    };
    // Title-only tooltips measure 390 x 138, sit right of the cursor and are centred on it: 500 -
    // 69 = 431; near the right edge they end at the cursor, 1700 - 390 = 1310; near the bottom
    // they end there, 1190 - 138 = 1052; near the top they start at the cursor's y and move left
    // to 500 - 390 = 110, clamped to 0 when that is negative; a small parent caps the size at 300
    // wide or 100 high.
    const Case cases[] = {
        { "right of the cursor, centred", { 500, 500 }, screen, { 500, 431, 390, 138 } },
        { "near the right edge: left of the cursor", { 1700, 500 }, screen, { 1310, 431, 390, 138 } },
        { "near the bottom-left corner: right and above", { 100, 1190 }, { 0, 0, 1920, 1200 }, { 100, 1052, 390, 138 } },
        { "near the top: clamped below the cursor", { 500, 20 }, screen, { 110, 20, 390, 138 } },
        { "near the top-left corner: clamped to the parent", { 100, 20 }, screen, { 0, 20, 390, 138 } },
        { "narrow parent: clamped, as wide as the parent", { 150, 400 }, { 0, 0, 300, 1200 }, { 0, 400, 300, 138 } },
        { "low parent: as high as the parent", { 500, 50 }, { 0, 0, 1920, 100 }, { 110, 0, 390, 100 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lnf.getTooltipBounds (titleOnly, c.cursor, c.parent), c.expected) << c.name;

    // Each line of the description adds 18 px.
    const auto oneLine = lnf.getTooltipBounds ("Time\r\nShort.", { 500, 500 }, screen);
    // One description line adds 18 px: 138 + 18 = 156.
    EXPECT_EQ (oneLine.getHeight(), 156);
    const auto long_ = lnf.getTooltipBounds ("Time\r\nThe time between the echoes, in milliseconds or as a note value when the delay follows the host tempo.",
                                             { 500, 500 }, screen);
    // The long description wraps to three or more lines, and the height stays 138 plus whole 18 px
    // lines.
    EXPECT_GE (long_.getHeight(), 138 + 18 * 3);
    EXPECT_EQ ((long_.getHeight() - 138) % 18, 0);
}

TEST (TooltipDrawing, PanelInsetAndTitle)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    auto image = editor_test::blankImage (390, 156);
    {
        juce::Graphics g (image);
        lnf.drawTooltip (g, "Feedback\r\nHow much of the echo returns.", 390, 156);
    }
    // The 35 px margin stays clear; the panel is the three fills over each other.
    EXPECT_EQ (editor_test::inkBounds (image), juce::Rectangle<int> (34, 34, 322, 88));
    // The panel colour is sampled at (45, 45), inside the fills and clear of any text.
    const auto panel = image.getPixelAt (45, 45);
    EXPECT_GT (panel.getAlpha(), 240);
    // Title in the top text line, description below it.
    EXPECT_GT (editor_test::maxAlpha (image, { 55, 55, 200, 16 }) , panel.getAlpha() - 1);
    // Counts pixels in the title line, rows 55 to 70 and x 55 to 334, that differ from the panel
    // colour; an empty title before "\r\n" must leave it at 0.
    const auto titleInk = [&] (const juce::Image& im)
    {
        int n = 0;
        for (int y = 55; y < 71; ++y)
            for (int x = 55; x < 335; ++x)
                n += im.getPixelAt (x, y) != panel ? 1 : 0;
        return n;
    };
    EXPECT_GT (titleInk (image), 20);

    auto noTitle = editor_test::blankImage (390, 156);
    {
        juce::Graphics g (noTitle);
        lnf.drawTooltip (g, "\r\nHow much of the echo returns.", 390, 156);
    }
    EXPECT_EQ (titleInk (noTitle), 0);
}

TEST (ResizableFrameDrawing, DashedFrameWithCornerHandles)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    auto image = editor_test::blankImage (120, 80);
    {
        juce::Graphics g (image);
        lnf.drawResizableFrame (g, 120, 80, juce::BorderSize<int> (20));
    }
    // At each corner handle the pixel 4 px in is white while the one on its left edge is black, so
    // the handles are white with a black outline.
    for (auto corner : { juce::Point<int> (6, 6), juce::Point<int> (106, 6), juce::Point<int> (6, 66), juce::Point<int> (106, 66) })
    {
        EXPECT_EQ (image.getPixelAt (corner.x + 4, corner.y + 4), colors::white) << corner.toString();
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y + 4), juce::Colours::black) << corner.toString();
    }
    EXPECT_EQ (editor_test::inkBounds (image), juce::Rectangle<int> (6, 6, 108, 68));
    // Dashes of 5 on, 5 off along the top edge.
    int on = 0;
    // Row 10 from x 16 to 103 spans 88 px, so 5-on, 5-off dashes light about 44; the tolerance of
    // 6 allows for where the pattern starts.
    for (int x = 16; x < 104; ++x)
        on += image.getPixelAt (x, 10).getAlpha() > 100 ? 1 : 0;
    EXPECT_NEAR (on, 44, 6);

    auto empty = editor_test::blankImage (120, 80);
    {
        juce::Graphics g (empty);
        // An empty border draws nothing, and DrawPopUpMenuLnF draws no frame even with a 20 px
        // border.
        lnf.drawResizableFrame (g, 120, 80, {});
        DrawPopUpMenuLnF menuLnf (&editor_test::icons());
        menuLnf.drawResizableFrame (g, 120, 80, juce::BorderSize<int> (20));
    }
    EXPECT_TRUE (editor_test::inkBounds (empty).isEmpty());
}

TEST (MeterDrawing, LevelBarAndText)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    MeterManager::DataSource source;
    MeterComponent meter (source, { 0.0f, 1.0f }, false);
    meter.leaveRefreshTick();
    meter.setSize (22, 63);

    const auto draw = [&] (float value)
    {
        auto image = editor_test::blankImage (22, 63);
        juce::Graphics g (image);
        lnf.drawMeterComponent (meter, g, value);
        return image;
    };
    // The reference text drawn through drawComponentTitleExternal, cropped to the 11 px strip from
    // y 52.
    const auto titleOf = [&] (const juce::String& text)
    {
        auto image = editor_test::blankImage (22, 63);
        juce::Graphics g (image);
        auto area = meter.getLocalBounds();
        lnf.drawComponentTitleExternal (g, &meter, area, text, true);
        return image.getClippedImage ({ 0, 52, 22, 11 }).createCopy();
    };

    // Track: 2 px wide in the middle, white at alpha 0.2, above an 11-px strip; value 1 fills it.
    // The level bar is drawn over the track.
    const auto track = juce::Colours::white.withAlpha (0.2f);
    const auto level = track.overlaidWith (colors::mainControl);
    const auto empty = draw (0.0f);
    // At value 0 only the track shows: 2 px at x 10 and 11, rows 0 to 49.
    EXPECT_EQ (editor_test::inkBounds (empty), juce::Rectangle<int> (10, 0, 2, 50));
    EXPECT_TRUE (editor_test::closeTo (empty.getPixelAt (10, 25), track));
    const auto full = draw (1.0f);
    EXPECT_TRUE (editor_test::closeTo (full.getPixelAt (10, 25), level));
    EXPECT_TRUE (editor_test::closeTo (full.getPixelAt (11, 10), level));
    // Half way: the bar starts at trunc(0.5 x 50) = 25.
    const auto half = draw (0.5f);
    EXPECT_TRUE (editor_test::closeTo (half.getPixelAt (10, 15), track));
    EXPECT_TRUE (editor_test::closeTo (half.getPixelAt (10, 40), level));
    // With neither Title nor Hovered set, the strip under the meter stays empty.
    EXPECT_TRUE (editor_test::inkBounds (draw (1.0f), { 0, 52, 22, 11 }).isEmpty());

    // With "Title" and "Hovered": the level as small text in the strip.
    meter.getProperties().set (zod::gui::sTitleIdentifier, true);
    meter.getProperties().set (zod::gui::sHoveredIdentifier, true);
    // The text for 0 is "-inf", for 1 it is "0dB" and for 0.5 it is "-36dB".
    EXPECT_TRUE (editor_test::sameImages (draw (0.0f).getClippedImage ({ 0, 52, 22, 11 }).createCopy(), titleOf ("-inf")));
    EXPECT_TRUE (editor_test::sameImages (draw (1.0f).getClippedImage ({ 0, 52, 22, 11 }).createCopy(), titleOf (juce::String (0.0f) + "dB")));
    EXPECT_TRUE (editor_test::sameImages (draw (0.5f).getClippedImage ({ 0, 52, 22, 11 }).createCopy(), titleOf (juce::String (-36.0f) + "dB")));
    meter.getProperties().set (zod::gui::sHoveredIdentifier, false);
    // Clearing Hovered while Title is still set empties the strip, so the text needs both.
    EXPECT_TRUE (editor_test::inkBounds (draw (1.0f), { 0, 52, 22, 11 }).isEmpty());
}
