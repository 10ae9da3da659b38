#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "editor/DisplayTestSupport.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/editor/EditorPictures.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/CreativeLookAndFeel.h"

// The drawing routines that ask the mouse itself whether it is over their widget: knobs (value text
// as title, follower icon, mark colour) and text rotaries (arrows). The mouse is moved through the
// window's peer under the test command's virtual display; the widgets are then painted headlessly.
namespace
{
struct HoverRig
{
    HoverRig()
    {
        window.setLookAndFeel (&lnf);
        for (auto* s : { &knob, &numberKnob, &followerKnob, &markKnob, &largeKnob, &textRotary, &modulationText })
        {
            s->setRange (0.0, 1.0, 0.01);
            s->setValue (0.65, juce::dontSendNotification);
            window.addAndMakeVisible (*s);
        }
        for (auto* s : { &knob, &numberKnob, &followerKnob, &markKnob })
            s->setName ("Feedback");
        knob.setBounds (10, 10, 90, 60);
        numberKnob.setBounds (110, 10, 90, 60);
        numberKnob.textFromValueFunction = [] (double) { return juce::String ("Number"); };
        followerKnob.setBounds (210, 10, 90, 60);
        followerKnob.getProperties().set (zod::gui::sAssignationIdentifier, 7);
        followerKnob.getProperties().set (sSelectedModulatorIdentifier, 7);
        markKnob.setBounds (310, 10, 90, 60);
        markKnob.getProperties().set (zod::gui::sAssignationIdentifier, 3);
        markKnob.getProperties().set (sSelectedModulatorIdentifier, 3);
        largeKnob.setBounds (10, 80, 90, 80);
        largeKnob.setName ("Depth");
        largeKnob.getProperties().set (sLargeIdentifier, true);
        textRotary.setBounds (110, 80, 110, 44);
        textRotary.getProperties().set (zod::gui::sTextRotarySliderIdentifier, true);
        modulationText.setBounds (230, 80, 80, 24);
        modulationText.getProperties().set (sModulationTextRotarySliderIdentifier, true);
        modulationText.textFromValueFunction = [] (double) { return juce::String ("1.5kHz"); };
    }

    ~HoverRig() { window.setLookAndFeel (nullptr); }

    /** The widget painted with the mouse over it, or with the mouse on the empty window corner. */
    juce::Image paint (juce::Slider& s, bool hovered)
    {
        if (hovered)
            window.mouseAtCentreOf (s);
        else
            window.mouseAt ({ window.getWidth() - 2, window.getHeight() - 2 });
        EXPECT_EQ (s.isMouseOverOrDragging (true), hovered) << s.getName();
        return editor_test::paintComponent (s);
    }

    CreativeLookAndFeel lnf { &editor_test::icons() };
    editor_test::TestWindow window { { 1450, 980, 420, 170 } };
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox },
        numberKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox },
        followerKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox },
        markKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox },
        largeKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox },
        textRotary { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox },
        modulationText { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

juce::Image region (const juce::Image& image, juce::Rectangle<int> r) { return image.getClippedImage (r).createCopy(); }

/** The image with an icon of the set drawn over it. */
juce::Image withIcon (juce::Image image, int index, juce::Rectangle<float> box, juce::RectanglePlacement placement)
{
    image = image.createCopy();
    juce::Graphics g (image);
    editor_test::icons().getDrawable (index)->drawWithin (g, box, placement, 1.0f);
    return image;
}
} // namespace

TEST (HoverDrawing, KnobsShowTheirValueAndLightTheirMark)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    HoverRig rig;

    // Knob 90 x 60: the area is 56 high, its title strip (0, 40, 90, 16); the knob box (27, 0, 36, 36).
    const juce::Rectangle<int> strip (0, 40, 90, 16);
    const auto expectedTitle = [&] (const juce::String& title)
    {
        auto image = editor_test::blankImage (90, 60);
        juce::Graphics g (image);
        juce::Rectangle<int> area (0, 0, 90, 56);
        rig.lnf.drawComponentTitle (g, &rig.knob, area, title, false);
        return region (image, strip);
    };
    EXPECT_TRUE (editor_test::sameImages (region (rig.paint (rig.knob, false), strip), expectedTitle ({})));
    EXPECT_TRUE (editor_test::sameImages (region (rig.paint (rig.knob, true), strip), expectedTitle ("0.65")));

    // A value text of "Number" shows the number icon instead.
    const auto number = rig.paint (rig.numberKnob, true);
    EXPECT_TRUE (editor_test::sameImages (region (number, strip),
                                          region (withIcon (editor_test::blankImage (90, 60), DrawableHolder::numberLabel, strip.toFloat(),
                                                            juce::RectanglePlacement (juce::RectanglePlacement::centred
                                                                                      | juce::RectanglePlacement::doNotResize)),
                                                  strip)));

    // The follower's waveform turns purple while hovered; the middle of its box holds only the icon.
    const juce::Rectangle<int> middle (37, 10, 16, 16);
    const juce::Rectangle<float> followerBox (32.0f, 5.0f, 26.0f, 26.0f);
    for (bool hovered : { false, true })
    {
        const auto image = rig.paint (rig.followerKnob, hovered);
        const auto icon = hovered ? DrawableHolder::centerReactiveWaveformPurple : DrawableHolder::centerReactiveWaveform;
        EXPECT_TRUE (editor_test::sameImages (region (image, middle),
                                              region (withIcon (editor_test::blankImage (90, 60), icon, followerBox, juce::RectanglePlacement::centred), middle)))
            << hovered;
    }

    // The modulator number is in the accent while hovered, white otherwise.
    const auto accentPixels = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 8; y < 28; ++y)
            for (int x = 35; x < 55; ++x)
                n += editor_test::closeTo (image.getPixelAt (x, y), colors::sidebarBlue, 8) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (accentPixels (rig.paint (rig.markKnob, false)), 0);
    EXPECT_GT (accentPixels (rig.paint (rig.markKnob, true)), 10);

    // A large knob shows its title from its "Hovered" property only, never from the mouse alone.
    const juce::Rectangle<int> largeStrip (0, 60, 90, 16);
    EXPECT_TRUE (editor_test::inkBounds (rig.paint (rig.largeKnob, true), largeStrip).isEmpty());
    rig.largeKnob.getProperties().set (zod::gui::sHoveredIdentifier, true);
    EXPECT_FALSE (editor_test::inkBounds (rig.paint (rig.largeKnob, false), largeStrip).isEmpty());
}

TEST (HoverDrawing, TextRotariesShowTheirArrows)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    HoverRig rig;

    // Text rotary 110 x 44: area (1, 1, 108, 35) after the trim; inner (12.5, 12.5, 85, 12); the
    // arrows' 8 x 11.47 box centred in inner's rightmost 8 px.
    {
        const auto rest = rig.paint (rig.textRotary, false);
        const auto hovered = rig.paint (rig.textRotary, true);
        const auto expected = withIcon (rest, DrawableHolder::arrowUpDownBis,
                                        juce::Rectangle<float> (8.0f, 11.47f).withCentre ({ 12.5f + 85.0f - 4.0f, 12.5f + 6.0f }),
                                        juce::RectanglePlacement::centred);
        EXPECT_TRUE (editor_test::sameImages (hovered, expected));
    }

    // Modulation text rotary 80 x 24: inner (1, 3, 78, 18); the 7 x 11 box centred in its rightmost
    // 7 px; then a faint frame round the whole widget.
    {
        const auto rest = rig.paint (rig.modulationText, false);
        const auto hovered = rig.paint (rig.modulationText, true);
        auto expected = withIcon (rest, DrawableHolder::arrowsUpDown,
                                  juce::Rectangle<float> (7.0f, 11.0f).withCentre ({ 1.0f + 78.0f - 3.5f, 3.0f + 9.0f }),
                                  juce::RectanglePlacement::centred);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colours::black.withAlpha (0.1f));
            g.drawRect (0, 0, 80, 24, 1);
        }
        EXPECT_TRUE (editor_test::sameImages (hovered, expected));
    }

    // What a person sees: each widget hovered, at twice the editor's size.
    auto sheet = editor_test::blankImage (840, 340, juce::Colour (0xff2c2e37));
    for (auto* s : { &rig.knob, &rig.numberKnob, &rig.followerKnob, &rig.markKnob, &rig.largeKnob, &rig.textRotary, &rig.modulationText })
    {
        rig.window.mouseAtCentreOf (*s);
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setOrigin (s->getPosition());
        s->paintEntireComponent (g, false);
    }
    EXPECT_TRUE (editor_test::writePng (sheet, "gallery-hovered@2x").existsAsFile());
}
