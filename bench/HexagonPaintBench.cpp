#include <benchmark/benchmark.h>

#include "EditorBenchSupport.h"

// One software frame of the main page: the hexagon component at 800 x 800 with the editor's
// look-and-feel, in select mode with its spokes showing, painted with every child into an image.
namespace
{
void BM_PaintHexagonPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    {
        bench_support::BenchEditor bench (false);
        auto& editor = bench.editor;
        auto& inner = editor->getEditorComponent();
        auto& page = inner.getHexagon();
        if (auto* select = inner.getPathCursorPage().virodudiGui.buttonWidgets[virodudi::select])
            select->setToggleState (true, juce::sendNotificationSync);
        page.setMagnetOptionsVisible (true);

        juce::Image frame (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        for (auto _ : state)
        {
            frame.clear (frame.getBounds());
            juce::Graphics g (frame);
            page.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (frame.getPixelAt (400, 400));
        }
        state.SetLabel ((juce::String (page.getWidth()) + " x " + juce::String (page.getHeight())).toStdString());
    }
}
BENCHMARK (BM_PaintHexagonPage)->Unit (benchmark::kMillisecond);
} // namespace
