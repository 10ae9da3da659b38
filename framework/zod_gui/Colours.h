/*
 * Holds shared colour constants in three namespaces and a table of decibel gains. Each is an
 * inline const, so each name is one object across all translation units. Most colours are fixed
 * ARGB literals; the derived ones are computed during static initialisation from literals only.
 */
#pragma once

// Shared colour palettes and level constants of every editor panel. Alpha variants are built
// from plain ARGB values so they never depend on the initialisation order of JUCE's named colours.

#include <JuceHeader.h>

namespace zod::gui::colors
{
// The leading 0xff byte of each literal is alpha, so these colours are opaque.
inline const juce::Colour beige { 0xffe4e1d6 };
inline const juce::Colour pink { 0xffdbc2cf };
inline const juce::Colour green { 0xffcae7b9 };
inline const juce::Colour blue { 0xff3c7a89 };
inline const juce::Colour yellow { 0xfff3de8a };
// This is not a literal: the saturation is scaled to 0.8 of the base colour's when the variable is
// initialised.
inline const juce::Colour orange = juce::Colour (0xffeea243).withMultipliedSaturation (0.8f);
} // namespace zod::gui::colors

namespace Stylesheet
{
inline const juce::Colour BG_FILL { 0xff666666 };
inline const juce::Colour LABEL_COLOR { 0xff696969 };
inline const juce::Colour MAIN_SLIDER_THUMB { 0xff433e40 };
inline const juce::Colour BUTTON_TXT_INACTIVE { 0xff4d4d4d };
inline const juce::Colour BUTTON_TXT_ACTIVE { 0xfff0f0f0 };
inline const juce::Colour BUTTON_INACTIVE { 0xffdedede };
inline const juce::Colour BUTTON_ACTIVE { 0xff646464 };
inline const juce::Colour BUTTON_ACTIVE_HOVER { 0xff2c2c2c };
} // namespace Stylesheet

namespace colors
{
inline const juce::Colour voidBackground { 0xff101012 };
inline const juce::Colour greyBackground = juce::Colour (0xff475063).withAlpha (0.92f);
inline const juce::Colour greyLinesButtons = juce::Colour (0xffffffff).withAlpha (0.55f);
// withAlpha replaces the alpha byte; at 0.2 that is about 51 of 255.
inline const juce::Colour transparentGreyLines = juce::Colour (0xffffffff).withAlpha (0.2f);
inline const juce::Colour transparentBlackLines = juce::Colour (0xff000000).withAlpha (0.2f);
// This is the same colour as transparentBlackLines; likewise mainControl matches greyLinesColor,
// and sidebarBlue matches coldPurple.
inline const juce::Colour greyLinesButtonsLegacy = juce::Colour (0xff000000).withAlpha (0.2f);
inline const juce::Colour greyLinesColor = juce::Colour (0xffffffff).withAlpha (0.75f);
inline const juce::Colour mainControl = juce::Colour (0xffffffff).withAlpha (0.75f);
inline const juce::Colour mainControlLegacy { 0xff857a71 };
inline const juce::Colour lightGrey { 0xfff0f0f0 };
inline const juce::Colour charcoal { 0xff5c5c5c };
inline const juce::Colour white { 0xff2c2e37 }; // a dark grey-blue, whatever the name says
inline const juce::Colour whitePresets { 0xff2e313a };
inline const juce::Colour otherOrange { 0xff9194cb };
inline const juce::Colour coldPurple { 0xffa4a7e5 };
inline const juce::Colour sidebarBlue { 0xffa4a7e5 };
inline const juce::Colour sidebarOrange { 0xffef6e6e };
inline const juce::Colour sidebarAccent { 0xff615e5c };
inline const juce::Colour algaeGreen { 0xff81cc9b };
inline const juce::Colour dropShadowColor3 = juce::Colour (0xff0e1039).withAlpha (0.5f);
} // namespace colors

// Linear gains of -6 dB steps down to -96 dB.
namespace RivedAre::Utility
{
// Each value is 10^(-dB/20): 6 dB gives 10^-0.3 ≈ 0.501, and every further step multiplies by
// about that much.
constexpr double AMP_6_DB = 0.5011872336272722;
constexpr double AMP_12_DB = 0.251188643150958;
constexpr double AMP_18_DB = 0.12589254117941673;
constexpr double AMP_24_DB = 0.06309573444801933;
constexpr double AMP_30_DB = 0.03162277660168379;
constexpr double AMP_36_DB = 0.015848931924611134;
constexpr double AMP_42_DB = 0.007943282347242814;
constexpr double AMP_48_DB = 0.003981071705534973;
constexpr double AMP_54_DB = 0.001995262314968879;
// This value is exact because 60 dB is 10^-3.
constexpr double AMP_60_DB = 0.001;
constexpr double AMP_66_DB = 0.0005011872336272725;
constexpr double AMP_72_DB = 0.00025118864315095795;
constexpr double AMP_78_DB = 0.00012589254117941674;
constexpr double AMP_84_DB = 6.309573444801929e-05;
constexpr double AMP_90_DB = 3.1622776601683795e-05;
// 96 dB is 16 steps of 6 dB: 0.501^16 ≈ 1.58e-5.
constexpr double AMP_96_DB = 1.584893192461114e-05;
} // namespace RivedAre::Utility
