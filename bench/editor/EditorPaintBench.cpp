#include <benchmark/benchmark.h>

#include "EditorBenchSupport.h"

// One software frame of the whole editor: the inner component at its logical size with the
// Effects page open, painted with every child into an image.
namespace
{
void BM_PaintEditorWithEffectsPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    {
        bench_support::BenchEditor bench (true);
        auto& editor = bench.editor;
        auto& inner = editor->getEditorComponent();

        juce::Image frame (juce::Image::ARGB, inner.getWidth(), inner.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (frame);
            inner.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (frame.getPixelAt (1000, 400));
        }
        state.SetLabel ((juce::String (inner.getWidth()) + " x " + juce::String (inner.getHeight())).toStdString());
    }
}
BENCHMARK (BM_PaintEditorWithEffectsPage)->Unit (benchmark::kMillisecond);
} // namespace
