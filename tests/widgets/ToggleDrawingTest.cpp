/*
 * Pixel tests for the toggle drawing of CreativeLookAndFeel. Each test builds a
 * juce::ToggleButton, tags it through its properties and renders it into a blank image with
 * drawToggle. It then checks either that the result equals a direct call to one specific drawing
 * member, rendered by drawWith, or that chosen pixels and regions have the expected ink, alpha or
 * colour. One shared look-and-feel from lnf() serves every test. countPixels and the editor_test
 * helpers turn images into counts and bounds that the assertions compare.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/editor/EditorPictures.h"
#include "tests/widgets/EditorIcons.h"

namespace
{
// Built on first use and kept for the rest of the test binary, so every button in every test is
// drawn by this one instance.
CreativeLookAndFeel& lnf()
{
    static CreativeLookAndFeel instance (&editor_test::icons());
    return instance;
}

// The editor makes the look-and-feel everyone's default, so a button finds its colours (tick, text)
// in it; here each button is given it before it is drawn.
juce::Image drawToggle (juce::ToggleButton& b, bool highlighted = false, bool down = false)
{
    // The look-and-feel is set on the button as well as called directly, so the colour lookups the
    // button makes (tick, text) resolve in the same instance that draws it.
    b.setLookAndFeel (&lnf());
    auto image = editor_test::blankImage (b.getWidth(), b.getHeight());
    juce::Graphics g (image);
    lnf().drawToggleButton (g, b, highlighted, down);
    return image;
}

// Same rendering as drawToggle, but through one named member instead of the dispatcher
// drawToggleButton, so a test can compare the dispatcher's output with the variant it must have
// chosen. Member is a pointer to a CreativeLookAndFeel member taking (Graphics&, ToggleButton&,
// bool, bool).
template <typename Member>
juce::Image drawWith (juce::ToggleButton& b, Member member, bool highlighted = false, bool down = false)
{
    b.setLookAndFeel (&lnf());
    auto image = editor_test::blankImage (b.getWidth(), b.getHeight());
    juce::Graphics g (image);
    (lnf().*member) (g, b, highlighted, down);
    return image;
}

// Stores each icon index under its property key; properties are a name-value set, so a repeated
// key keeps only the last index given.
void setIcons (juce::Component& c, std::initializer_list<std::pair<const juce::Identifier*, int>> entries)
{
    for (const auto& [key, index] : entries)
        c.getProperties().set (*key, index);
}

// Counts the pixels inside area for which test holds, scanning row by row; a 1 x 30 column, for
// instance, yields a count from 0 to 30.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
} // namespace

// Each row: the flag that must win although every flag after it is also set.
TEST (ToggleDrawing, FirstFlagInDispatchOrderWins)
{
    using Member = void (CreativeLookAndFeel::*) (juce::Graphics&, juce::ToggleButton&, bool, bool);
    struct Case
    {
        const juce::Identifier* key;
        Member variant;
    };
    // Rows are listed in dispatch order, from the flag that wins over all others (title) down to
    // the one that wins over none of these (delay).
    const Case cases[] = {
        { &zod::gui::sTitleIdentifier, &CreativeLookAndFeel::drawTitleButton },
        { &zod::gui::sSlidingToggleIdentifier, &CreativeLookAndFeel::drawAudioPanelToggle },
        { &zod::gui::sDualToggleIdentifier, &CreativeLookAndFeel::drawDualToggle },
        { &sPresetWindowToggleIdentifier, &CreativeLookAndFeel::drawPresetWindowToggle },
        { &sDrawRecordButtonIdentifier, &CreativeLookAndFeel::drawDrawRecordButton },
        { &sDelayButtonIdentifier, &CreativeLookAndFeel::drawDelayButton },
    };

    // For each starting row the button carries that row's flag and every flag after it, so the
    // row's flag must beat all later ones. For example, first = 3 sets the preset-window,
    // draw-record and delay flags and expects drawPresetWindowToggle.
    for (size_t first = 0; first < std::size (cases); ++first)
    {
        juce::ToggleButton button ("Mix");
        button.setButtonText ("Mix");
        button.setSize (120, 60);
        button.setToggleState (true, juce::dontSendNotification);
        for (size_t i = first; i < std::size (cases); ++i)
            button.getProperties().set (*cases[i].key, true);
        // A default icon and the text on/off flag are also present in every iteration, so neither
        // the icon path nor the text path may take precedence over any listed flag.
        button.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::playDefault);
        button.getProperties().set (zod::gui::sTextOnOffIdentifier, true);

        // The title toggle is never drawn pressed.
        const bool down = first != 0;
        // Both images use highlighted true and the same down value, so the only difference between
        // the two sides is which member draws.
        EXPECT_TRUE (editor_test::sameImages (drawToggle (button, true, down), drawWith (button, cases[first].variant, true, down)))
            << cases[first].key->toString();
    }

    // After the flagged rows come the two fallbacks: a toggle carrying only a default icon must
    // draw as drawToggleButtonUsingDrawables, and one with no tags at all as drawNormalToggle.
    juce::ToggleButton iconToggle, plain ("Plain");
    iconToggle.setSize (40, 40);
    plain.setSize (80, 30);
    iconToggle.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::playDefault);
    EXPECT_TRUE (editor_test::sameImages (drawToggle (iconToggle), drawWith (iconToggle, &CreativeLookAndFeel::drawToggleButtonUsingDrawables)));
    // drawNormalToggle takes only the graphics and the button, so the expected image is drawn by
    // hand rather than through drawWith.
    auto expectedPlain = editor_test::blankImage (80, 30);
    {
        juce::Graphics g (expectedPlain);
        lnf().drawNormalToggle (g, plain);
    }
    EXPECT_TRUE (editor_test::sameImages (drawToggle (plain), expectedPlain));
}

TEST (ToggleDrawing, DualToggleOutlinesTheSelectedSegment)
{
    juce::ToggleButton button;
    button.setSize (160, 40);
    button.getProperties().set (zod::gui::sDualToggleIdentifier, true);
    zod::gui::setButtonTextOnAndOff (&button, "Sync", "Free");
    // The 160 px button is split into two 80 px halves; the right half is the selected segment
    // when on, the left half when off.
    const juce::Rectangle<int> left (0, 0, 80, 40), right (80, 0, 80, 40);

    for (bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = drawToggle (button);
        EXPECT_GT (countPixels (image, on ? right : left, editor_test::isBlue), 40) << on;
        // The other segment's outline is faint white, its text grey.
        const auto other = on ? left : right;
        // Two pixels are trimmed from the seam side of the unselected half, so antialiased blue
        // spilling over from the selected outline is not counted. When on, the left half loses its
        // right 2 px; when off, the right half loses its left 2 px.
        EXPECT_EQ (countPixels (image, other.withTrimmedLeft (on ? 0 : 2).withTrimmedRight (on ? 2 : 0), editor_test::isBlue), 0) << on;
    }

    // Not framework-enabled: neither segment selected, both outlines white at alpha 51.
    button.setEnabled (false);
    const auto disabled = drawToggle (button);
    EXPECT_EQ (countPixels (disabled, disabled.getBounds(), editor_test::isBlue), 0);
    // (40, 1) and (120, 1) lie on the top edge at the middle of each half; both must carry exactly
    // alpha 51.
    EXPECT_EQ (disabled.getPixelAt (40, 1).getAlpha(), 51);
    EXPECT_EQ (disabled.getPixelAt (120, 1).getAlpha(), 51);
}

TEST (ToggleDrawing, DualToggleOfOddInnerWidthLeavesAGap)
{
    // Width 101 gives an inner width of 99, which is odd; width 100 gives 98, which is even.
    for (int width : { 101, 100 })
    {
        juce::ToggleButton button;
        button.setSize (width, 40);
        button.getProperties().set (zod::gui::sDualToggleIdentifier, true);
        const auto image = drawToggle (button);
        // Inner width is width - 2; the segments are half of it each, rounded down.
        const int seam = 1 + (width - 2) / 2;
        // The seam is x 50 for both widths: for 101, 1 + 99 / 2 = 50; for 100, 1 + 98 / 2 = 50. At
        // width 101 this one-pixel column must stay empty, and at width 100 the two segments meet
        // there so it carries ink.
        const int ink = countPixels (image, { seam, 2, 1, 30 }, [] (juce::Colour c) { return c.getAlpha() > 0; });
        if ((width - 2) % 2 == 1)
            EXPECT_EQ (ink, 0) << width;
        else
            EXPECT_GT (ink, 0) << width;
    }
}

TEST (ToggleDrawing, DualToggleIconsFollowTheState)
{
    juce::ToggleButton button;
    button.setSize (104, 40);
    button.getProperties().set (zod::gui::sDualToggleIdentifier, true);
    // Each side gets a default, an on and a disabled icon under its own keys.
    setIcons (button, { { &sDrawableLeftDefaultIdentifier, DrawableHolder::stateLine },
                        { &sDrawableLeftOnIdentifier, DrawableHolder::stateLineOn },
                        { &sDrawableLeftDisabledIdentifier, DrawableHolder::stateLineDisabled },
                        { &sDrawableRightDefaultIdentifier, DrawableHolder::stateCircle },
                        { &sDrawableRightOnIdentifier, DrawableHolder::stateCircleOn },
                        { &sDrawableRightDisabledIdentifier, DrawableHolder::stateCircleDisabled } });
    // Left segment (1, 4, 51, 32) after the trim: its 20 x 20 icon box is centred in it.
    const juce::Rectangle<int> leftIconBox (16, 8, 20, 20), rightIconBox (67, 8, 20, 20);

    // Builds the reference: the expected icon drawn centred into the same box of a blank image the
    // size of the button, then cropped to that box.
    const auto iconIn = [] (int index, juce::Rectangle<int> box)
    {
        auto image = editor_test::blankImage (104, 40);
        juce::Graphics g (image);
        editor_test::icons().getDrawable (index)->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        return image.getClippedImage (box);
    };
    // createCopy turns the shared sub-image into a standalone image of just the box, the same form
    // the reference is given in before comparison.
    const auto region = [] (const juce::Image& image, juce::Rectangle<int> box)
    {
        return image.getClippedImage (box).createCopy();
    };

    struct Case
    {
        bool on, enabled;
        int left, right;
    };
    // Toggled off, the left segment shows its on icon and the right its default; toggled on swaps
    // them; disabled shows both disabled icons whatever the state.
    const Case cases[] = {
        { false, true, DrawableHolder::stateLineOn, DrawableHolder::stateCircle },
        { true, true, DrawableHolder::stateLine, DrawableHolder::stateCircleOn },
        { true, false, DrawableHolder::stateLineDisabled, DrawableHolder::stateCircleDisabled },
    };
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        // The enabled state carries over into later rows, so the disabled row must stay last.
        button.setEnabled (c.enabled);
        const auto image = drawToggle (button);
        // Outlines overlap the icon boxes nowhere, so the boxes hold only the icons.
        EXPECT_TRUE (editor_test::sameImages (region (image, leftIconBox), iconIn (c.left, leftIconBox).createCopy())) << c.on << c.enabled;
        EXPECT_TRUE (editor_test::sameImages (region (image, rightIconBox), iconIn (c.right, rightIconBox).createCopy())) << c.on << c.enabled;
    }
}

TEST (ToggleDrawing, NormalToggleTexts)
{
    // Every button is 80 x 28, so y 14 is mid-height and (1, 3) lies inside the rounded top-left
    // corner.
    const auto make = [] (juce::ToggleButton& b, bool on)
    {
        b.setSize (80, 28);
        b.setToggleState (on, juce::dontSendNotification);
    };

    // "TextOnOff" with empty texts falls back to On / Off, framed like any text pair.
    for (bool on : { false, true })
    {
        juce::ToggleButton empty, explicitTexts;
        make (empty, on);
        make (explicitTexts, on);
        zod::gui::setButtonTextOnAndOff (&empty, {}, {});
        zod::gui::setButtonTextOnAndOff (&explicitTexts, "On", "Off");
        const auto image = drawToggle (empty);
        EXPECT_TRUE (editor_test::sameImages (image, drawToggle (explicitTexts))) << on;
        // Framed with corner 14 below 30 px: the left edge is straight at mid-height.
        EXPECT_GT (image.getPixelAt (1, 14).getAlpha(), 0) << on;
        EXPECT_EQ (image.getPixelAt (1, 3).getAlpha(), 0) << on;
    }

    // A plain toggle that is off has no frame.
    juce::ToggleButton plain ("Plain");
    make (plain, false);
    // Untagged and off: the mid-height left-edge pixel that carried the frame in the text pair
    // stays empty.
    EXPECT_EQ (drawToggle (plain).getPixelAt (1, 14).getAlpha(), 0);

    // An action button frames and writes in the accent.
    juce::ToggleButton action ("Save");
    action.setButtonText ("Save");
    make (action, false);
    // The action flag alone, with the toggle off, brings the accent frame at the left edge and
    // accent ink in the middle region (20, 6, 40, 16).
    action.getProperties().set (zod::gui::sActionButtonIdentifier, true);
    const auto actionImage = drawToggle (action);
    EXPECT_TRUE (editor_test::isBlue (actionImage.getPixelAt (1, 14)));
    EXPECT_GT (countPixels (actionImage, { 20, 6, 40, 16 }, editor_test::isBlue), 10);
}

TEST (ToggleDrawing, DelayButtonIsADiscWithTheName)
{
    juce::ToggleButton button ("A");
    button.setSize (40, 40);
    button.getProperties().set (sDelayButtonIdentifier, true);

    // Off: a ring; on or hovered: a filled disc with dark text.
    const auto off = drawToggle (button);
    // Off, all ink lies in a 26 x 26 square centred in the 40 x 40 button, 7 px from each side,
    // and (20, 12) inside the ring is clear.
    EXPECT_EQ (editor_test::inkBounds (off), juce::Rectangle<int> (7, 7, 26, 26));
    EXPECT_EQ (off.getPixelAt (20, 12).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = drawToggle (button);
    EXPECT_EQ (on.getPixelAt (20, 12), juce::Colours::white);
    // Counts near-opaque pixels with red below 0x60 in the central 16 x 16 area; the white fill
    // checked just above fails that test, so the count comes from the text.
    const int dark = countPixels (on, { 12, 12, 16, 16 }, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() < 0x60; });
    EXPECT_GT (dark, 3) << "the name is written in the dark colour";

    button.setToggleState (false, juce::dontSendNotification);
    const auto hovered = drawToggle (button, true);
    // Hovered while off gives the fill at (20, 12) a partial alpha of exactly 217, rather than the
    // empty ring of the off state or the opaque white of the on state.
    EXPECT_EQ (hovered.getPixelAt (20, 12).getAlpha(), 217);
}

TEST (ToggleDrawing, TextButtonSixIsADisc)
{
    juce::TextButton six ("6");
    six.setLookAndFeel (&lnf());
    six.setSize (30, 30);
    auto image = editor_test::blankImage (30, 30);
    {
        juce::Graphics g (image);
        // For a text button whose text is 6, drawButtonText itself paints the disc:
        // greyLinesButtons at the centre, and opaque black at the middle of the top and left
        // edges.
        lnf().drawButtonText (g, six, false, false);
    }
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (15, 15), colors::greyLinesButtons));
    EXPECT_EQ (image.getPixelAt (15, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::black);
}

TEST (ToggleDrawing, IconToggleFollowsTheStateTable)
{
    constexpr int def = DrawableHolder::playDefault, on = DrawableHolder::playActive, hover = DrawableHolder::playHover,
                  onHover = DrawableHolder::playActiveHover, disabled = DrawableHolder::playDisabled;
    struct Case
    {
        const char* name;
        std::vector<std::pair<const juce::Identifier*, int>> icons;
        bool toggled, highlighted, down, enabled;
        int expected; // -1: nothing drawn
    };
    // Rows walk the fallback chain. A missing hover or on icon falls back to the default, and a
    // missing on-hover icon falls back to hover and then to on. Pressing previews the opposite
    // state, a missing disabled icon falls back to the default, and an index at or above
    // numDrawables draws nothing.
    const Case cases[] = {
        { "default", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableHoverIdentifier, hover } }, false, false, false, true, def },
        { "hover", { { &sDrawableDefaultIdentifier, def }, { &sDrawableHoverIdentifier, hover } }, false, true, false, true, hover },
        { "hover falls back to default", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on } }, false, true, false, true, def },
        { "on", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableHoverIdentifier, hover } }, true, false, false, true, on },
        { "on falls back to default", { { &sDrawableDefaultIdentifier, def }, { &sDrawableHoverIdentifier, hover } }, true, false, false, true, def },
        { "on and hover", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableHoverIdentifier, hover }, { &sDrawableOnHoverIdentifier, onHover } }, true, true, false, true, onHover },
        { "on and hover, no on-hover icon", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableHoverIdentifier, hover } }, true, true, false, true, hover },
        { "on and hover, only on", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on } }, true, true, false, true, on },
        { "pressed while off previews on", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableHoverIdentifier, hover } }, false, true, true, true, on },
        { "pressed while on previews off", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableHoverIdentifier, hover } }, true, true, true, true, def },
        { "disabled", { { &sDrawableDefaultIdentifier, def }, { &sDrawableOnIdentifier, on }, { &sDrawableDisabledIdentifier, disabled } }, true, true, false, false, disabled },
        { "disabled without an icon for it", { { &sDrawableDefaultIdentifier, def }, { &sDrawableHoverIdentifier, hover } }, false, false, false, false, def },
        { "default out of range", { { &sDrawableDefaultIdentifier, DrawableHolder::numDrawables } }, false, false, false, true, -1 },
        { "only an out-of-range default, hovered and on", { { &sDrawableDefaultIdentifier, 500 } }, true, true, false, true, -1 },
    };

    for (const auto& c : cases)
    {
        juce::ToggleButton button;
        button.setSize (56, 56);
        for (const auto& [key, index] : c.icons)
            button.getProperties().set (*key, index);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        const auto image = drawToggle (button, c.highlighted, c.down);
        // A negative expectation means the image must have no ink at all, so no frame or text is
        // drawn in place of the missing icon.
        if (c.expected < 0)
        {
            EXPECT_TRUE (editor_test::inkBounds (image).isEmpty()) << c.name << ": not even a frame";
            continue;
        }
        auto expected = editor_test::blankImage (56, 56);
        {
            juce::Graphics g (expected);
            // The reference is the chosen icon drawn over the full 56 x 56 button with
            // RectanglePlacement (292), the placement that the drawing must match when no
            // placement property is set.
            editor_test::icons().getDrawable (c.expected)->drawWithin (g, { 0.0f, 0.0f, 56.0f, 56.0f }, juce::RectanglePlacement (292), 1.0f);
        }
        EXPECT_TRUE (editor_test::sameImages (image, expected)) << c.name;
    }

    // "Enabled" false alone does not pick the disabled icon: that takes the framework's test.
    juce::ToggleButton tagged;
    tagged.setSize (56, 56);
    setIcons (tagged, { { &sDrawableDefaultIdentifier, def }, { &sDrawableDisabledIdentifier, disabled } });
    // tagged has a disabled icon and only the property set to false, while the button stays
    // enabled; it is compared with untagged, which has only the default icon, so drawing the
    // disabled icon would show as a difference.
    tagged.getProperties().set (zod::gui::sEnabledIdentifier, false);
    juce::ToggleButton untagged;
    untagged.setSize (56, 56);
    setIcons (untagged, { { &sDrawableDefaultIdentifier, def } });
    EXPECT_TRUE (editor_test::sameImages (drawToggle (tagged), drawToggle (untagged)));
}

TEST (ToggleDrawing, IconToggleScaleAndPlacement)
{
    // Each call builds a fresh 60 x 40 toggle with the config icon as its default, sets the given
    // double properties and renders it.
    const auto icon = [] (std::initializer_list<std::pair<const juce::Identifier*, double>> properties)
    {
        juce::ToggleButton button;
        button.setSize (60, 40);
        button.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::configDefault);
        for (const auto& [key, value] : properties)
            button.getProperties().set (*key, value);
        return drawToggle (button);
    };
    const auto natural = icon ({});
    // 24 x 24 icon, centred at natural size ("only reduce").
    EXPECT_TRUE (juce::Rectangle<int> (18, 8, 24, 24).contains (editor_test::inkBounds (natural)));

    // Scale factors of zero or below, a placement of -1 and an explicit 292 all render the same as
    // no property at all.
    EXPECT_TRUE (editor_test::sameImages (icon ({ { &zod::gui::sScaleFactorIdentifier, 0.0 } }), natural));
    EXPECT_TRUE (editor_test::sameImages (icon ({ { &zod::gui::sScaleFactorIdentifier, -3.0 } }), natural));
    EXPECT_TRUE (editor_test::sameImages (icon ({ { &zod::gui::sPlacementIdentifier, -1.0 } }), natural));
    EXPECT_TRUE (editor_test::sameImages (icon ({ { &zod::gui::sPlacementIdentifier, 292.0 } }), natural));
    // One of the two box sizes alone is ignored.
    EXPECT_TRUE (editor_test::sameImages (icon ({ { &zod::gui::sFloatWidthIdentifier, 10.0 } }), natural));
    EXPECT_TRUE (editor_test::sameImages (icon ({ { &zod::gui::sFloatHeightIdentifier, 10.0 } }), natural));

    // With both box sizes set to 12, the icon goes into a 12 x 12 box centred in the 60 x 40
    // toggle: x = (60 - 12) / 2 = 24 and y = (40 - 12) / 2 = 14.
    const auto boxed = editor_test::inkBounds (icon ({ { &zod::gui::sFloatWidthIdentifier, 12.0 }, { &zod::gui::sFloatHeightIdentifier, 12.0 } }));
    EXPECT_TRUE (juce::Rectangle<int> (24, 14, 12, 12).contains (boxed)) << boxed.toString();
    // Scale 0.5 must stay inside the centred 30 x 20 box at (15, 10), half the toggle, and the
    // width check keeps the 24 px icon at 20 px or less.
    const auto halved = editor_test::inkBounds (icon ({ { &zod::gui::sScaleFactorIdentifier, 0.5 } }));
    EXPECT_TRUE (juce::Rectangle<int> (15, 10, 30, 20).contains (halved)) << halved.toString();
    EXPECT_LE (halved.getWidth(), 20);
    // Stretch placement fills the whole toggle.
    EXPECT_GT (editor_test::inkBounds (icon ({ { &zod::gui::sPlacementIdentifier, 64.0 } })).getWidth(), 40);
}

TEST (ToggleDrawing, DrawRecordOutlineShowsOnTheSideShown)
{
    juce::ToggleButton button;
    button.setSize (240, 60);
    button.getProperties().set (sDrawRecordButtonIdentifier, true);
    // Maximum alpha of a 1 x 12 column from y 12 to 23 at x; it is taken at x 1 for the left edge
    // and x 238 for the right.
    const auto edgeInk = [] (const juce::Image& image, int x) { return editor_test::maxAlpha (image, { x, 12, 1, 12 }); };

    // shownOn is toggled XOR down, since pressing previews the other state: the off-and-pressed
    // row outlines the left side just like the on row.
    for (auto [toggled, down] : { std::pair { true, false }, std::pair { false, false }, std::pair { false, true } })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = drawToggle (button, false, down);
        const bool shownOn = toggled != down;
        EXPECT_EQ (edgeInk (image, 1) > 0, shownOn) << toggled << down;
        EXPECT_EQ (edgeInk (image, 238) > 0, ! shownOn) << toggled << down;
        // The bottom 22 px carry no outline (no icons are set here).
        EXPECT_TRUE (editor_test::inkBounds (image, { 0, 38, 240, 22 }).isEmpty());
    }

    // With the icons set, they are drawn over the whole button.
    setIcons (button, { { &sDrawableDefaultIdentifier, DrawableHolder::drawRecordOff }, { &sDrawableOnIdentifier, DrawableHolder::drawRecordOn } });
    button.setToggleState (true, juce::dontSendNotification);
    // Once icons are set, ink reaches into the bottom 20 px, which stay empty without them.
    EXPECT_FALSE (editor_test::inkBounds (drawToggle (button), { 0, 40, 240, 20 }).isEmpty());
}

TEST (ToggleDrawing, AudioPanelToggleDot)
{
    juce::ToggleButton button ("Delay 1");
    button.setSize (60, 50);
    button.getProperties().set (zod::gui::sSlidingToggleIdentifier, true);
    // Circle: 20 x 20, bottom-aligned in the top 34 px, moved down 1: (20, 15); dot (27, 22, 6, 6).
    const juce::Point<int> dot (30, 25);

    struct Case
    {
        bool on, highlighted, down;
        int dotAlpha;
        bool blueRing;
    };
    // The expected dot alphas 0, 134 and 255 are checked with a tolerance of 2 to allow for
    // antialiasing.
    const Case cases[] = {
        { false, false, false, 0, false },
        { false, true, false, 134, false },   // hovered while off: half-bright dot
        { true, false, false, 255, true },
        { true, true, true, 0, false },       // pressed while on: empty grey ring
        { false, true, true, 255, true },     // pressed while off: previews on
    };
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = drawToggle (button, c.highlighted, c.down);
        EXPECT_NEAR (image.getPixelAt (dot.x, dot.y).getAlpha(), c.dotAlpha, 2) << c.on << c.highlighted << c.down;
        // (30, 15) is the top of the 20 x 20 circle whose box starts at (20, 15); it is blue only
        // when the state shown is on.
        EXPECT_EQ (editor_test::isBlue (image.getPixelAt (30, 15)), c.blueRing) << c.on << c.highlighted << c.down;
    }
}

TEST (ToggleDrawing, PresetWindowToggleRadio)
{
    juce::ToggleButton button ("Path");
    button.setButtonText ("Path");
    button.setSize (100, 24);
    button.getProperties().set (sPresetWindowToggleIdentifier, true);

    const auto off = drawToggle (button);
    // Off, the centre of the radio is clear, and all ink in the left 20 px lies in a 20 x 20 box
    // vertically centred in the 24 px height, (24 - 20) / 2 = 2.
    EXPECT_EQ (off.getPixelAt (10, 12).getAlpha(), 0);
    EXPECT_EQ (editor_test::inkBounds (off, { 0, 0, 20, 24 }), juce::Rectangle<int> (0, 2, 20, 20));

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = drawToggle (button);
    // On fills the centre with exactly sidebarBlue, and the rim at (1, 12) reads as blue.
    EXPECT_EQ (on.getPixelAt (10, 12), colors::sidebarBlue);
    EXPECT_TRUE (editor_test::isBlue (on.getPixelAt (1, 12)));
}
