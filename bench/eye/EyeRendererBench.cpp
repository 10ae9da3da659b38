#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "eye/EyeRenderer.h"
#include "support/GLContextWindow.h"

#include <chrono>
#include <memory>

// One frame of the eye's pass chain and its presentation, at a square size, on the render thread
// of the tests' OpenGL window (llvmpipe under ./kv bench's virtual display), timed to the end of
// the GPU work (glFinish). Arguments: size in pixels, and 1 with both panel rectangles open (a
// modulation panel and an overlay box, each blurred 8 times), 0 without. The label names the
// renderer. Needs a display.
namespace
{
void EyeRendererChain (benchmark::State& state)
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

    const auto size = static_cast<int> (state.range (0));
    const bool panels = state.range (1) != 0;

    Plugin::EyeParameters parameters;
    if (panels)
    {
        // The panels' places in an 800 × 800 editor, scaled to the frame.
        const float s = static_cast<float> (size) / 800.0f;
        parameters.rect1Position = glm::vec2 (40.0f, 420.0f) * s;
        parameters.rect1Size = glm::vec2 (300.0f, 330.0f) * s;
        parameters.rect2Position = glm::vec2 (250.0f, 60.0f) * s;
        parameters.rect2Size = glm::vec2 (330.0f, 150.0f) * s;
        parameters.blurSize = 8.0f;
    }

    std::unique_ptr<Plugin::EyeRenderer> renderer;
    std::unique_ptr<Plugin::RenderTarget> frame;
    const bool made = window.runOnRenderThread (
        [&]
        {
            renderer = std::make_unique<Plugin::EyeRenderer> (parameters, test_support::openGLLoadFunction());
            frame = Plugin::RenderingResourceFactory::createRenderTargetResource (unsigned (size), unsigned (size));
        });
    if (! made)
    {
        state.SkipWithError ("the render thread did not finish");
        return;
    }

    for (auto _ : state)
    {
        double seconds = 0.0;
        const bool ran = window.runOnRenderThread (
            [&]
            {
                using namespace juce::gl;
                frame->bind();
                glViewport (0, 0, size, size);
                glFinish();
                const auto start = std::chrono::steady_clock::now();
                renderer->render (size, size);
                glFinish();
                seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            });
        if (! ran)
        {
            state.SkipWithError ("the render thread did not finish");
            break;
        }
        state.SetIterationTime (seconds);
    }

    window.runOnRenderThread (
        [&]
        {
            frame.reset();
            renderer.reset();
        });
    state.SetLabel (window.getDescription());
}
} // namespace

BENCHMARK (EyeRendererChain)
    ->ArgsProduct ({ { 128, 320, 800, 1200 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
