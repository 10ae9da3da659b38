#include <benchmark/benchmark.h>

#include "EditorBenchSupport.h"
#include "editor/EditorComponent.h"
#include "engine/movement/VirodudiProcessor.h"

#include <cmath>
#include <vector>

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

// One paint of the magnet surface over the hexagon with a 65,536-sample gesture (the engine's live
// capacity). Arg 0: a slow gesture round a circle (0.34 px a sample), changed before every paint as
// while recording, so the copy and the rebuild are timed too. Arg 1: a fast one (5 px a sample, 300
// laps), changed before every paint. Arg 2: the fast one unchanged, the paint that repeats while
// the magnet moves over a kept recording.
namespace
{
void BM_PaintMagnetSurfaceRecording (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    {
        bench_support::BenchEditor bench (false);
        auto& engine = *bench.processor->virodudiProcessor;
        bench.processor->setRateAndBufferSizeDetails (48000.0, 256);
        bench.processor->prepareToPlay (48000.0, 256);

        constexpr int samples = 65536;
        std::vector<TimestampedPosition> gesture;
        gesture.reserve (samples);
        for (int i = 0; i < samples; ++i)
        {
            // 0.34 px or 5 px a sample along a circle of 168 px radius.
            const float angle = (float) i * (state.range (0) == 0 ? 0.002f : 0.03f);
            const juce::Point<float> p { 0.6f * std::cos (angle), 0.6f * std::sin (angle) };
            gesture.push_back ({ p.x, p.y, i * 256, (float) i, false });
        }
        engine.loadRecording (gesture, 48000.0);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        bench.processor->processBlock (buffer, midi);

        auto& page = bench.editor->getEditorComponent().getHexagon();
        auto& surface = page.magnetSurface;
        surface.showRecordedPath = true;
        surface.magnetActive = true;
        surface.cursorInside = true;

        juce::Image frame (juce::Image::ARGB, surface.getWidth(), surface.getHeight(), true);
        for (auto _ : state)
        {
            // A changed recording, as while recording: the copy and the rebuild happen every paint.
            if (state.range (0) < 2)
            {
                state.PauseTiming();
                gesture.back().x = -gesture.back().x;
                engine.loadRecording (gesture, 48000.0);
                bench.processor->processBlock (buffer, midi);
                frame.clear (frame.getBounds());
                state.ResumeTiming();
            }
            juce::Graphics g (frame);
            surface.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (frame.getPixelAt (400, 400));
        }
        state.counters["rebuilds"] = (double) (surface.getRecordedPathRebuildCount());
        state.SetLabel (state.range (0) < 2 ? "65536 samples, rebuilt every paint" : "65536 samples, kept");
        bench.processor->releaseResources();
    }
}
BENCHMARK (BM_PaintMagnetSurfaceRecording)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace
