/*
 * Times two drawing helpers: a radius-12 stack blur over a 428 x 340 image of 40 random
 * half-transparent ellipses, and building the routing display's drag image for one label.
 */
#include "panels/RoutingDisplay.h"
#include "panels/StackBlur.h"

#include <benchmark/benchmark.h>

// Drawing helpers of the effect panels, on the message thread's budget.
namespace
{
juce::Image reverbShapes()
{
    // The reverb graph's offscreen size, with some shapes to blur.
    juce::Image image (juce::Image::ARGB, 428, 340, true);
    juce::Graphics g (image);
    // The fixed seed gives the same shapes on every run.
    juce::Random random (5);
    for (int i = 0; i < 40; ++i)
    {
        g.setColour (juce::Colour (random.nextInt()).withAlpha (0.5f));
        g.fillEllipse (random.nextFloat() * 400.0f, random.nextFloat() * 300.0f, 60.0f, 40.0f);
    }
    return image;
}

void StackBlurReverbGraph (benchmark::State& state)
{
    const auto source = reverbShapes();
    // The blur works in place on this copy, so after the first iteration it blurs an already
    // blurred image; the source stays as drawn.
    auto image = source.createCopy();
    for (auto _ : state)
    {
        applyStackBlur (image, 12);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (StackBlurReverbGraph)->Unit (benchmark::kMillisecond);

void RoutingDragImage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        auto image = RoutingDisplay::createDragImage ("Delay 2");
        benchmark::DoNotOptimize (image.getPixelAt (78, 42));
    }
}
BENCHMARK (RoutingDragImage)->Unit (benchmark::kMillisecond);
} // namespace
