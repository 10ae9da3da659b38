// The preset bar without a display: where its buttons and name go, what they carry, how it draws
// with and without the mouse, the panels its buttons open, and the tooltip switch's preference.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBarRig.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/DrawableHolder.h"

using namespace preset_bar_test;

namespace
{
// The bar alone on black.
juce::Image paintBar (PresetCombo& bar)
{
    // Only the bar's own drawing lands here, since paint leaves out its child buttons; the ARGB
    // image is cleared to opaque black first, so any lit pixel comes from the bar.
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    image.clear (image.getBounds(), juce::Colours::black);
    juce::Graphics g (image);
    bar.paint (g);
    return image;
}

// True at the first pixel in the area brighter than 0.02, so faint edges still count as drawn; an
// empty area has no pixels and gives false.
bool anyLitPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.02f)
                return true;
    return false;
}
} // namespace

// Button bounds are in the bar's own coordinates, and a negative y such as -5 means the button
// reaches above the bar's top edge.
TEST (PresetBar, ButtonsNamesTooltipsAndIcons)
{
    BarRig rig;
    auto& bar = *rig.bar;
    ASSERT_EQ (bar.getBounds(), barArea);

    using Icon = DrawableHolder::DrawableNames;
    struct Case
    {
        juce::ToggleButton& button;
        juce::Rectangle<int> bounds;
        const char* name;
        const char* tooltip;
        int normal, hover, on, onHover;
    };
    // A -1 under on or onHover matches a button that carries no such icon property, because the
    // loop reads each property with -1 as its default; the clear button carries no name and no
    // tooltip.
    const Case cases[] = {
        { bar.getPreviousButton(), { 0, -5, 24, 32 }, "Previous Preset", "Click to load the previous preset.", Icon::arrowLeftDefault,
          Icon::arrowLeftHover, -1, -1 },
        { bar.getNextButton(), { 24, -5, 24, 32 }, "Next Preset", "Click to load the next preset.", Icon::arrowRightDefault,
          Icon::arrowRightHover, -1, -1 },
        { bar.getBrowserButton(), { 48, -5, 24, 32 }, "Preset Browser", "Click to open the preset browser.", Icon::searchDefault,
          Icon::searchHover, -1, -1 },
        { bar.getTooltipButton(), { 410, -6, 30, 32 }, "Tooltip On/Off", "Click to turn the tooltip windows on or off.",
          Icon::infoDefault, Icon::infoHover, Icon::infoOn, Icon::infoHoverOn },
        { bar.getSaveButton(), { 380, -5, 30, 32 }, "Save Preset", "Saves the current settings as a new preset.", Icon::saveDefault,
          Icon::saveOn, -1, -1 },
        { bar.getClearButton(), { 357, 2, 16, 18 }, "", "", Icon::initDefault, Icon::initHover, -1, -1 },
    };

    // The icon set's order is stored in widgets: these are the indexes the bar relies on.
    EXPECT_EQ ((int) Icon::infoDefault, 125);
    EXPECT_EQ ((int) Icon::saveOn, 140);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& properties = c.button.getProperties();
        EXPECT_EQ (c.button.getBounds(), c.bounds);
        EXPECT_EQ (c.button.getName(), c.name);
        EXPECT_EQ (c.button.getTooltip(), c.tooltip);
        // Each icon property is read with a default of -1, so a property the button lacks compares
        // equal only to a -1 in the case.
        EXPECT_EQ ((int) properties.getWithDefault (sDrawableDefaultIdentifier, -1), c.normal);
        EXPECT_EQ ((int) properties.getWithDefault (sDrawableHoverIdentifier, -1), c.hover);
        EXPECT_EQ ((int) properties.getWithDefault (sDrawableOnIdentifier, -1), c.on);
        EXPECT_EQ ((int) properties.getWithDefault (sDrawableOnHoverIdentifier, -1), c.onHover);
        // The default here is 0.0, so a button with no scale factor property fails instead of
        // passing as 1.0.
        EXPECT_EQ ((double) properties.getWithDefault (zod::gui::sScaleFactorIdentifier, 0.0), 1.0);
        // Only the tooltip switch keeps a state.
        EXPECT_EQ (c.button.getClickingTogglesState(), &c.button == &bar.getTooltipButton());
        EXPECT_EQ (c.button.getParentComponent(), &bar);
    }
    EXPECT_EQ ((double) bar.getClearButton().getProperties().getWithDefault (zod::gui::sPlacementIdentifier, 0.0), 128.0);

    // The bar itself opens the browser, and the browser takes a click on it for its own.
    EXPECT_EQ (bar.getName(), "Preset Browser");
    EXPECT_EQ (bar.getTooltip(), "Click to open the preset browser.");
    // The text area runs from x 82 to 330 of the 440-pixel bar, leaving the buttons' columns on
    // either side; later tests use it as the name's box.
    EXPECT_EQ (bar.getTextArea(), juce::Rectangle<int> (82, 2, 248, 32));

    // A new factor reaches the buttons; the layout stays in the bar's own pixels.
    bar.setScaleFactor (1.5f);
    // The base area scales with the factor: (190, 45, 440, 32) at 1.5 gives x 285, y 67.5 rounded
    // to 68, width 660 and height 48.
    bar.setBounds (bar.getScaledBounds());
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (285, 68, 660, 48));
    for (const auto& c : cases)
        EXPECT_EQ ((double) c.button.getProperties()[zod::gui::sScaleFactorIdentifier], 1.5) << c.name;
    // The buttons take the new height, 48, but keep their own widths: the previous button stays at
    // x 0, and the tooltip switch moves from 410 to 630, still ending at the bar's right edge (630
    // + 30 = 660).
    EXPECT_EQ (bar.getPreviousButton().getBounds(), juce::Rectangle<int> (0, -5, 24, 48));
    EXPECT_EQ (bar.getTooltipButton().getBounds(), juce::Rectangle<int> (630, -6, 30, 48));
}

TEST (PresetBar, AwayOnlyTheNameShowsOverItTheButtonsAndTheUnderline)
{
    BarRig rig;
    auto& bar = *rig.bar;
    juce::Array<juce::Component*> buttons { &bar.getPreviousButton(), &bar.getNextButton(), &bar.getBrowserButton(),
                                            &bar.getClearButton(), &bar.getSaveButton(), &bar.getTooltipButton() };

    // Shown at first; hidden from the first tick on, with the mouse away from the bar.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return ! buttons[0]->isVisible(); }, 30000));
    for (auto* b : buttons)
        EXPECT_FALSE (b->isVisible()) << b->getName();
    EXPECT_FALSE (bar.isHovered());

    const auto textArea = bar.getTextArea();
    auto away = paintBar (bar);
    EXPECT_TRUE (anyLitPixel (away, textArea));
    // With the mouse away, the bottom row stays dark, so no underline is drawn.
    EXPECT_FALSE (anyLitPixel (away, { 0, bar.getHeight() - 1, bar.getWidth(), 1 }));

    bar.setHoveredState (true);
    for (auto* b : buttons)
        EXPECT_TRUE (b->isVisible()) << b->getName();
    // The expected red comes from 0.75 × 0.4 = 0.3 of 255, about 76.5, and red equal to blue keeps
    // the line grey.
    auto over = paintBar (bar);
    // White at 0.75 × 0.4 over black, the whole width.
    for (int x : { 0, 5, 219, 439 })
    {
        const auto pixel = over.getPixelAt (x, bar.getHeight() - 1);
        EXPECT_NEAR (pixel.getRed(), 77, 2) << x;
        EXPECT_EQ (pixel.getRed(), pixel.getBlue()) << x;
    }
    // A row three pixels above the bottom, across the 82 pixels left of the text area, stays dark
    // even when hovered.
    EXPECT_FALSE (anyLitPixel (over, { 0, bar.getHeight() - 3, 82, 1 }));
}

TEST (PresetBar, ALongNameStaysOnOneLineInsideTheTextArea)
{
    BarRig rig;
    auto& bar = *rig.bar;
    // Each space becomes " Wide ", so the name grows far past the 248-pixel text area; the bar
    // takes the shown name from the file name without its extension, as the next check confirms.
    const auto longName = juce::String ("A preset whose name goes on and on and on far beyond the bar").replace (" ", " Wide ");
    bar.presetChanged (PresetManager::Preset (rig.userFolder().getChildFile (longName + ".kva"), PresetManager::UserCat));
    EXPECT_EQ (bar.getShownPreset().getPresetName().toString(), longName);

    const auto image = paintBar (bar);
    const auto text = bar.getTextArea();
    // Nothing left or right of the text area, so the name was cut rather than spilled; and one line.
    EXPECT_TRUE (anyLitPixel (image, text));
    // The strips left of x 82 and right of x 330 must stay unlit, while the last 30 pixels inside
    // the area must be lit, so the name is cut at the area's right end and not short of it.
    EXPECT_FALSE (anyLitPixel (image, { 0, 0, text.getX(), bar.getHeight() }));
    EXPECT_FALSE (anyLitPixel (image, { text.getRight(), 0, bar.getWidth() - text.getRight(), bar.getHeight() }));
    EXPECT_TRUE (anyLitPixel (image, { text.getRight() - 30, 0, 30, bar.getHeight() })) << "the cut name reaches the right end";
}

TEST (PresetBar, ANameTooWideShrinksToElevenPointsBeforeItIsCut)
{
    BarRig rig;
    auto& bar = *rig.bar;
    const auto text = bar.getTextArea().toFloat();
    // The widths in the cases below are judged against this 248-pixel width.
    ASSERT_EQ (text.getWidth(), 248.0f);

    struct Case
    {
        const char* name;
        bool shrinks, cut;
    };
    // Each case says whether the name must drop below the full 16 points and whether it must also
    // lose characters and end in "...".
    const Case cases[] {
        { "Orbit", false, false },
        { "Welcome to Kinora Vastel", true, false },
        { "Slow Drift Through A Very Long Hall", true, false },
        { "A preset whose name is far too long for the bar to hold", true, true },
    };

    const auto show = [&] (const juce::String& name)
    {
        bar.presetChanged (PresetManager::Preset (rig.userFolder().getChildFile (name + ".kva"), PresetManager::UserCat));
        return bar.layOutName();
    };
    // The vertical centre of "Orbit" at full size is the line every other name must sit on,
    // whatever its point size.
    const auto fullSizeLineCentre = show ("Orbit").getBoundingBox (0, -1, true).getCentreY();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto glyphs = show (c.name);
        ASSERT_GT (glyphs.getNumGlyphs(), 0);

        juce::String shown;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        const auto size = bar.getNameFont().getHeightInPoints();
        const auto box = glyphs.getBoundingBox (0, -1, true);

        // A name counts as cut exactly when the glyphs spell something other than the whole name.
        EXPECT_EQ (shown == c.name, ! c.cut) << shown;
        if (c.cut)
        {
            EXPECT_TRUE (shown.endsWith ("...")) << shown;
            // A cut comes only once the font has reached the smallest point height, so a cut name
            // is always at that size.
            EXPECT_NEAR (size, PresetCombo::smallestNamePointHeight, 1.0e-3f);
        }
        if (c.shrinks)
        {
            EXPECT_LT (size, 16.0f);
            EXPECT_GE (size, PresetCombo::smallestNamePointHeight);
            // A shrunk name must still fill the area to within 8 pixels, or 12 when cut and ending
            // in "...", so the font was made no smaller than the fit needed.
            EXPECT_GT (box.getWidth(), text.getWidth() - (c.cut ? 12.0f : 8.0f)) << "no smaller than it takes to fit";
        }
        else
        {
            EXPECT_NEAR (size, 16.0f, 1.0e-3f);
        }
        // Half a pixel of slack on either side allows for rounding in the glyph layout.
        EXPECT_GE (box.getX(), text.getX() - 0.5f);
        EXPECT_LE (box.getRight(), text.getRight() + 0.5f);
        // One line, on the middle of the full-size name's line.
        EXPECT_NEAR (box.getCentreY(), fullSizeLineCentre, 0.5f);
    }
}

TEST (PresetBar, SaveAndClearShowOnePanelAtATime)
{
    BarRig rig;
    auto& bar = *rig.bar;
    auto& save = *rig.save;
    auto& clear = *rig.clear;

    // pressButton pumps the message queue, so the panel's visibility has changed by the time it is
    // checked.
    pressButton (bar.getSaveButton());
    EXPECT_TRUE (save.isVisible());
    EXPECT_FALSE (clear.isVisible());

    pressButton (bar.getClearButton());
    EXPECT_TRUE (clear.isVisible());
    EXPECT_FALSE (save.isVisible());
    // The panel opened last becomes the host's topmost child, drawn over the other panel and the
    // bar.
    EXPECT_EQ (rig.host.getIndexOfChildComponent (&clear), rig.host.getNumChildComponents() - 1);

    pressButton (bar.getSaveButton());
    EXPECT_TRUE (save.isVisible());
    EXPECT_FALSE (clear.isVisible());
    EXPECT_EQ (rig.host.getIndexOfChildComponent (&save), rig.host.getNumChildComponents() - 1);

    // The browser button opens and closes the browser.
    pressButton (bar.getBrowserButton());
    EXPECT_TRUE (rig.browser->isVisible());
    // A second press on the browser button closes the browser it opened.
    pressButton (bar.getBrowserButton());
    EXPECT_FALSE (rig.browser->isVisible());
}

TEST (PresetBar, ShowsTheCurrentPreset)
{
    BarRig rig;
    // Both presets go into the user folder; loading "One" and pumping lets the bar catch up with
    // the manager before it is checked.
    for (const auto* name : { "One", "Two" })
        ASSERT_TRUE (rig.manager->savePreset (juce::String (name)));
    const auto file = rig.userFolder().getChildFile ("One.kva");
    ASSERT_TRUE (rig.manager->loadPreset (rig.manager->createPresetFromFile (file)));
    test_support::pumpMessages (50);
    EXPECT_EQ (rig.bar->getShownPreset().getPresetFile(), file);

    // Next must leave "One", and the bar must then show whatever preset the manager now holds.
    pressButton (rig.bar->getNextButton());
    EXPECT_NE (rig.manager->getCurrentPreset().getPresetFile(), file);
    EXPECT_EQ (rig.bar->getShownPreset(), rig.manager->getCurrentPreset());
}

TEST (PresetBar, TheFirstBarStoresTooltipsOnAsTextThenTheSwitchWritesABoolean)
{
    PanelsRig rig;
    auto& preferences = rig.preferences();
    // PanelsRig builds no bar, so nothing has written the preference yet.
    ASSERT_TRUE (preferences.getProperty (PresetCombo::tooltipsEnabledKey).isVoid());

    PresetWindow browser (*rig.manager, rig.favourites());
    PresetCombo bar (*rig.manager, rig.favourites(), preferences, browser, *rig.save, *rig.clear);
    // Constructing the bar writes the default at once, stored as the text "true" and not as a
    // boolean.
    const auto stored = preferences.getProperty (PresetCombo::tooltipsEnabledKey);
    EXPECT_TRUE (stored.isString());
    EXPECT_EQ (stored.toString(), "true");

    // From the first tick the switch turns on and the stored value becomes a real boolean.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return bar.getTooltipButton().getToggleState(); }, 30000));
    EXPECT_TRUE (preferences.getProperty (PresetCombo::tooltipsEnabledKey).isBool());
    EXPECT_TRUE ((bool) preferences.getProperty (PresetCombo::tooltipsEnabledKey));

    // A press flips the switch and writes false as a boolean straight away.
    pressButton (bar.getTooltipButton());
    EXPECT_FALSE (bar.getTooltipButton().getToggleState());
    const auto off = preferences.getProperty (PresetCombo::tooltipsEnabledKey);
    EXPECT_TRUE (off.isBool());
    EXPECT_FALSE ((bool) off);

    // A stored value, whoever wrote it, moves the switch at the next tick; an existing value is
    // never replaced by the default.
    preferences.setProperty (PresetCombo::tooltipsEnabledKey, true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return bar.getTooltipButton().getToggleState(); }, 30000));
    // A second bar finds a value already stored, so it writes no text default over the boolean.
    PresetCombo second (*rig.manager, rig.favourites(), preferences, browser, *rig.save, *rig.clear);
    EXPECT_TRUE (preferences.getProperty (PresetCombo::tooltipsEnabledKey).isBool());
}
