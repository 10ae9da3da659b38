#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "widgets/DrawableHolder.h"
#include "widgets/EmbeddedTypeface.h"
#include "BinaryData.h"

// What opening the editor costs before anything is drawn: parsing and recolouring the icon set,
// and decoding the six embedded typefaces (the font getters keep them for the process, so the
// benchmark decodes the files directly).
namespace
{
void BM_BuildIconSet (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        DrawableHolder holder;
        benchmark::DoNotOptimize (holder.getDrawable (0));
    }
    state.SetLabel ("153 icons from 83 files");
}
BENCHMARK (BM_BuildIconSet)->Unit (benchmark::kMillisecond);

void BM_DecodeTypefaces (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::pair<const char*, int> files[] = {
        { BinaryData::Nexa_Bold_otf, BinaryData::Nexa_Bold_otfSize },
        { BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize },
        { BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize },
        { BinaryData::InterBoldItalic_ttf, BinaryData::InterBoldItalic_ttfSize },
        { BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize },
        { BinaryData::almonidlaaa400_ttf, BinaryData::almonidlaaa400_ttfSize },
    };
    for (auto _ : state)
        for (const auto& [data, size] : files)
        {
            auto typeface = createEmbeddedTypeface (data, (size_t) size);
            // A first glyph, so the face is really opened, not only registered.
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions ("Ag", glyphs, offsets);
            juce::Path outline;
            if (! glyphs.isEmpty())
                typeface->getOutlineForGlyph (glyphs[0], outline);
            benchmark::DoNotOptimize (outline);
        }
    state.SetLabel ("six faces");
}
BENCHMARK (BM_DecodeTypefaces)->Unit (benchmark::kMillisecond);
} // namespace
