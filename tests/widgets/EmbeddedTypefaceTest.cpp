// The house typefaces decoded without JUCE's list of the system's fonts draw exactly what JUCE's own
// FreeType typeface draws from the same data: the same names, ascent, advances, kerning and outlines.
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "widgets/EmbeddedTypeface.h"

#include <vector>

namespace
{
struct EmbeddedFont
{
    const char* name;
    const char* data;
    int size;
};

const EmbeddedFont embeddedFonts[] = {
    { "Inter Medium", BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize },
    { "Inter SemiBold", BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize },
    { "Inter Bold", BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize },
    { "Inter Bold Italic", BinaryData::InterBoldItalic_ttf, BinaryData::InterBoldItalic_ttfSize },
    { "Nexa Bold", BinaryData::Nexa_Bold_otf, BinaryData::Nexa_Bold_otfSize },
    { "Nexa Regular", BinaryData::NexaRegular_otf, BinaryData::NexaRegular_otfSize },
    { "Almoni", BinaryData::almonidlaaa400_ttf, BinaryData::almonidlaaa400_ttfSize },
};

// Capitals and small letters that kern, digits, units and signs the editor shows, accents, and a
// character the fonts lack.
const juce::String sampleText = juce::String::fromUTF8 ("AV To Wa ffi 0123456789 -12.5 dB 1/8 ms Hz % \xc3\xa9\xc3\xa0\xc3\xbc \xe2\x86\x92 \xef\xbf\xbd");

// Every element of a path, its kind and its coordinates as they are.
std::vector<float> elementsOf (const juce::Path& path)
{
    std::vector<float> elements;
    for (juce::Path::Iterator i (path); i.next();)
        elements.insert (elements.end(), { (float) i.elementType, i.x1, i.y1, i.x2, i.y2, i.x3, i.y3 });
    return elements;
}
} // namespace

TEST (EmbeddedTypeface, DrawsWhatJucesOwnTypefaceDrawsFromTheSameData)
{
    for (const auto& f : embeddedFonts)
    {
        SCOPED_TRACE (f.name);
        const auto embedded = createEmbeddedTypeface (f.data, (size_t) f.size);
        const auto juces = juce::Typeface::createSystemTypefaceFor (f.data, (size_t) f.size);
        ASSERT_NE (embedded, nullptr);
        ASSERT_NE (juces, nullptr);

        EXPECT_EQ (embedded->getName(), juces->getName());
        EXPECT_EQ (embedded->getStyle(), juces->getStyle());
        EXPECT_EQ (embedded->getAscent(), juces->getAscent());
        EXPECT_EQ (embedded->getDescent(), juces->getDescent());
        EXPECT_EQ (embedded->getStringWidth (sampleText), juces->getStringWidth (sampleText));

        // Glyph by glyph, the positions and the outlines themselves: drawn text goes through a glyph
        // cache that cannot tell two typefaces of one name apart.
        juce::Array<int> glyphs, otherGlyphs;
        juce::Array<float> offsets, otherOffsets;
        embedded->getGlyphPositions (sampleText, glyphs, offsets);
        juces->getGlyphPositions (sampleText, otherGlyphs, otherOffsets);
        EXPECT_EQ (glyphs, otherGlyphs);
        EXPECT_EQ (offsets, otherOffsets);

        int drawnGlyphs = 0;
        for (const auto glyph : glyphs)
        {
            juce::Path outline, otherOutline;
            const bool found = embedded->getOutlineForGlyph (glyph, outline);
            EXPECT_EQ (found, juces->getOutlineForGlyph (glyph, otherOutline)) << glyph;
            EXPECT_EQ (elementsOf (outline), elementsOf (otherOutline)) << glyph;
            drawnGlyphs += outline.isEmpty() ? 0 : 1;
        }
        EXPECT_GT (drawnGlyphs, 30);
    }
}

TEST (EmbeddedTypeface, DataFreeTypeCannotReadGivesNoTypeface)
{
    const char notAFont[] = "not a font, only text";
    EXPECT_EQ (createEmbeddedTypeface (notAFont, sizeof (notAFont)), nullptr);
    EXPECT_EQ (createEmbeddedTypeface (nullptr, 10), nullptr);
    EXPECT_EQ (createEmbeddedTypeface (BinaryData::InterMedium_ttf, 0), nullptr);
    // Cut short: the tables it points to are missing.
    EXPECT_EQ (createEmbeddedTypeface (BinaryData::InterMedium_ttf, 64), nullptr);
}
