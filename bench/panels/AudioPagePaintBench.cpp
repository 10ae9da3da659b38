#include <benchmark/benchmark.h>

#include "EditorBenchSupport.h"

// One full software paint of the Effects page at 484 x 776 with every child, drawn by the editor's
// look-and-feel into an image.
namespace
{
void BM_PaintAudioPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    {
        bench_support::BenchEditor bench (true);
        auto& editor = bench.editor;
        auto& page = editor->getEditorComponent().getEffectsPage();

        juce::Image frame (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (frame);
            page.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (frame.getPixelAt (240, 380));
        }
        state.SetLabel ((juce::String (page.getWidth()) + " x " + juce::String (page.getHeight())).toStdString());
    }
}
BENCHMARK (BM_PaintAudioPage)->Unit (benchmark::kMillisecond);
} // namespace
