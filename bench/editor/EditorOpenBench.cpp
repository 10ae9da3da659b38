#include <benchmark/benchmark.h>

#include "EditorBenchSupport.h"

#include <chrono>

// Opening the editor of a processor that plays: the editor built, then its first frame painted in
// software, as the window's first paint draws it (the eye's background where OpenGL gives way). The
// costs a process pays once, for its first editor (the icon set, the typefaces), fall in the first
// iteration; the counters give that one apart.
namespace
{
using OpenClock = std::chrono::steady_clock;

double millisecondsSince (OpenClock::time_point start)
{
    return std::chrono::duration<double, std::milli> (OpenClock::now() - start).count();
}

void BM_EditorOpen (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto home = bench_support::useTemporaryHome();
    {
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);

        double firstBuild = -1.0, firstPaint = -1.0, builds = 0.0, paints = 0.0;
        for (auto _ : state)
        {
            const auto start = OpenClock::now();
            std::unique_ptr<VirodudiAudioProcessorEditor> editor (
                dynamic_cast<VirodudiAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            const auto built = millisecondsSince (start);

            const auto paintStart = OpenClock::now();
            juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            {
                juce::Graphics g (frame);
                editor->paintEntireComponent (g, false);
            }
            benchmark::DoNotOptimize (frame.getPixelAt (400, 400));
            const auto painted = millisecondsSince (paintStart);

            if (firstBuild < 0.0)
            {
                firstBuild = built;
                firstPaint = painted;
            }
            builds += built;
            paints += painted;

            state.PauseTiming();
            editor.reset();
            state.ResumeTiming();
        }

        const auto n = (double) state.iterations();
        state.counters["first_build_ms"] = firstBuild;
        state.counters["first_paint_ms"] = firstPaint;
        state.counters["build_ms"] = builds / n;
        state.counters["paint_ms"] = paints / n;
    }
    home.deleteRecursively();
}
BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace
