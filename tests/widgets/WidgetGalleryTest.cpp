/*
 * Renders drawing variants of the look-and-feels into PNG contact sheets. Each of the three tests
 * runs at scale 1 and 2, builds one or two Gallery sheets and calls a draw function that lays
 * cells out left to right and wraps them into rows. Gallery owns the image and a Graphics scaled
 * by the factor, so the draw code works in logical units while the pixel size doubles. Each draw
 * function makes a CreativeLookAndFeel the process default for its duration and builds throwaway
 * widgets tagged with property identifiers. It paints them either through explicit look-and-feel
 * calls or through the widget's own painting. The tests assert only that each file was written.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/editor/EditorPictures.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/DrawPopUpMenuLnF.h"
#include "widgets/Fonts.h"

// Every drawing variant at fixed sizes, on the editor's dark background, written as PNGs under
// build/tests/artefacts/ for a person to look at: once at the editor's own size and once at twice
// that ("@2x"), where single-pixel lines can be judged. Cells: variant name above, widget below.
namespace
{
// The editor makes its look-and-feel everyone's default; widgets find their colours in it.
struct ScopedDefaultLookAndFeel
{
    // Widgets that ask for the default look-and-feel now get lnf. In each draw function lnf is
    // declared before this guard, so the guard is destroyed first and lnf is no longer the default
    // by the time it dies.
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lnf) { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    // Passing nullptr returns JUCE to its built-in default, so later code never sees a destroyed
    // look-and-feel as the default.
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// Keeps a cursor (x, y) and the current row height, all in logical units. Cells are placed at the
// cursor and wrap when the row is full.
class Gallery
{
public:
    // At scale 2 the file becomes e.g. "gallery-toggles@2x", and the image is twice the logical
    // width and height, filled with the background colour.
    Gallery (const juce::String& fileName, int width, int height, int scaleFactor)
        : name (scaleFactor == 1 ? fileName : fileName + "@" + juce::String (scaleFactor) + "x"),
          image (editor_test::blankImage (width * scaleFactor, height * scaleFactor, juce::Colour (0xff2c2e37))),
          g (image)
    {
        // After this every coordinate is logical: at scale 2 a 140 x 24 cell covers 280 x 48
        // pixels.
        g.addTransform (juce::AffineTransform::scale ((float) scaleFactor));
        // The width is kept unscaled because the wrap test in cell compares logical positions.
        logicalWidth = width;
    }

    /** Paints `draw` into a cell of w x h at the cursor, with a caption above it. */
    void cell (const juce::String& caption, int w, int h, const std::function<void (juce::Graphics&)>& draw)
    {
        // The row wraps when the cell plus its 16-unit gap would pass the right edge. For example,
        // with width 680, x at 540 and w 140, 540 + 140 + 16 = 696 > 680, so the cell starts a new
        // row.
        if (x + w + 16 > logicalWidth)
            newRow();
        g.setColour (juce::Colours::white.withAlpha (0.45f));
        g.setFont (10.0f);
        // The caption box is at least 90 wide so narrow cells still show a readable caption;
        // longer text is cut with an ellipsis. It takes the 12 units above the cell.
        g.drawText (caption, x, y, juce::jmax (w, 90), 12, juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        // A faint frame one unit outside the cell, whose top sits 14 below the caption's top.
        g.drawRect (x - 1, y + 14 - 1, w + 2, h + 2);
        {
            // The saved state restores origin and clip after draw, so draw sees (0, 0) at the
            // cell's corner, cannot paint outside w x h, and the next cell starts from the sheet's
            // own coordinates.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, y + 14);
            g.reduceClipRegion (0, 0, w, h);
            draw (g);
        }
        // The advance uses the same minimum of 90 as the caption, so a 24-wide cell still takes 90
        // + 16 units.
        x += juce::jmax (w, 90) + 16;
        // The tallest cell in the row, caption included, decides where newRow starts the next row.
        rowHeight = juce::jmax (rowHeight, h + 14);
    }

    void newRow()
    {
        x = 12;
        // When newRow is called twice in a row, the second call adds only the 14-unit gap, because
        // rowHeight is 0 by then.
        y += rowHeight + 14;
        rowHeight = 0;
    }

    juce::File write() { return editor_test::writePng (image, name); }

private:
    juce::String name;
    juce::Image image;
    // Declared after image, so image already exists when g is built from it in the initializer
    // list.
    juce::Graphics g;
    int logicalWidth = 0;
    int x = 12, y = 10, rowHeight = 0;
};

// Paints the component with its children; false keeps the component's own alpha level.
void paintWidget (juce::Graphics& g, juce::Component& c) { c.paintEntireComponent (g, false); }

// Declared ahead of the tests so the TEST bodies can come before the definitions below.
void drawToggles (Gallery& toggles, Gallery& buttons);
void drawSlidersAndKnobs (Gallery& gallery);
void drawMenusTooltipsFramesMeters (Gallery& gallery);
} // namespace

TEST (WidgetGallery, Toggles)
{
    // Each scale builds fresh sheets, so the 1x and @2x files are separate images.
    for (int scale : { 1, 2 })
    {
        Gallery toggles ("gallery-toggles", 680, 640, scale), buttons ("gallery-buttons", 680, 560, scale);
        drawToggles (toggles, buttons);
        // Only the file's existence is checked; the pixels are left for a person to judge.
        EXPECT_TRUE (toggles.write().existsAsFile());
        EXPECT_TRUE (buttons.write().existsAsFile());
    }
}

TEST (WidgetGallery, SlidersAndKnobs)
{
    for (int scale : { 1, 2 })
    {
        Gallery gallery ("gallery-sliders", 680, 600, scale);
        drawSlidersAndKnobs (gallery);
        EXPECT_TRUE (gallery.write().existsAsFile());
    }
}

TEST (WidgetGallery, MenusTooltipsFramesMeters)
{
    for (int scale : { 1, 2 })
    {
        Gallery gallery ("gallery-menus", 680, 900, scale);
        drawMenusTooltipsFramesMeters (gallery);
        EXPECT_TRUE (gallery.write().existsAsFile());
    }
}

namespace
{
void drawToggles (Gallery& toggles, Gallery& buttons)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    ScopedDefaultLookAndFeel asDefault (lnf);
    // Picks which sheet the toggle lambda paints into; it switches to the buttons sheet partway
    // through.
    Gallery* current = &toggles;

    // Builds a fresh ToggleButton for each cell, applies the on state and then setup, and paints
    // it with the given highlight and down flags instead of any real mouse state. The cell's draw
    // runs inside cell, while b still exists.
    const auto toggle = [&] (const juce::String& caption, int w, int h, bool on, bool highlighted, bool down,
                             const std::function<void (juce::ToggleButton&)>& setup)
    {
        juce::ToggleButton b;
        b.setSize (w, h);
        b.setToggleState (on, juce::dontSendNotification);
        setup (b);
        current->cell (caption, w, h, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, b, highlighted, down); });
    };

    // The four combinations of off/on and plain/hover.
    for (auto [on, hl] : { std::pair { false, false }, std::pair { true, false }, std::pair { false, true }, std::pair { true, true } })
        toggle (juce::String ("title ") + (on ? "on" : "off") + (hl ? " hover" : ""), 140, 24, on, hl, false,
                [] (auto& b) { b.setButtonText ("DELAY 1"); b.getProperties().set (zod::gui::sTitleIdentifier, true); });
    current->newRow();

    struct State { const char* name; bool on, hl, down, enabled; };
    // Shared by several rows below; the "disabled" state is toggled on, so the disabled look is
    // shown over an on button, and "on pressed" is highlighted as well.
    const State states[] = { { "off", false, false, false, true }, { "on", true, false, false, true }, { "hover", false, true, false, true },
                              { "on pressed", true, true, true, true }, { "disabled", true, false, false, false } };
    for (const auto& s : states)
        toggle (juce::String ("sliding ") + s.name, 60, 50, s.on, s.hl, s.down, [&] (auto& b) {
            b.setName ("Delay 1");
            b.setEnabled (s.enabled);
            b.getProperties().set (zod::gui::sSlidingToggleIdentifier, true);
        });
    current->newRow();

    for (const auto& s : states)
        toggle (juce::String ("dual ") + s.name, 160, 56, s.on, s.hl, s.down, [&] (auto& b) {
            b.setName ("Sync");
            b.setEnabled (s.enabled);
            b.getProperties().set (zod::gui::sDualToggleIdentifier, true);
            b.getProperties().set (zod::gui::sDisplayNameIdentifier, true);
            zod::gui::setButtonTextOnAndOff (&b, "Sync", "Free");
        });
    current->newRow();
    for (const auto& s : states)
        toggle (juce::String ("dual icons ") + s.name, 104, 60, s.on, s.hl, s.down, [&] (auto& b) {
            b.setEnabled (s.enabled);
            b.getProperties().set (zod::gui::sDualToggleIdentifier, true);
            // Property values are vars, so the DrawableHolder entries are stored as ints. The left
            // and right pictures each get a default, an on and a disabled variant.
            b.getProperties().set (sDrawableLeftDefaultIdentifier, (int) DrawableHolder::stateLine);
            b.getProperties().set (sDrawableLeftOnIdentifier, (int) DrawableHolder::stateLineOn);
            b.getProperties().set (sDrawableLeftDisabledIdentifier, (int) DrawableHolder::stateLineDisabled);
            b.getProperties().set (sDrawableRightDefaultIdentifier, (int) DrawableHolder::stateCircle);
            b.getProperties().set (sDrawableRightOnIdentifier, (int) DrawableHolder::stateCircleOn);
            b.getProperties().set (sDrawableRightDisabledIdentifier, (int) DrawableHolder::stateCircleDisabled);
        });
    current->newRow();

    for (bool on : { false, true })
        toggle (on ? "preset radio on" : "preset radio off", 140, 24, on, false, false, [] (auto& b) {
            b.setButtonText ("Path & Cursor");
            b.getProperties().set (sPresetWindowToggleIdentifier, true);
        });
    for (const auto& s : states)
        toggle (juce::String ("delay ") + s.name, 40, 40, s.on, s.hl, s.down, [&] (auto& b) {
            b.setName (s.on ? "B" : "Delay A long");
            b.setEnabled (s.enabled);
            b.getProperties().set (sDelayButtonIdentifier, true);
        });
    current->newRow();

    // Every cell from here on lands in the buttons sheet.
    current = &buttons;
    for (bool on : { true, false })
        toggle (on ? "draw/record on" : "draw/record off", 240, 60, on, false, false, [] (auto& b) {
            b.getProperties().set (sDrawRecordButtonIdentifier, true);
            b.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::drawRecordOff);
            b.getProperties().set (sDrawableOnIdentifier, (int) DrawableHolder::drawRecordOn);
            b.getProperties().set (sDrawableHoverIdentifier, (int) DrawableHolder::drawRecordOffHover);
            b.getProperties().set (sDrawableOnHoverIdentifier, (int) DrawableHolder::drawRecordOnHover);
        });
    // Drawn off and highlighted, so only the off and off-hover pictures are set.
    toggle ("draw/record off hover", 240, 60, false, true, false, [] (auto& b) {
        b.getProperties().set (sDrawRecordButtonIdentifier, true);
        b.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::drawRecordOff);
        b.getProperties().set (sDrawableHoverIdentifier, (int) DrawableHolder::drawRecordOffHover);
    });
    current->newRow();

    for (const auto& s : states)
        toggle (juce::String ("play icon ") + s.name, 56, 56, s.on, s.hl, s.down, [&] (auto& b) {
            b.setEnabled (s.enabled);
            b.getProperties().set (zod::gui::sPlacementIdentifier, 64.0);
            b.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::playDefault);
            b.getProperties().set (sDrawableOnIdentifier, (int) DrawableHolder::playActive);
            b.getProperties().set (sDrawableHoverIdentifier, (int) DrawableHolder::playHover);
            b.getProperties().set (sDrawableOnHoverIdentifier, (int) DrawableHolder::playActiveHover);
            b.getProperties().set (sDrawableDisabledIdentifier, (int) DrawableHolder::playDisabled);
        });
    toggle ("bypass on", 85, 34, true, false, false, [] (auto& b) {
        b.getProperties().set (zod::gui::sPlacementIdentifier, 64.0);
        b.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::kinoraVastelOff);
        b.getProperties().set (sDrawableOnIdentifier, (int) DrawableHolder::kinoraVastelOn);
    });
    toggle ("bypass off", 85, 34, false, false, false, [] (auto& b) {
        b.getProperties().set (zod::gui::sPlacementIdentifier, 64.0);
        b.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::kinoraVastelOff);
        b.getProperties().set (sDrawableOnIdentifier, (int) DrawableHolder::kinoraVastelOn);
    });
    current->newRow();

    for (const auto& s : states)
        toggle (juce::String ("text on/off ") + s.name, 90, 28, s.on, s.hl, s.down, [&] (auto& b) {
            b.setEnabled (s.enabled);
            // Both the on and the off text are empty.
            zod::gui::setButtonTextOnAndOff (&b, {}, {});
        });
    toggle ("action", 90, 34, false, false, false, [] (auto& b) {
        b.setButtonText ("Save");
        b.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    });
    toggle ("borders + name", 110, 56, false, false, false, [] (auto& b) {
        b.setName ("Retrigger");
        b.setButtonText ("Sync");
        b.getProperties().set (zod::gui::sBordersIdentifier, true);
        b.getProperties().set (zod::gui::sDisplayNameIdentifier, true);
    });
    {
        juce::TextButton six ("6");
        six.setSize (24, 24);
        // Only drawButtonText is called, so the cell shows the button's text without a button
        // background.
        current->cell ("text button 6", 24, 24, [&] (juce::Graphics& g) { lnf.drawButtonText (g, six, false, false); });
    }
    current->newRow();

    // Image buttons: a 40 x 40 picture, plain, half size, and with a translucent overlay.
    juce::Image picture (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics pg (picture);
        pg.setColour (colors::sidebarBlue);
        pg.fillEllipse (2.0f, 2.0f, 36.0f, 36.0f);
        pg.setColour (colors::white);
        pg.fillRect (14, 14, 12, 12);
    }
    // Each tuple holds a caption, the scale-factor property and an overlay colour; Colour() gives
    // the rows without an overlay.
    for (auto [caption, scale, overlay] : { std::tuple { "image button", 1.0, juce::Colour() },
                                            std::tuple { "image button x0.5", 0.5, juce::Colour() },
                                            std::tuple { "image button overlay", 1.0, juce::Colours::white.withAlpha (0.3f) } })
    {
        juce::ImageButton b;
        b.setSize (56, 56);
        b.getProperties().set (zod::gui::sScaleFactorIdentifier, scale);
        // The picture is given the whole 56 x 56 area at full opacity; the rows differ only in the
        // scale property and the overlay.
        current->cell (caption, 56, 56, [&] (juce::Graphics& g) { lnf.drawImageButton (g, &picture, 0, 0, 56, 56, overlay, 1.0f, b); });
    }
}

void drawSlidersAndKnobs (Gallery& gallery)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    ScopedDefaultLookAndFeel asDefault (lnf);

    // NoTextBox leaves only the slider's body to paint. Two-value sliders always get the fixed
    // range 0.25 to 0.7 and ignore value, which is why the crossover and trim rows pass 0.
    const auto slider = [&] (const juce::String& caption, juce::Slider::SliderStyle style, int w, int h, double value,
                             const std::function<void (juce::Slider&)>& setup)
    {
        juce::Slider s (style, juce::Slider::NoTextBox);
        s.setLookAndFeel (&lnf);
        s.setRange (0.0, 1.0);
        s.setSize (w, h);
        if (s.isTwoValue())
            s.setMinAndMaxValues (0.25, 0.7, juce::dontSendNotification);
        else
            s.setValue (value, juce::dontSendNotification);
        // setup runs after the defaults, so it can replace range and value, as the text rotary
        // rows do.
        setup (s);
        gallery.cell (caption, w, h, [&] (juce::Graphics& g) { paintWidget (g, s); });
        // The slider is detached from lnf before it goes out of scope at the end of the lambda.
        s.setLookAndFeel (nullptr);
    };

    slider ("hexagon", juce::Slider::LinearHorizontal, 220, 40, 0.6, [] (auto& s) { s.getProperties().set (sHexagonSliderIdentifier, true); });
    slider ("hexagon inactive", juce::Slider::LinearHorizontal, 220, 40, 0.3, [] (auto& s) {
        s.getProperties().set (sHexagonSliderIdentifier, true);
        s.getProperties().set (zod::gui::sActiveIdentifier, false);
    });
    slider ("hexagon no track", juce::Slider::LinearHorizontal, 220, 40, 0.8, [] (auto& s) {
        s.getProperties().set (sHexagonSliderIdentifier, true);
        s.getProperties().set (zod::gui::sShouldNotDisplayTrackIdentifier, true);
    });
    gallery.newRow();

    // Owns the meter children of the modulated crossover. It lives at function scope because the
    // setup lambda cannot keep them past its own call.
    std::vector<std::unique_ptr<juce::Component>> holders;
    slider ("crossover", juce::Slider::TwoValueHorizontal, 220, 56, 0, [] (auto& s) {
        s.setName ("Crossover");
        s.getProperties().set (sCrossoverIdentifier, true);
        s.getProperties().set (zod::gui::sDisplayNameIdentifier, true);
        s.setColour (juce::Slider::trackColourId, colors::sidebarBlue);
    });
    slider ("crossover modulated", juce::Slider::TwoValueHorizontal, 220, 40, 0, [&] (auto& s) {
        s.getProperties().set (sCrossoverIdentifier, true);
        s.setColour (juce::Slider::trackColourId, colors::sidebarBlue);
        for (double v : { 0.6, 0.95 })
        {
            // Each hidden child carries the modulation-meter flag and a meter value, 0.6 and then
            // 0.95.
            holders.push_back (std::make_unique<juce::Component>());
            holders.back()->getProperties().set (ModulationMeterManager::sModMeterIdentifier, true);
            holders.back()->getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, v);
            s.addChildComponent (*holders.back());
        }
    });
    slider ("trim", juce::Slider::TwoValueHorizontal, 220, 40, 0, [] (auto&) {});
    slider ("trim disabled", juce::Slider::TwoValueHorizontal, 220, 40, 0, [] (auto& s) { s.setEnabled (false); });
    gallery.newRow();

    // Every knob is a rotary 90 wide, 80 tall when large and 60 otherwise, at value 0.65 and named
    // "Feedback". The large property is written both ways.
    const auto knob = [&] (const juce::String& caption, bool large, const std::function<void (juce::Slider&)>& setup)
    {
        slider (caption, juce::Slider::RotaryHorizontalVerticalDrag, 90, large ? 80 : 60, 0.65, [&] (auto& s) {
            s.setName ("Feedback");
            s.getProperties().set (sLargeIdentifier, large);
            setup (s);
        });
    };
    knob ("knob", false, [] (auto&) {});
    // This row and the next share assignation 3 and differ only in the selected modulator, 3
    // against 1, so the two looks sit side by side.
    knob ("knob mark 3 selected", false, [] (auto& s) {
        s.getProperties().set (zod::gui::sAssignationIdentifier, 3);
        s.getProperties().set (sSelectedModulatorIdentifier, 3);
    });
    knob ("knob mark 3 other", false, [] (auto& s) {
        s.getProperties().set (zod::gui::sAssignationIdentifier, 3);
        s.getProperties().set (sSelectedModulatorIdentifier, 1);
    });
    knob ("knob modulated", false, [] (auto& s) {
        s.getProperties().set (zod::gui::sAssignationIdentifier, 2);
        s.getProperties().set (sSelectedModulatorIdentifier, 2);
        s.getProperties().set (ModulationMeterManager::sModMeterIdentifier, true);
        s.getProperties().set (zod::gui::sMinIdentifier, 0.2);
        s.getProperties().set (zod::gui::sMaxIdentifier, 0.8);
        s.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.8);
    });
    knob ("knob follower", false, [] (auto& s) {
        s.getProperties().set (zod::gui::sAssignationIdentifier, 7);
        s.getProperties().set (sSelectedModulatorIdentifier, 7);
    });
    knob ("knob disabled", false, [] (auto& s) {
        s.getProperties().set (zod::gui::sAssignationIdentifier, 4);
        s.getProperties().set (zod::gui::sEnabledIdentifier, false);
    });
    knob ("large", true, [] (auto&) {});
    knob ("large hovered", true, [] (auto& s) { s.getProperties().set (zod::gui::sHoveredIdentifier, true); });
    knob ("gain knob", false, [] (auto& s) { s.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white.withAlpha (0.85f)); });
    gallery.newRow();

    // The setup replaces the lambda's 0 to 1 range and 0.5 value with 0 to 1000 in steps of 1 and
    // a value of 250, so the text reads 250 with " ms".
    slider ("text rotary", juce::Slider::RotaryHorizontalVerticalDrag, 110, 60, 0.5, [] (auto& s) {
        s.setName ("Length");
        s.getProperties().set (zod::gui::sTextRotarySliderIdentifier, true);
        s.getProperties().set (zod::gui::sDisplayNameIdentifier, true);
        s.setRange (0.0, 1000.0, 1.0);
        s.setValue (250.0, juce::dontSendNotification);
        s.setTextValueSuffix (" ms");
    });
    slider ("text rotary disabled", juce::Slider::RotaryHorizontalVerticalDrag, 110, 44, 0.5, [] (auto& s) {
        s.getProperties().set (zod::gui::sTextRotarySliderIdentifier, true);
        s.setRange (0.0, 1000.0, 1.0);
        s.setValue (250.0, juce::dontSendNotification);
        s.setTextValueSuffix (" ms");
        s.setEnabled (false);
    });
    slider ("modulation text 1.5kHz", juce::Slider::RotaryHorizontalVerticalDrag, 80, 24, 0.5, [] (auto& s) {
        s.getProperties().set (sModulationTextRotarySliderIdentifier, true);
        // The text function ignores the value, so the cell shows exactly the text in its caption.
        s.textFromValueFunction = [] (double) { return juce::String ("1.5kHz"); };
    });
    // Three fixed texts that differ in spacing and case, to compare how each unit is drawn.
    for (const char* text : { "-6.0db", "120 Hz", "-6.0dB" })
        slider (juce::String ("modulation text ") + text, juce::Slider::RotaryHorizontalVerticalDrag, 80, 24, 0.5, [text] (auto& s) {
            s.getProperties().set (sModulationTextRotarySliderIdentifier, true);
            s.textFromValueFunction = [text] (double) { return juce::String (text); };
        });
    gallery.newRow();
}

void drawMenusTooltipsFramesMeters (Gallery& gallery)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    ScopedDefaultLookAndFeel asDefault (lnf);
    DrawPopUpMenuLnF menuLnf (&editor_test::icons());

    // Items sit 26 units apart from y 8. Item 2 is drawn as a separator, item 1 highlighted and
    // item 3 ticked.
    gallery.cell ("menu", 200, 120, [&] (juce::Graphics& g) {
        lnf.drawPopupMenuBackground (g, 200, 120);
        const char* items[] = { "Forward", "Backwards", "", "Pendulum" };
        for (int i = 0; i < 4; ++i)
            lnf.drawPopupMenuItem (g, { 0, 8 + i * 26, 200, 26 }, i == 2, true, i == 1, i == 3, false, items[i], "", nullptr, nullptr);
    });
    gallery.cell ("path menu", 200, 120, [&] (juce::Graphics& g) {
        menuLnf.drawPopupMenuBackgroundWithOptions (g, 200, 120, {});
        juce::PopupMenu::Item on ("Mouse On"), off ("Mouse Off");
        on.itemID = 1;
        off.itemID = 2;
        off.isTicked = true;
        // In this cell "Mouse Off" is ticked and nothing is highlighted; the next cell highlights
        // "Mouse On" with nothing ticked.
        menuLnf.drawPopupMenuItemWithOptions (g, { 20, 20, 160, 40 }, false, on, {});
        menuLnf.drawPopupMenuItemWithOptions (g, { 20, 60, 160, 40 }, false, off, {});
    });
    gallery.cell ("path menu, hover on", 200, 120, [&] (juce::Graphics& g) {
        menuLnf.drawPopupMenuBackgroundWithOptions (g, 200, 120, {});
        juce::PopupMenu::Item on ("Mouse On"), off ("Mouse Off");
        on.itemID = 1;
        off.itemID = 2;
        menuLnf.drawPopupMenuItemWithOptions (g, { 20, 20, 160, 40 }, true, on, {});
        menuLnf.drawPopupMenuItemWithOptions (g, { 20, 60, 160, 40 }, false, off, {});
    });
    gallery.newRow();

    // Four combo cells: with and without the display name, each closed and pressed.
    for (bool displayName : { false, true })
        for (bool down : { false, true })
        {
            juce::ComboBox box ("Routing");
            box.setLookAndFeel (&lnf);
            box.addItemList ({ "A > B > C", "A + B > C" }, 1);
            box.setSelectedId (1, juce::dontSendNotification);
            box.getProperties().set (zod::gui::sDisplayNameIdentifier, displayName);
            // 60 tall with the name and 34 without; h is read back so the cell and the draw call
            // use the box's real height.
            box.setSize (140, displayName ? 60 : 34);
            const int h = box.getHeight();
            gallery.cell (juce::String ("combo") + (displayName ? " name" : "") + (down ? " down" : ""), 140, h, [&] (juce::Graphics& g) {
                // drawComboBox paints only the box. Each label child is then positioned by lnf and
                // drawn at its own offset under a saved state.
                lnf.drawComboBox (g, 140, h, down, 0, 0, 140, h, box);
                for (auto* child : box.getChildren())
                    if (auto* label = dynamic_cast<juce::Label*> (child))
                    {
                        lnf.positionComboBoxText (box, *label);
                        juce::Graphics::ScopedSaveState state (g);
                        g.setOrigin (label->getPosition());
                        lnf.drawLabel (g, *label);
                    }
            });
            box.setLookAndFeel (nullptr);
        }
    {
        juce::Component panel;
        juce::Label label ({}, "Label in a disabled panel");
        panel.addAndMakeVisible (label);
        // The label itself stays enabled; only its parent panel carries the false "Enabled"
        // property.
        panel.getProperties().set (zod::gui::sEnabledIdentifier, false);
        label.setSize (170, 20);
        label.setFont (getLabelsFont());
        gallery.cell ("label, disabled panel", 170, 20, [&] (juce::Graphics& g) { lnf.drawLabel (g, label); });
    }
    gallery.newRow();

    const juce::String tip ("Feedback (Mapped to Hexagon)\r\nHow much of each echo is fed back into the delay line. High values give long, building repeats.");
    // The tip's bounds are asked for at the origin on a 1920 x 1080 screen area, and the cell
    // takes that size, so drawTooltip fills exactly the area it was given.
    const auto bounds = lnf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1920, 1080 });
    gallery.cell ("tooltip", bounds.getWidth(), bounds.getHeight(), [&] (juce::Graphics& g) { lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight()); });
    gallery.cell ("tooltip, title only", 390, 138, [&] (juce::Graphics& g) { lnf.drawTooltip (g, "Play", 390, 138); });
    // A border of 20 on every side of the 160 x 120 frame.
    gallery.cell ("resizable frame", 160, 120, [&] (juce::Graphics& g) { lnf.drawResizableFrame (g, 160, 120, juce::BorderSize<int> (20)); });
    gallery.newRow();

    MeterManager::DataSource source;
    MeterComponent meter (source, { 0.0f, 1.0f }, false);
    meter.leaveRefreshTick();
    meter.setSize (22, 63);
    // One meter is reused for all eight cells, with its properties rewritten before each one. The
    // value goes straight to drawMeterComponent rather than through source.
    for (float value : { 0.0f, 0.3f, 0.8f, 1.0f })
        for (bool hovered : { false, true })
        {
            meter.getProperties().set (zod::gui::sTitleIdentifier, true);
            meter.getProperties().set (zod::gui::sHoveredIdentifier, hovered);
            gallery.cell (juce::String ("meter ") + juce::String (value) + (hovered ? " hover" : ""), 22, 63,
                          [&] (juce::Graphics& g) { lnf.drawMeterComponent (meter, g, value); });
        }
}
} // namespace
