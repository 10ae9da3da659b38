/*
 * Builds the three fonts of the preset bar and browser. Two come from typefaces embedded in the
 * binary, which are decoded on first use and then shared; the third is derived from the shared
 * label font.
 */
#include "presetui/PresetFonts.h"

#include "widgets/EmbeddedTypeface.h"
#include "widgets/Fonts.h"
#include "BinaryData.h"

namespace
{
constexpr float smallLabelsKerning = 0.06f;
constexpr float labelsPointHeight = 13.0f;
constexpr float smallLabelsPointHeight = 9.0f;
constexpr float presetBarPointHeight = 16.0f;
constexpr float presetBarKerning = 0.03f;

const juce::Typeface::Ptr& interBoldTypeface()
{
    // A function-local static is initialised once, on the first call, even across threads, and
    // every later font shares this typeface.
    static const auto typeface = createEmbeddedTypeface (BinaryData::InterBold_ttf, (size_t) BinaryData::InterBold_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& nexaRegularTypeface()
{
    static const auto typeface = createEmbeddedTypeface (BinaryData::NexaRegular_otf, (size_t) BinaryData::NexaRegular_otfSize);
    return typeface;
}
} // namespace

juce::Font getLabelsBoldFont()
{
    return juce::Font (interBoldTypeface()).withPointHeight (labelsPointHeight).withExtraKerningFactor (labelsKerning);
}

juce::Font getPresetLabelsSmall()
{
    // Takes its typeface from the app-wide label font and changes only the size and spacing.
    return getLabelsMButtonsFont().withPointHeight (smallLabelsPointHeight).withExtraKerningFactor (smallLabelsKerning);
}

juce::Font getPresetBarFont()
{
    return juce::Font (nexaRegularTypeface()).withPointHeight (presetBarPointHeight).withExtraKerningFactor (presetBarKerning);
}
