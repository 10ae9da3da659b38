#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "eye/Eye.h"
#include "support/GLContextWindow.h"

#include <chrono>
#include <memory>

// Building the eye with its default parameters: 78 iris lines of 100 segments (600 vertices,
// 26,400 bytes each). EyeLayout is the pure part (random variation and vertex generation);
// EyeBuild is what a rebuild costs the render thread: the same work plus one vertex array and one
// upload a line, timed to the end of the upload (glFinish). EyeBuild needs a display; ./kv bench
// provides one.
namespace
{
void EyeLayout (benchmark::State& state)
{
    const Plugin::EyeParameters parameters;
    for (auto _ : state)
    {
        const auto lines = Plugin::Eye::layout (parameters);
        for (const auto& l : lines)
        {
            auto vertices = Plugin::IrisLine::buildVertices (l.segments, l.length, l.width, l.offset, l.depth);
            benchmark::DoNotOptimize (vertices.data());
        }
    }
}

void EyeBuild (benchmark::State& state)
{
    if (! test_support::hasDisplay())
    {
        state.SkipWithError ("no display: ./kv bench runs the benchmarks under Xvfb");
        return;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    test_support::GLContextWindow window;
    if (! window.getProblem().empty())
    {
        state.SkipWithError (window.getProblem().c_str());
        return;
    }

    const Plugin::EyeParameters parameters;
    for (auto _ : state)
    {
        double seconds = 0.0;
        const bool ran = window.runOnRenderThread (
            [&parameters, &seconds]
            {
                const auto start = std::chrono::steady_clock::now();
                auto eye = std::make_unique<Plugin::Eye> (parameters);
                juce::gl::glFinish();
                seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                eye.reset();
            });
        if (! ran)
        {
            state.SkipWithError ("the render thread did not finish");
            return;
        }
        state.SetIterationTime (seconds);
    }
    state.SetLabel (window.getDescription());
}
} // namespace

BENCHMARK (EyeLayout)->Unit (benchmark::kMicrosecond);
BENCHMARK (EyeBuild)->UseManualTime()->Unit (benchmark::kMicrosecond);
