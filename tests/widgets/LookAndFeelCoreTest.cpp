/*
 * Tests CreativeLookAndFeel: the colours its constructor sets, the embedded font getters, and how
 * it cuts and draws the title strip under a widget. The title tests cover the strip's size,
 * dimming when disabled, falling back to the component name, and swapping the text "Number" for an
 * icon. Further tests cover rotary slider classification, icon lookups through component
 * properties, and the pop-up menu subclass. Two MeterComponent tests check that it paints only
 * through a look-and-feel that draws meters and that it repaints only when its level moves.
 * drawTitle builds a fresh look-and-feel over the shared test icon set for each run.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/editor/EditorPictures.h"
#include "tests/framework/gui/GuiTestSupport.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/DrawPopUpMenuLnF.h"
#include "widgets/Fonts.h"

namespace
{
// areaAfter is what the title routine leaves for the widget once the strip is cut from the bottom,
// and image is the ink it drew.
struct TitleRun
{
    juce::Rectangle<int> areaAfter;
    juce::Image image;
};

// areaAfter starts as the full local bounds and is changed in place by the call. The image is at
// least 1 px high so a zero-height widget still gets a valid image. viaTitleRule picks
// drawComponentTitle, the routine that can swap in the number icon, over
// drawComponentTitleExternal.
TitleRun drawTitle (juce::Component& c, const juce::String& title, bool small, bool viaTitleRule = false)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    TitleRun run { c.getLocalBounds(), editor_test::blankImage (c.getWidth(), juce::jmax (1, c.getHeight())) };
    juce::Graphics g (run.image);
    if (viaTitleRule)
        lnf.drawComponentTitle (g, &c, run.areaAfter, title, small);
    else
        lnf.drawComponentTitleExternal (g, &c, run.areaAfter, title, small);
    return run;
}
} // namespace

TEST (LookAndFeelCore, SetsTheColourScheme)
{
    CreativeLookAndFeel lnf (&editor_test::icons());
    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { juce::Label::textColourId, 0x8cffffff },
        { juce::ComboBox::backgroundColourId, 0xff2c2e37 },
        { juce::ComboBox::outlineColourId, 0x8cffffff },
        { juce::ComboBox::textColourId, 0xbfffffff },
        { juce::ComboBox::arrowColourId, 0xbfffffff },
        { juce::PopupMenu::backgroundColourId, 0x00000000 },
        { juce::PopupMenu::textColourId, 0xbfffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffa4a7e5 },
        { juce::Slider::backgroundColourId, 0xffd3d3d3 },
        { juce::Slider::thumbColourId, 0xffa4a7e5 },
        { juce::Slider::rotarySliderFillColourId, 0xffa4a7e5 },
        { juce::Slider::rotarySliderOutlineColourId, 0x4cffffff },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxTextColourId, 0xbfffffff },
        { juce::Slider::textBoxHighlightColourId, 0x80ffffff },
        { juce::TextButton::buttonColourId, 0x8cffffff },
        { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::TextButton::textColourOffId, 0xff000000 },
        { juce::ToggleButton::tickColourId, 0xffa4a7e5 },
        { juce::ToggleButton::tickDisabledColourId, 0xfff0f0f0 },
        { juce::ToggleButton::textColourId, 0x8cffffff },
        { juce::DrawableButton::backgroundColourId, 0x00000000 },
        { juce::DrawableButton::backgroundOnColourId, 0x00000000 },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0x66ffffff },
        { juce::ScrollBar::trackColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xbfffffff },
        { juce::TextEditor::highlightedTextColourId, 0x80ffffff },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::highlightColourId, 0xbfffffff },
        { juce::CaretComponent::caretColourId, 0xa6ffffff },
        { juce::BubbleComponent::backgroundColourId, 0xff2c2e37 },
        { juce::BubbleComponent::outlineColourId, 0x8cffffff },
        { juce::TooltipWindow::outlineColourId, 0x8cffffff },
        { juce::TooltipWindow::textColourId, 0xbfffffff },
        { juce::TooltipWindow::backgroundColourId, 0xff2c2e37 },
    };
    // Pins the table at 40 rows, so a dropped row cannot silently shrink what is checked.
    EXPECT_EQ (std::size (cases), 40u);
    for (const auto& c : cases)
    {
        // isColourSpecified proves the colour was set on this look-and-feel and did not come from
        // a default lower down.
        EXPECT_TRUE (lnf.isColourSpecified (c.id)) << std::hex << c.id;
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << std::hex << c.id;
    }
}

TEST (LookAndFeelCore, FontsComeFromTheEmbeddedFaces)
{
    struct Case
    {
        const char* name;
        juce::Font (*getter)();
        const char* family;
        const char* style;
        // A zero height means the font keeps the framework's default height, checked against a
        // default juce::Font.
        float pointHeight; // 0: the framework's default height
        float kerning;
    };
    const Case cases[] = {
        { "getNexaBold", getNexaBold, "League Spartan", "Bold", 0.0f, 0.0f },
        { "getH1Font", getH1Font, "League Spartan", "Bold", 16.0f, 0.03f },
        { "getInterMedium", getInterMedium, "Inter", "Medium", 0.0f, 0.0f },
        { "getLabelsFont", getLabelsFont, "Inter", "Medium", 13.0f, 0.02f },
        { "getLabelsMButtonsFont", getLabelsMButtonsFont, "Inter", "Semi Bold", 13.0f, 0.02f },
        { "getInterBoldItalic", getInterBoldItalic, "Inter", "Bold Italic", 0.0f, 0.0f },
        { "getAlmoni", getAlmoni, "Open Sans", "Regular", 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto font = c.getter();
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr) << c.name;
        EXPECT_EQ (typeface->getName(), juce::String (c.family)) << c.name;
        EXPECT_EQ (typeface->getStyle(), juce::String (c.style)) << c.name;
        if (c.pointHeight > 0.0f)
            EXPECT_NEAR (font.getHeightInPoints(), c.pointHeight, 1.0e-3f) << c.name;
        else
            EXPECT_EQ (font.getHeight(), juce::Font().getHeight()) << c.name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << c.name;

        // Decoded once: every call hands out the same typeface object, never a system look-up.
        EXPECT_EQ (c.getter().getTypefacePtr().get(), typeface.get()) << c.name;
    }
    // Getters that share a family and style share one typeface object, while the Semi Bold face is
    // a separate one.
    EXPECT_EQ (getH1Font().getTypefacePtr().get(), getNexaBold().getTypefacePtr().get());
    EXPECT_EQ (getLabelsFont().getTypefacePtr().get(), getInterMedium().getTypefacePtr().get());
    EXPECT_NE (getLabelsMButtonsFont().getTypefacePtr().get(), getInterMedium().getTypefacePtr().get());
}

TEST (LookAndFeelCore, TitleStripIsCutFromTheBottom)
{
    struct Case
    {
        int height;
        bool small;
        juce::Rectangle<int> areaAfter;
        juce::Rectangle<int> strip;
    };
    // A normal strip is 16 px and a small one 11 px, taken from the bottom. Widgets of 12 and 8 px
    // give their whole height to the strip and keep none. At height 0 nothing is drawn.
    const Case cases[] = {
        { 40, false, { 0, 0, 90, 24 }, { 0, 24, 90, 16 } },
        { 40, true, { 0, 0, 90, 29 }, { 0, 29, 90, 11 } },
        { 12, false, { 0, 0, 90, 0 }, { 0, 0, 90, 12 } },
        { 8, true, { 0, 0, 90, 0 }, { 0, 0, 90, 8 } },
        { 0, false, { 0, 0, 90, 0 }, {} },
    };
    for (const auto& c : cases)
    {
        // The name's wide glyphs make sure the strip gets ink when the title is empty.
        juce::Component widget ("WWWW");
        widget.setSize (90, c.height);
        const auto run = drawTitle (widget, {}, c.small);
        EXPECT_EQ (run.areaAfter, c.areaAfter) << c.height << (c.small ? " small" : "");
        // An empty strip rectangle means no ink is expected, so the ink check is skipped.
        if (! c.strip.isEmpty())
        {
            const auto ink = editor_test::inkBounds (run.image);
            EXPECT_FALSE (ink.isEmpty()) << c.height;
            EXPECT_TRUE (c.strip.contains (ink)) << c.height << ": ink " << ink.toString() << " outside the strip";
        }
    }
}

TEST (LookAndFeelCore, TitleDimsWhenEitherEnabledTestFails)
{
    // Sets the component's own enabled flag and the enabled property independently, so each of the
    // two checks can be tested alone.
    auto inkAlpha = [] (bool componentEnabled, bool enabledProperty)
    {
        juce::Component widget ("MWM");
        widget.setSize (90, 30);
        widget.setEnabled (componentEnabled);
        widget.getProperties().set (zod::gui::sEnabledIdentifier, enabledProperty);
        const auto run = drawTitle (widget, {}, false);
        // "Enabled" false only changes the drawing: the framework still lets it take clicks.
        EXPECT_EQ (widget.isEnabled(), componentEnabled);
        return editor_test::maxAlpha (run.image, run.image.getBounds());
    };

    const int bright = inkAlpha (true, true);
    // Bounds the brightest alpha of an enabled title.
    EXPECT_LE (bright, 140); // greyLinesButtons is white at alpha 140
    EXPECT_GE (bright, 120);
    for (auto [component, property] : { std::pair { false, true }, std::pair { true, false }, std::pair { false, false } })
    {
        const int dim = inkAlpha (component, property);
        // Any failing check dims the ink to about 30 percent, within 2 steps: a bright alpha of
        // 140 becomes about 42.
        EXPECT_NEAR (dim, bright * 0.3, 2.0) << component << property;
    }
}

TEST (LookAndFeelCore, EmptyTitleShowsTheName)
{
    juce::Component named ("Feedback"), other ("Other");
    named.setSize (90, 30);
    other.setSize (90, 30);
    // An empty title draws the component's name. It must match, pixel for pixel, another component
    // given that name as its title.
    EXPECT_TRUE (editor_test::sameImages (drawTitle (named, {}, false).image, drawTitle (other, "Feedback", false).image));

    // No title and no name: nothing drawn, but the strip is still taken.
    juce::Component anonymous;
    anonymous.setSize (90, 30);
    const auto run = drawTitle (anonymous, {}, false);
    EXPECT_TRUE (editor_test::inkBounds (run.image).isEmpty());
    // A 30 px widget keeps 14 px, which matches the 16 px strip taken from a 40 px widget.
    EXPECT_EQ (run.areaAfter.getHeight(), 14);
}

TEST (LookAndFeelCore, NumberTitleShowsTheNumberIcon)
{
    juce::Component widget ("Knob");
    widget.setSize (90, 40);

    auto expected = editor_test::blankImage (90, 40);
    {
        juce::Graphics g (expected);
        // The expected icon is drawn into the bottom 16 px strip, centred at its natural size.
        editor_test::icons().getDrawable (DrawableHolder::numberLabel)
            ->drawWithin (g, { 0.0f, 24.0f, 90.0f, 16.0f },
                          juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize), 1.0f);
    }

    const auto run = drawTitle (widget, "Number", false, true);
    // The icon takes the same 16 px strip that text would.
    EXPECT_EQ (run.areaAfter, juce::Rectangle<int> (0, 0, 90, 24));
    EXPECT_TRUE (editor_test::sameImages (run.image, expected));
    // Natural size: the icon is not scaled up into the strip.
    EXPECT_LE (editor_test::inkBounds (run.image).getHeight(), 10);

    // Only the title passed in counts, not a name that stands in for an empty title.
    juce::Component namedNumber ("Number");
    namedNumber.setSize (90, 40);
    EXPECT_FALSE (editor_test::sameImages (drawTitle (namedNumber, {}, false, true).image, expected));
    // The plain routine never swaps text for the icon.
    EXPECT_FALSE (editor_test::sameImages (drawTitle (widget, "Number", false).image, expected));
}

// Rotary styles count as main sliders unless either text-rotary property is set. Linear and
// two-value styles never count.
TEST (LookAndFeelCore, MainRotarySliders)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        bool textRotary, modulationTextRotary, expected;
    };
    const Case cases[] = {
        { juce::Slider::RotaryHorizontalVerticalDrag, false, false, true },
        { juce::Slider::Rotary, false, false, true },
        { juce::Slider::RotaryVerticalDrag, true, false, false },
        { juce::Slider::RotaryVerticalDrag, false, true, false },
        { juce::Slider::RotaryVerticalDrag, true, true, false },
        { juce::Slider::LinearHorizontal, false, false, false },
        { juce::Slider::TwoValueHorizontal, false, false, false },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        if (c.textRotary)
            slider.getProperties().set (zod::gui::sTextRotarySliderIdentifier, true);
        if (c.modulationTextRotary)
            slider.getProperties().set (sModulationTextRotarySliderIdentifier, true);
        EXPECT_EQ (CreativeLookAndFeel::isMainRotarySlider (slider), c.expected) << (int) c.style << c.textRotary << c.modulationTextRotary;
    }
}

TEST (LookAndFeelCore, IconPropertyLookups)
{
    juce::ToggleButton button;
    // With no property set, the lookup returns -1 whatever enum is passed.
    EXPECT_EQ (getEnumDrawableDefault (button, DrawableHolder::trash), -1);
    EXPECT_EQ (getDrawableLeftDefault (button, editor_test::icons()), nullptr);

    button.getProperties().set (sDrawableDefaultIdentifier, 42);
    button.getProperties().set (sDrawableLeftDefaultIdentifier, 86);
    // Once the property is set, the passed enum is ignored and the stored value 42 comes back.
    for (auto ignored : { DrawableHolder::kinoraLogo, DrawableHolder::trash, DrawableHolder::linkActiveGreen })
        EXPECT_EQ (getEnumDrawableDefault (button, ignored), 42);
    // The left icon resolves through the holder, so index 86 gives the holder's own entry 86.
    EXPECT_EQ (getDrawableLeftDefault (button, editor_test::icons()), editor_test::icons().getDrawable (86));

    // An out-of-range stored index gives null instead of failing.
    button.getProperties().set (sDrawableLeftDefaultIdentifier, DrawableHolder::numDrawables);
    EXPECT_EQ (getDrawableLeftDefault (button, editor_test::icons()), nullptr);

    CreativeLookAndFeel lnf (&editor_test::icons());
    EXPECT_EQ (lnf.getDrawable (-1), nullptr);
    // 153 is numDrawables, one past the last entry.
    EXPECT_EQ (lnf.getDrawable (153), nullptr);
    // A look-and-feel built without an icon holder returns null for any index.
    CreativeLookAndFeel withoutIcons (nullptr);
    EXPECT_EQ (withoutIcons.getDrawable (0), nullptr);
}

TEST (LookAndFeelCore, PopUpMenuLookAndFeelIsACreativeOne)
{
    // The pop-up subclass inherits the parent's colour scheme, as the thumb colour from the colour
    // table shows, and sets its own border size of 20.
    DrawPopUpMenuLnF lnf (&editor_test::icons());
    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 20);
    EXPECT_EQ (lnf.findColour (juce::Slider::thumbColourId).getARGB(), 0xffa4a7e5u);
    EXPECT_EQ (CreativeLookAndFeel (&editor_test::icons()).getPopupMenuBorderSize() == 20, false);
}

TEST (MeterComponent, PaintsOnlyThroughALookAndFeelThatDrawsMeters)
{
    MeterManager::DataSource source;
    MeterComponent meter (source, { 0.0f, 1.0f }, false);
    meter.setSize (10, 60);
    meter.leaveRefreshTick();

    juce::LookAndFeel_V4 plain;
    meter.setLookAndFeel (&plain);
    // A stock LookAndFeel_V4 leaves the meter blank, so the meter's ink comes only from the
    // look-and-feel's meter drawing.
    EXPECT_TRUE (editor_test::inkBounds (editor_test::paintComponent (meter)).isEmpty());

    CreativeLookAndFeel lnf (&editor_test::icons());
    meter.setLookAndFeel (&lnf);
    EXPECT_FALSE (editor_test::inkBounds (editor_test::paintComponent (meter)).isEmpty());
    // The look-and-feel is declared after the meter, so it is destroyed first at the end of scope.
    // Clearing it here keeps the meter from holding a deleted look-and-feel.
    meter.setLookAndFeel (nullptr);
}

TEST (MeterComponent, RepaintsOnEveryRefreshThatMovesTheLevel)
{
    MeterManager::DataSource source;
    MeterComponent meter (source, { 0.0f, 1.0f }, false);
    meter.setSize (10, 60);
    // Counts every repaint the meter asks for from here on.
    gui_test::RepaintCounter repaints (meter);
    source.value = 0.5f;
    // tick reads source.value; moving from 0 to 0.5 repaints exactly once.
    meter.tick();
    EXPECT_EQ (meter.getValue(), 0.5f);
    EXPECT_EQ (repaints.count(), 1);

    // A level that stays where it is draws nothing new.
    meter.tick();
    EXPECT_EQ (repaints.count(), 1);
    // A new level repaints again, bringing the count to 2.
    source.value = 0.25f;
    meter.tick();
    EXPECT_EQ (repaints.count(), 2);
}
