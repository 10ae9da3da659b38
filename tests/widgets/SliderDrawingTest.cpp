/*
 * Tests how the slider look-and-feel lays out and paints the editor's sliders: layout rectangles
 * for each style and flag, the hexagon track and thumb, crossover and trim sliders, main knob arcs
 * and titles, modulator marks, the value and unit split, and text boxes. Each test builds a
 * SliderRig, which attaches the look-and-feel to a slider of a chosen style and size. It either
 * asks for the layout or calls the draw methods straight onto a blank image, then reads pixels
 * back. Behaviour is switched through named properties on the slider or its children, so each test
 * sets them before it draws.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/editor/EditorPictures.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/Fonts.h"
#include "widgets/TextSliderLabel.h"
#include <cmath>

namespace
{
// Owns a look-and-feel and a slider that uses it, so each case starts from fresh properties and
// none carry over between cases.
struct SliderRig
{
    // The slider starts with no text box, so only the cases that set a text box style get one.
    SliderRig (juce::Slider::SliderStyle style, int w, int h) : slider (style, juce::Slider::NoTextBox)
    {
        slider.setLookAndFeel (&lnf);
        slider.setRange (0.0, 1.0);
        slider.setSize (w, h);
    }
    // Detaches the look-and-feel before the members are destroyed, so the slider never points at a
    // look-and-feel that is gone.
    ~SliderRig() { slider.setLookAndFeel (nullptr); }

    juce::Image paint() { return editor_test::paintComponent (slider); }

    // Calls the look-and-feel directly with a proportion in 0..1 and the slider's own start and
    // end angles, so a test picks the drawn position without changing the slider's value.
    juce::Image drawRotary (float pos)
    {
        auto image = editor_test::blankImage (slider.getWidth(), slider.getHeight());
        juce::Graphics g (image);
        const auto p = slider.getRotaryParameters();
        lnf.drawRotarySlider (g, 0, 0, slider.getWidth(), slider.getHeight(), pos, p.startAngleRadians, p.endAngleRadians, slider);
        return image;
    }

    // The three positions are pixel x-coordinates, not values; in HexagonSliderTrackAndThumb, 150
    // puts the thumb's centre at x = 150.
    juce::Image drawLinear (float pos, float minPos, float maxPos)
    {
        auto image = editor_test::blankImage (slider.getWidth(), slider.getHeight());
        juce::Graphics g (image);
        lnf.drawLinearSlider (g, 0, 0, slider.getWidth(), slider.getHeight(), pos, minPos, maxPos, slider.getSliderStyle(), slider);
        return image;
    }

    CreativeLookAndFeel lnf { &editor_test::icons() };
    juce::Slider slider;
};

// Angles run clockwise from twelve o'clock, as rotary angles do, hence sin for x and minus cos for
// y. For centre (40, 18) and radius 17, angle 0 gives (40, 1) and angle pi/2 gives (57, 18).
juce::Point<int> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { juce::roundToInt (centre.x + radius * std::sin (angle)), juce::roundToInt (centre.y - radius * std::cos (angle)) };
}
} // namespace

TEST (SliderDrawing, Layout)
{
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        const juce::Identifier* key;
        bool hasTextBox;
        juce::Rectangle<int> slider, textBox;
    };
    // A null key leaves the slider without a flag, and an empty text box rectangle means no box is
    // laid out; "main knob" places its 16-px box at y = 20 across the full 100-px width.
    const Case cases[] = {
        { "two-value", juce::Slider::TwoValueHorizontal, nullptr, false, { 8, 0, 84, 40 }, {} },
        { "two-value hexagon", juce::Slider::TwoValueHorizontal, &sHexagonSliderIdentifier, false, { 8, 0, 84, 40 }, {} },
        { "hexagon", juce::Slider::LinearHorizontal, &sHexagonSliderIdentifier, false, { 12, 0, 76, 40 }, {} },
        { "main knob", juce::Slider::RotaryHorizontalVerticalDrag, nullptr, true, { 0, 0, 100, 40 }, { 0, 20, 100, 16 } },
        { "main knob, no box", juce::Slider::RotaryHorizontalVerticalDrag, nullptr, false, { 0, 0, 100, 40 }, {} },
        { "text rotary", juce::Slider::RotaryHorizontalVerticalDrag, &zod::gui::sTextRotarySliderIdentifier, true, { 0, 0, 100, 40 }, { 0, 0, 100, 16 } },
        { "modulation text rotary", juce::Slider::RotaryHorizontalVerticalDrag, &sModulationTextRotarySliderIdentifier, true, { 0, 0, 100, 40 }, { 0, 0, 100, 36 } },
        { "plain linear", juce::Slider::LinearHorizontal, nullptr, true, { 0, 0, 100, 40 }, {} },
    };
    for (const auto& c : cases)
    {
        SliderRig rig (c.style, 100, 40);
        if (c.key != nullptr)
            rig.slider.getProperties().set (*c.key, true);
        if (c.hasTextBox)
            rig.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 16);
        const auto layout = rig.lnf.getSliderLayout (rig.slider);
        EXPECT_EQ (layout.sliderBounds, c.slider) << c.name;
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.name;
    }

    // Tiny sliders never get negative sizes.
    SliderRig tiny (juce::Slider::TwoValueHorizontal, 10, 2);
    // A two-value slider is inset 8 px on each side (100 - 16 = 84 above); at 10 px wide that
    // would give -6, which is clamped to 0.
    EXPECT_EQ (tiny.lnf.getSliderLayout (tiny.slider).sliderBounds, juce::Rectangle<int> (8, 0, 0, 2));
    // In a 40-px slider the modulation text box is 36 px high; in this 3-px one it shrinks to
    // height 0 rather than going negative.
    SliderRig flat (juce::Slider::RotaryHorizontalVerticalDrag, 30, 3);
    flat.slider.getProperties().set (sModulationTextRotarySliderIdentifier, true);
    flat.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 16);
    EXPECT_EQ (flat.lnf.getSliderLayout (flat.slider).textBoxBounds, juce::Rectangle<int> (0, 0, 30, 0));
}

TEST (SliderDrawing, HexagonSliderTrackAndThumb)
{
    SliderRig rig (juce::Slider::LinearHorizontal, 200, 40);
    rig.slider.getProperties().set (sHexagonSliderIdentifier, true);
    const auto image = rig.drawLinear (150.0f, 0.0f, 0.0f);

    // The track fades in over its first 80 px: alpha 0.3 x 0.1 at the start, 0.3 from 80 px on. Its
    // 1-px line lies on y = 20, the edge between rows 19 and 20, so each row carries half of it.
    for (int row : { 19, 20 })
    {
        // The expected 38 is 0.3 x 255 = 76.5, halved because each of the two rows carries half
        // the line.
        EXPECT_LE (image.getPixelAt (1, row).getAlpha(), 6) << row;
        // At x = 40 the pixel centre is 40.5, so the ramp factor is 0.1 + 0.9 x 40.5 / 80, about
        // 0.56, which gives an alpha of about 21.
        EXPECT_NEAR (image.getPixelAt (40, row).getAlpha(), 38 * (0.1 + 0.9 * 40.5 / 80.0), 3) << row;
        EXPECT_NEAR (image.getPixelAt (100, row).getAlpha(), 38, 2) << row;
    }
    // The line does not bleed into a third row.
    EXPECT_EQ (image.getPixelAt (100, 18).getAlpha(), 0);

    // Thumb: 20 px light grey disc centred on (150, 20); its 2 px ring spans rows 9 and 10 at the top,
    // row 9 lying outside the disc: blue while "Active", black at alpha 0.1 when not.
    EXPECT_EQ (image.getPixelAt (150, 20), juce::Colours::lightgrey);
    // Alpha is forced to 255 so the colour test ignores edge coverage; the next line checks that
    // the ring covers the pixel almost fully.
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (150, 9).withAlpha ((juce::uint8) 255), colors::sidebarBlue));
    EXPECT_GT (image.getPixelAt (150, 9).getAlpha(), 230);
    // The disc spans rows 10 to 29 and the ring adds row 9 above and row 30 below: 22 rows in the
    // centre column.
    EXPECT_EQ (editor_test::inkBounds (image, { 150, 0, 1, 40 }), juce::Rectangle<int> (150, 9, 1, 22));

    rig.slider.getProperties().set (zod::gui::sActiveIdentifier, false);
    const auto inactive = rig.drawLinear (150.0f, 0.0f, 0.0f);
    // 26 is about 0.1 x 255; a red of 0 shows the ring is black rather than blue.
    EXPECT_NEAR (inactive.getPixelAt (150, 9).getAlpha(), 26, 3);
    EXPECT_EQ (inactive.getPixelAt (150, 9).getRed(), 0);

    // Without its track only the thumb is left.
    rig.slider.getProperties().set (zod::gui::sShouldNotDisplayTrackIdentifier, true);
    // The thumb alone is 22 px square, from (139, 9) to (160, 30), matching the ring's vertical
    // extent.
    EXPECT_EQ (editor_test::inkBounds (rig.drawLinear (150.0f, 0.0f, 0.0f)), juce::Rectangle<int> (139, 9, 22, 22));
}

TEST (SliderDrawing, CrossoverThumbsFollowTheirModulation)
{
    SliderRig rig (juce::Slider::TwoValueHorizontal, 216, 40);
    rig.slider.getProperties().set (sCrossoverIdentifier, true);
    // The two hidden children carry the modulation properties; drawing reads them in child order,
    // low first.
    juce::Component low, high;
    rig.slider.addChildComponent (low);
    rig.slider.addChildComponent (high);

    // Area after the trim: (1, 1, 214, 35); thumbs sit at y = 35 / 2 of the slider's own origin.
    const auto thumbAt = [] (const juce::Image& image, float x)
    {
        return image.getPixelAt (juce::roundToInt (x), 17) == colors::white;
    };

    // With no meter flag on the children, the thumbs sit at the pixel positions passed in.
    auto plain = rig.drawLinear (0.0f, 50.0f, 150.0f);
    EXPECT_TRUE (thumbAt (plain, 50.0f));
    EXPECT_TRUE (thumbAt (plain, 150.0f));

    // Meter values map as (v - 0.5) x 2 onto the 214-px area: 0.75 gives 0.5, so x = 1 + 107 =
    // 108; 0.875 gives 0.75, so x = 161.5, which rounds to 162.
    low.getProperties().set (ModulationMeterManager::sModMeterIdentifier, true);
    low.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.75);
    high.getProperties().set (ModulationMeterManager::sModMeterIdentifier, true);
    high.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.875);
    auto modulated = rig.drawLinear (0.0f, 50.0f, 150.0f);
    EXPECT_TRUE (thumbAt (modulated, 1.0f + 214.0f * 0.5f));
    EXPECT_TRUE (thumbAt (modulated, 1.0f + 214.0f * 0.75f));
    // The low thumb has left its unmodulated position.
    EXPECT_FALSE (thumbAt (modulated, 50.0f));

    // A fresh assignment reads 0: the thumb stays at the start of the track, not 214 px left of it.
    high.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0);
    auto fresh = rig.drawLinear (0.0f, 50.0f, 150.0f);
    EXPECT_TRUE (thumbAt (fresh, 1.0f));
    // The ink must also not extend to the left of the image.
    EXPECT_TRUE (editor_test::inkBounds (fresh).getX() >= 0);

    // A disabled crossover still shows its thumbs.
    rig.slider.setEnabled (false);
    EXPECT_TRUE (thumbAt (rig.drawLinear (0.0f, 50.0f, 150.0f), 1.0f + 214.0f * 0.5f));

    // With fewer than two children the thumbs stay where the values put them.
    rig.slider.removeChildComponent (&high);
    // With only one child left, the modulation is ignored even though that child still has its
    // meter flag set, and the thumbs go back to the passed positions.
    auto single = rig.drawLinear (0.0f, 50.0f, 150.0f);
    EXPECT_TRUE (thumbAt (single, 50.0f));
    EXPECT_TRUE (thumbAt (single, 150.0f));
}

TEST (SliderDrawing, TrimSlider)
{
    SliderRig rig (juce::Slider::TwoValueHorizontal, 216, 40);
    const auto image = rig.drawLinear (0.0f, 50.0f, 150.0f);
    // The range line between the thumbs is the lavender range colour.
    EXPECT_EQ (image.getPixelAt (100, 17), colors::otherOrange);
    EXPECT_EQ (image.getPixelAt (50, 17), colors::white);

    // Disabled: only the 8-px frame around the track.
    rig.slider.setEnabled (false);
    // Once disabled, neither the range nor the thumbs are drawn; what is left is 9 rows high and
    // at least the trimmed 214 px wide.
    const auto disabled = rig.drawLinear (0.0f, 50.0f, 150.0f);
    EXPECT_EQ (disabled.getPixelAt (100, 17).getAlpha(), 0);
    EXPECT_EQ (disabled.getPixelAt (50, 17).getAlpha(), 0);
    const auto frame = editor_test::inkBounds (disabled);
    EXPECT_EQ (frame.getHeight(), 9);
    EXPECT_GE (frame.getWidth(), 214);
}

TEST (SliderDrawing, MainKnobSizesAndArcs)
{
    for (bool large : { false, true })
    {
        // The 90-px height leaves room below the knob for its title, which the ink check below
        // excludes.
        SliderRig rig (juce::Slider::RotaryHorizontalVerticalDrag, 80, 90);
        rig.slider.getProperties().set (sLargeIdentifier, large);
        // Position 1.0 fills the whole sweep, so the midpoint of the sweep always lies on the
        // value arc.
        const auto image = rig.drawRotary (1.0f);
        const float radius = large ? 27.0f : 17.0f;
        // The centre sits one radius below y = 1 in both sizes: 17 + 1 = 18 and 27 + 1 = 28.
        const juce::Point<float> centre (40.0f, large ? 28.0f : 18.0f);
        const auto p = rig.slider.getRotaryParameters();

        // Value arc in the fill colour at the knob's radius (less 1.5 when large).
        const auto mid = onCircle (centre, large ? radius - 1.5f : radius, (p.startAngleRadians + p.endAngleRadians) / 2.0f);
        EXPECT_TRUE (editor_test::isBlue (image.getPixelAt (mid.x, mid.y))) << large;
        // Ink is measured only in the knob's rows (40 or 60), so the title below does not widen
        // the result.
        const auto knob = editor_test::inkBounds (image, { 0, 0, 80, large ? 60 : 40 });
        // Expected widths are 36 px for the small knob and 57 px for the large one, each within 3
        // px.
        EXPECT_NEAR (knob.getWidth(), 2 * radius + (large ? 3 : 2), 3) << large;
    }
}

TEST (SliderDrawing, MainKnobModulation)
{
    SliderRig rig (juce::Slider::RotaryHorizontalVerticalDrag, 80, 60);
    auto& props = rig.slider.getProperties();
    const auto p = rig.slider.getRotaryParameters();
    const float range = p.endAngleRadians - p.startAngleRadians;
    // The same centre as the small knob in MainKnobSizesAndArcs: radius 17, drawn one pixel below
    // the top.
    const juce::Point<float> centre (40.0f, 18.0f);

    props.set (ModulationMeterManager::sModMeterIdentifier, true);
    props.set (zod::gui::sMinIdentifier, 0.25);
    props.set (zod::gui::sMaxIdentifier, 0.75);
    props.set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.75);

    // The value arc follows the meter ((0.75 - 0.5) x 2 = 0.5), not the value passed in (1.0).
    const auto image = rig.drawRotary (1.0f);
    // The arc runs from the start to half the sweep, so a probe at a quarter is blue and one at
    // 0.9 is not.
    const auto atQuarter = onCircle (centre, 17.0f, p.startAngleRadians + 0.25f * range);
    const auto atNinety = onCircle (centre, 17.0f, p.startAngleRadians + 0.9f * range);
    EXPECT_TRUE (editor_test::isBlue (image.getPixelAt (atQuarter.x, atQuarter.y)));
    EXPECT_FALSE (editor_test::isBlue (image.getPixelAt (atNinety.x, atNinety.y)));

    // Range arc at radius 13 from "Min" to "Max", white at alpha 0.4.
    const auto inRange = onCircle (centre, 13.0f, p.startAngleRadians + 0.5f * range);
    const auto outOfRange = onCircle (centre, 13.0f, p.startAngleRadians + 0.1f * range);
    // 102 is 0.4 x 255; the probe at 0.1 of the sweep lies below Min (0.25), where nothing is
    // drawn.
    EXPECT_NEAR (image.getPixelAt (inRange.x, inRange.y).getAlpha(), 102, 10);
    EXPECT_EQ (image.getPixelAt (outOfRange.x, outOfRange.y).getAlpha(), 0);

    // A fresh assignment writes 0: no arc at all rather than one drawn backwards from the start.
    props.set (RotaryKnobMeterManager::sMeterValueIdentifier, 0);
    const auto fresh = rig.drawRotary (1.0f);
    // These probes span the whole sweep; none of them may be blue.
    for (float t : { 0.1f, 0.5f, 0.9f })
    {
        const auto q = onCircle (centre, 17.0f, p.startAngleRadians + t * range);
        EXPECT_FALSE (editor_test::isBlue (fresh.getPixelAt (q.x, q.y))) << t;
    }
    // A meter of 0 maps to (0 - 0.5) x 2 = -1, so a backwards arc would run before the start
    // angle; this probe checks there.
    const auto behind = onCircle (centre, 17.0f, p.startAngleRadians - 0.3f * range);
    EXPECT_FALSE (editor_test::isBlue (fresh.getPixelAt (behind.x, behind.y)));
}

TEST (SliderDrawing, KnobTitles)
{
    // 80 high: the area is 76, the strip (0, 60, 80, 16), clear of the 56-px large knob.
    const auto strip = juce::Rectangle<int> (0, 60, 80, 16);
    // A small knob always shows its name; a large one only while its "Hovered" property is set.
    for (auto [large, hovered, expectTitle] : { std::tuple { false, false, true }, std::tuple { true, false, false },
                                                std::tuple { true, true, true } })
    {
        SliderRig rig (juce::Slider::RotaryHorizontalVerticalDrag, 80, 80);
        // The name gives the title some text to draw.
        rig.slider.setName ("Feedback");
        rig.slider.getProperties().set (sLargeIdentifier, large);
        rig.slider.getProperties().set (zod::gui::sHoveredIdentifier, hovered);
        const auto image = rig.drawRotary (0.0f);
        // Any ink in the strip below the knob counts as a shown title.
        EXPECT_EQ (! editor_test::inkBounds (image, strip).isEmpty(), expectTitle) << large << hovered;
    }
}

TEST (SliderDrawing, ModulatorMarkBrightness)
{
    struct Case
    {
        // The knob's assigned modulator and the selected one: a match is drawn at full alpha, a
        // mismatch at about half (128), a disabled match at about 0.3 (77), and assignation 0
        // draws nothing.
        int assignation, selected;
        bool enabled;
        int alpha;
    };
    const Case cases[] = {
        { 3, 3, true, 255 },
        { 3, 5, true, 128 },
        { 3, 3, false, 77 },
        { 0, 0, true, 0 },
    };
    for (const auto& c : cases)
    {
        SliderRig rig (juce::Slider::RotaryHorizontalVerticalDrag, 80, 60);
        auto& props = rig.slider.getProperties();
        props.set (zod::gui::sAssignationIdentifier, c.assignation);
        props.set (sSelectedModulatorIdentifier, c.selected);
        props.set (zod::gui::sEnabledIdentifier, c.enabled);
        // Position 0 leaves the value arc empty, so only the mark can put ink in the probed
        // square.
        const auto image = rig.drawRotary (0.0f);
        // The digit inside the knob, clear of the arcs.
        EXPECT_NEAR (editor_test::maxAlpha (image, { 30, 8, 20, 20 }), c.alpha, 3) << c.assignation << c.selected << c.enabled;
    }

    // The follower shows its waveform icon instead of a digit.
    SliderRig follower (juce::Slider::RotaryHorizontalVerticalDrag, 80, 60);
    follower.slider.getProperties().set (zod::gui::sAssignationIdentifier, 7);
    follower.slider.getProperties().set (sSelectedModulatorIdentifier, 7);
    // Assignation 7, when selected, draws exactly like an unassigned knob with the waveform icon
    // drawn over it.
    auto expected = follower.drawRotary (0.0f);
    {
        SliderRig none (juce::Slider::RotaryHorizontalVerticalDrag, 80, 60);
        auto plain = none.drawRotary (0.0f);
        juce::Graphics g (plain);
        // The 26-px box centred in (27, 5, 26, 26) puts the icon's centre at (40, 18), the knob's
        // centre; a whole-image comparison makes the box and placement part of the expectation.
        editor_test::icons().getDrawable (DrawableHolder::centerReactiveWaveform)->drawWithin (g, { 27.0f, 5.0f, 26.0f, 26.0f }, juce::RectanglePlacement::centred, 1.0f);
        EXPECT_TRUE (editor_test::sameImages (expected, plain));
    }
}

TEST (SliderDrawing, ModulationValueUnits)
{
    struct Case
    {
        const char* text;
        const char* number;
        const char* unit;
    };
    // Lower-case units "kHz", "db" and "Hz" are split off, along with any space before them; "dB"
    // and "%" stay with the number, and in "42 %" the space is dropped.
    const Case cases[] = {
        { "1.5kHz", "1.5", "kHz" },
        { "1.5 kHz", "1.5", "kHz" },
        { "-6.0db", "-6.0", "db" },
        { "120Hz", "120", "Hz" },
        { "-6.0dB", "-6.0dB", "" },
        { "42 %", "42%", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto [number, unit] = CreativeLookAndFeel::splitValueAndUnit (c.text);
        EXPECT_EQ (number, juce::String (c.number)) << c.text;
        EXPECT_EQ (unit, juce::String (c.unit)) << c.text;
    }
}

TEST (SliderDrawing, TextRotaryFrameAndValue)
{
    SliderRig rig (juce::Slider::RotaryHorizontalVerticalDrag, 80, 40);
    rig.slider.getProperties().set (zod::gui::sTextRotarySliderIdentifier, true);
    // The value and the drawn position agree, so the text shows the same value as the drawing.
    rig.slider.setValue (0.5);
    const auto image = rig.drawRotary (0.5f);
    // Framed value text in the accent.
    EXPECT_GT (image.getPixelAt (40, 1).getAlpha(), 0);
    int blue = 0;
    for (int y = 5; y < 30; ++y)
        for (int x = 10; x < 70; ++x)
            blue += editor_test::isBlue (image.getPixelAt (x, y)) ? 1 : 0;
    // More than ten accent pixels in the middle region show that the value text is drawn in the
    // accent colour.
    EXPECT_GT (blue, 10);

    // While its text box is up the value is not drawn twice.
    rig.slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 16);
    const auto editing = rig.drawRotary (0.5f);
    // With a text box set, the value region is left completely empty.
    EXPECT_EQ (editor_test::maxAlpha (editing, { 10, 8, 60, 20 }), 0);
}

TEST (SliderDrawing, TextBoxes)
{
    struct Case
    {
        const juce::Identifier* key;
        bool textSliderLabel;
        juce::uint32 textColour;
    };
    // Only the text rotary gets the accent colour 0xffa4a7e5 and the button font; the modulation
    // text rotary shares the plain knob's colour and font but still gets a TextSliderLabel.
    const Case cases[] = {
        { &zod::gui::sTextRotarySliderIdentifier, true, 0xffa4a7e5 },
        { &sModulationTextRotarySliderIdentifier, true, 0x8cffffff },
        { nullptr, false, 0x8cffffff },
    };
    for (const auto& c : cases)
    {
        SliderRig rig (juce::Slider::RotaryHorizontalVerticalDrag, 80, 40);
        rig.slider.setName ("Time");
        rig.slider.setTooltip ("Delay time.");
        if (c.key != nullptr)
            rig.slider.getProperties().set (*c.key, true);
        // The caller owns the returned label, so the unique_ptr deletes it after each case.
        std::unique_ptr<juce::Label> label (rig.lnf.createSliderTextBox (rig.slider));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (dynamic_cast<TextSliderLabel*> (label.get()) != nullptr, c.textSliderLabel);
        // Every box is tagged as a slider text box, whatever kind of slider it belongs to.
        EXPECT_TRUE ((bool) label->getProperties().getWithDefault (sSliderTextBoxIdentifier, false));
        EXPECT_EQ (label->getName(), "Time");
        EXPECT_EQ (label->getTooltip(), "Delay time.");
        EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), c.textColour);
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), 0u);
        EXPECT_EQ (label->findColour (juce::TextEditor::highlightColourId).getARGB(), 0u);
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_TRUE (label->getBorderSize().isEmpty());
        // Fonts are compared by typeface pointer and height, not by name.
        const auto expectedFont = c.key == &zod::gui::sTextRotarySliderIdentifier ? getLabelsMButtonsFont() : getLabelsFont();
        EXPECT_EQ (label->getFont().getTypefacePtr().get(), expectedFont.getTypefacePtr().get());
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), expectedFont.getHeight());
    }
}
