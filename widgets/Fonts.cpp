/*
 * Supplies the editor's fonts from font files compiled into the program. Each typeface is made on
 * the first call to its accessor and then kept in a function-local static until exit, so each file
 * is parsed once per process. The public functions wrap the typeface in a juce::Font and set its
 * point height and extra kerning.
 */
#include "widgets/Fonts.h"
#include "BinaryData.h"
#include "widgets/EmbeddedTypeface.h"

namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return createEmbeddedTypeface (data, (size_t) size);
}

const juce::Typeface::Ptr& nexaBoldTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::Nexa_Bold_otf, BinaryData::Nexa_Bold_otfSize);
    return typeface;
}

const juce::Typeface::Ptr& interMediumTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& interSemiBoldTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& interBoldItalicTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterBoldItalic_ttf, BinaryData::InterBoldItalic_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& almoniTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::almonidlaaa400_ttf, BinaryData::almonidlaaa400_ttfSize);
    return typeface;
}
} // namespace

juce::Font getNexaBold() { return juce::Font (nexaBoldTypeface()); }
juce::Font getH1Font() { return getNexaBold().withPointHeight (16.0f).withExtraKerningFactor (0.03f); }
juce::Font getInterMedium() { return juce::Font (interMediumTypeface()); }
juce::Font getLabelsFont() { return getInterMedium().withPointHeight (13.0f).withExtraKerningFactor (labelsKerning); }

// Uses the semi-bold file at the same size and kerning as getLabelsFont, so the two fonts differ
// only in weight.
juce::Font getLabelsMButtonsFont()
{
    return juce::Font (interSemiBoldTypeface()).withPointHeight (13.0f).withExtraKerningFactor (labelsKerning);
}

juce::Font getInterBoldItalic() { return juce::Font (interBoldItalicTypeface()); }
juce::Font getAlmoni() { return juce::Font (almoniTypeface()); }
