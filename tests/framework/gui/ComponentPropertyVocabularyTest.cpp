/*
 * Pins the GUI vocabulary to fixed values: each property Identifier must spell a given string,
 * each named colour a given ARGB word, and each level constant the amplitude of its decibel step.
 * It also checks the helpers that read and write a component's property set. These give defaults
 * when a key is absent, accept a null button, write the on/off text pair together, and set three
 * drawable indices from one base.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/Colours.h"
#include <cmath>

namespace
{
// Pairs a key with the exact string it must spell; the pointer lets one table cover identifiers
// from several namespaces and the global one.
struct KeyCase
{
    const juce::Identifier* key;
    const char* literal;
};

// Two entries, one from zod::gui and one from TabManager, must both spell "selectedTab", so both
// keys name the same property.
const KeyCase keyCases[] = {
    { &zod::gui::sButtonOnTextIdentifier, "ButtonOnText" },
    { &zod::gui::sButtonOffTextIdentifier, "ButtonOffText" },
    { &zod::gui::sTextOnOffIdentifier, "TextOnOff" },
    { &zod::gui::sEnabledIdentifier, "Enabled" },
    { &zod::gui::sHoveredIdentifier, "Hovered" },
    { &zod::gui::sDragHoveredIdentifier, "DragHovered" },
    { &zod::gui::sActionButtonIdentifier, "ActionButton" },
    { &zod::gui::sBordersIdentifier, "Borders" },
    { &zod::gui::sDualToggleIdentifier, "DualToggle" },
    { &zod::gui::sDisplayNameIdentifier, "DisplayName" },
    { &zod::gui::sSlidingToggleIdentifier, "SlidingToggle" },
    { &zod::gui::sTitleIdentifier, "Title" },
    { &zod::gui::sActiveIdentifier, "Active" },
    { &zod::gui::sModulatedIdentifier, "Modulated" },
    { &zod::gui::sShouldBeDisplayedIdentifier, "shouldBeDisplayed" },
    { &zod::gui::sShouldNotDisplayTrackIdentifier, "shouldNotDisplayTrack" },
    { &zod::gui::sTextRotarySliderIdentifier, "TextRotarySlider" },
    { &zod::gui::sScaleFactorIdentifier, "ScaleFactor" },
    { &zod::gui::sFloatWidthIdentifier, "FloatWidth" },
    { &zod::gui::sFloatHeightIdentifier, "FloatHeight" },
    { &zod::gui::sPlacementIdentifier, "Placement" },
    { &zod::gui::sMinIdentifier, "Min" },
    { &zod::gui::sMaxIdentifier, "Max" },
    { &zod::gui::sAssignationIdentifier, "Assignation" },
    { &zod::gui::sSliderGreyoutIdentifier, "SliderGreyout" },
    { &zod::gui::sSliderGreyoutValueIdentifier, "SliderGreyoutValue" },
    { &zod::gui::sButtonTypeIdentifier, "ButtonType" },
    { &zod::gui::sOrientationIdentifier, "Orientation" },
    { &zod::gui::sGreyedOutValueIdentifier, "GreyedOut" },
    { &zod::gui::sFontIdentifier, "FontType" },
    { &zod::gui::sSelectedTab, "selectedTab" },
    { &zod::parameters::TabManager::sSelectedTab, "selectedTab" },
    { &zod::gui::sHighlightedIdentifier, "Highlighted" },
    { &zod::gui::sToggleButtonWithNameDisplayIdentifier, "ToggleButtonWithNameDisplay" },
    { &zod::gui::sShouldBeFilledIdentifier, "shouldBeFilled" },
    { &zod::gui::sShouldBeHighlightedIdentifier, "shouldBeHighlighted" },
    { &zod::gui::sDrawDigitsIdentifier, "DrawDigits" },
    { &zod::gui::sReversedIdentifier, "Reversed" },
    { &zod::gui::sTwoWaysIdentifier, "TwoWays" },
    { &zod::gui::sDrawableIdentifier, "Drawable" },
    { &zod::gui::sAlternativeColorsIdentifier, "AlternativeColors" },
    { &zod::gui::sNodeIdIdentifier, "NodeId" },
    { &zod::gui::sRotationIdentifier, "Rotation" },
    { &zod::gui::sFloatXIdentifier, "FloatX" },
    { &zod::gui::sFloatYIdentifier, "FloatY" },
    { &sDrawableDefaultIdentifier, "DrawableDefault" },
    { &sDrawableOnIdentifier, "DrawableOn" },
    { &sDrawableHoverIdentifier, "DrawableHover" },
    { &sDrawableOnHoverIdentifier, "DrawableOnHover" },
    { &sDrawableDisabledIdentifier, "DrawableDisabled" },
    { &sDrawableLeftDefaultIdentifier, "DrawableLeftDefault" },
    { &sDrawableLeftOnIdentifier, "DrawableLeftOn" },
    { &sDrawableLeftDisabledIdentifier, "DrawableLeftDisabled" },
    { &sDrawableRightDefaultIdentifier, "DrawableRightDefault" },
    { &sDrawableRightOnIdentifier, "DrawableRightOn" },
    { &sDrawableRightDisabledIdentifier, "DrawableRightDisabled" },
    { &sHexagonSliderIdentifier, "HexagonSlider" },
    { &sCrossoverIdentifier, "Crossover" },
    { &sLargeIdentifier, "Large" },
    { &sModulationTextRotarySliderIdentifier, "ModulationTextRotarySlider" },
    { &sPresetWindowToggleIdentifier, "PresetWindowToggle" },
    { &sDrawRecordButtonIdentifier, "DrawRecordButton" },
    { &sDelayButtonIdentifier, "DelayButton" },
    { &sSelectedModulatorIdentifier, "SelectedModulator" },
    { &sPlayButtonIdentifier, "PlayButton" },
    { &sRecButtonIdentifier, "RecButton" },
    { &slastXIdentifier, "lastX" },
    { &slastYIdentifier, "lastY" },
};

// name only labels a failing case; the expected value is compared with getARGB as one 32-bit word,
// with alpha in the top byte.
struct ColourCase
{
    const juce::Colour* colour;
    juce::uint32 argb;
    const char* name;
};

const ColourCase colourCases[] = {
    { &zod::gui::colors::beige, 0xffe4e1d6, "beige" },
    { &zod::gui::colors::pink, 0xffdbc2cf, "pink" },
    { &zod::gui::colors::green, 0xffcae7b9, "green" },
    { &zod::gui::colors::blue, 0xff3c7a89, "blue" },
    { &zod::gui::colors::yellow, 0xfff3de8a, "yellow" },
    { &zod::gui::colors::orange, 0xffeeb165, "orange" }, // 0xffeea243 at 0.8 of its saturation
    { &Stylesheet::BG_FILL, 0xff666666, "BG_FILL" },
    { &Stylesheet::LABEL_COLOR, 0xff696969, "LABEL_COLOR" },
    { &Stylesheet::MAIN_SLIDER_THUMB, 0xff433e40, "MAIN_SLIDER_THUMB" },
    { &Stylesheet::BUTTON_TXT_INACTIVE, 0xff4d4d4d, "BUTTON_TXT_INACTIVE" },
    { &Stylesheet::BUTTON_TXT_ACTIVE, 0xfff0f0f0, "BUTTON_TXT_ACTIVE" },
    { &Stylesheet::BUTTON_INACTIVE, 0xffdedede, "BUTTON_INACTIVE" },
    { &Stylesheet::BUTTON_ACTIVE, 0xff646464, "BUTTON_ACTIVE" },
    { &Stylesheet::BUTTON_ACTIVE_HOVER, 0xff2c2c2c, "BUTTON_ACTIVE_HOVER" },
    { &colors::voidBackground, 0xff101012, "voidBackground" },
    { &colors::greyBackground, 0xeb475063, "greyBackground" },
    { &colors::greyLinesButtons, 0x8cffffff, "greyLinesButtons" },
    { &colors::transparentGreyLines, 0x33ffffff, "transparentGreyLines" },
    { &colors::transparentBlackLines, 0x33000000, "transparentBlackLines" },
    { &colors::greyLinesButtonsLegacy, 0x33000000, "greyLinesButtonsLegacy" },
    { &colors::greyLinesColor, 0xbfffffff, "greyLinesColor" },
    { &colors::mainControl, 0xbfffffff, "mainControl" },
    { &colors::mainControlLegacy, 0xff857a71, "mainControlLegacy" },
    { &colors::lightGrey, 0xfff0f0f0, "lightGrey" },
    { &colors::charcoal, 0xff5c5c5c, "charcoal" },
    { &colors::white, 0xff2c2e37, "white" },
    { &colors::whitePresets, 0xff2e313a, "whitePresets" },
    { &colors::otherOrange, 0xff9194cb, "otherOrange" },
    { &colors::coldPurple, 0xffa4a7e5, "coldPurple" },
    { &colors::sidebarBlue, 0xffa4a7e5, "sidebarBlue" },
    { &colors::sidebarOrange, 0xffef6e6e, "sidebarOrange" },
    { &colors::sidebarAccent, 0xff615e5c, "sidebarAccent" },
    { &colors::algaeGreen, 0xff81cc9b, "algaeGreen" },
    { &colors::dropShadowColor3, 0x800e1039, "dropShadowColor3" },
};
} // namespace

TEST (ComponentPropertyVocabulary, EveryKeySpellsItsLiteral)
{
    // Each failure is tagged with its literal so the broken entry can be found in the table.
    for (const auto& c : keyCases)
        EXPECT_EQ (c.key->toString(), juce::String (c.literal)) << c.literal;

    // These two are checked outside the table, compared directly with a String; note their
    // lower-case first letters.
    EXPECT_EQ (zod::gui::sToggleButtonTypeIdentifier, juce::String ("toggleButtonType"));
    EXPECT_EQ (zod::gui::sSliderTypeIdentifier, juce::String ("sliderType"));
}

TEST (ComponentPropertyVocabulary, EveryColourHasItsArgbValue)
{
    for (const auto& c : colourCases)
        EXPECT_EQ (c.colour->getARGB(), c.argb) << c.name << " is 0x" << juce::String::toHexString ((int) c.colour->getARGB());
}

TEST (ComponentPropertyVocabulary, LevelConstantsFollowSixDecibelSteps)
{
    using namespace RivedAre::Utility;
    // Three constants are held to exact double values; the loop then checks all sixteen only to a
    // relative tolerance.
    EXPECT_EQ (AMP_6_DB, 0.5011872336272722);
    EXPECT_EQ (AMP_60_DB, 0.001);
    EXPECT_EQ (AMP_96_DB, 1.584893192461114e-05);

    const double levels[] = { AMP_6_DB, AMP_12_DB, AMP_18_DB, AMP_24_DB, AMP_30_DB, AMP_36_DB, AMP_42_DB, AMP_48_DB,
                              AMP_54_DB, AMP_60_DB, AMP_66_DB, AMP_72_DB, AMP_78_DB, AMP_84_DB, AMP_90_DB, AMP_96_DB };
    for (int i = 0; i < 16; ++i)
    {
        // Step i is -6(i+1) dB with amplitude 10^(dB/20): i = 0 gives about 0.50119, i = 9 gives
        // -60 dB = 0.001, and i = 15 gives about 1.5849e-5.
        const double decibels = -6.0 * (i + 1);
        // The tolerance scales with the level, so the tiny -96 dB value is held to the same 1e-15
        // relative accuracy as -6 dB.
        EXPECT_NEAR (levels[i], std::pow (10.0, decibels / 20.0), 1.0e-15 * levels[i]) << decibels << " dB";
    }
}

TEST (ComponentPropertyVocabulary, AccessorsReadDefaultsWhenAbsent)
{
    juce::ToggleButton button;
    // With no properties set, isEnabled reads true and both texts read empty; a null button also
    // gives empty texts.
    EXPECT_TRUE (zod::gui::isEnabled (button));
    EXPECT_EQ (zod::gui::getButtonTextOn (&button), juce::String());
    EXPECT_EQ (zod::gui::getButtonTextOff (&button), juce::String());
    EXPECT_EQ (zod::gui::getButtonTextOn (nullptr), juce::String());
    EXPECT_EQ (zod::gui::getButtonTextOff (nullptr), juce::String());
    zod::gui::setButtonTextOnAndOff (nullptr, "on", "off"); // ignored, no crash

    // "Enabled" is its own flag: the component's enablement is not consulted.
    button.setEnabled (false);
    EXPECT_TRUE (zod::gui::isEnabled (button));
    button.getProperties().set (zod::gui::sEnabledIdentifier, false);
    button.setEnabled (true);
    EXPECT_FALSE (zod::gui::isEnabled (button));
}

TEST (ComponentPropertyVocabulary, ButtonTextsAreWrittenTogether)
{
    juce::ToggleButton button;
    zod::gui::setButtonTextOnAndOff (&button, "Sync", "Free");
    // Writing the pair also sets the TextOnOff flag to true, besides storing both strings.
    EXPECT_TRUE ((bool) button.getProperties()[zod::gui::sTextOnOffIdentifier]);
    EXPECT_EQ (zod::gui::getButtonTextOn (&button), juce::String ("Sync"));
    EXPECT_EQ (zod::gui::getButtonTextOff (&button), juce::String ("Free"));
}

TEST (ComponentPropertyVocabulary, ThreeStateDrawablesAreConsecutive)
{
    juce::Component component;
    // From base 12 the default, on and hover drawables get 12, 13 and 14; the on-hover key is not
    // written at all.
    setThreeStateDrawables (component, 12);
    const auto& properties = component.getProperties();
    EXPECT_EQ ((int) properties[sDrawableDefaultIdentifier], 12);
    EXPECT_EQ ((int) properties[sDrawableOnIdentifier], 13);
    EXPECT_EQ ((int) properties[sDrawableHoverIdentifier], 14);
    EXPECT_FALSE (properties.contains (sDrawableOnHoverIdentifier));
}
