#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "widgets/LottieTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "tutorial/OnboardingPanel.h"
#include "widgets/RLottieAnimation.h"

#include <memory>

namespace
{
constexpr int frameW = 276, frameH = 141;

// Rendering one frame that is not in the cache yet, through the player's render path: the cost
// of the first loop of an animation. The argument is the animation (0 for 01.json).
void renderUncachedFrame (benchmark::State& state)
{
    const auto& resource = lottie_test::resources()[static_cast<size_t> (state.range (0))];
    const auto json = lottie_test::text (resource);
    RLottieManager manager;
    juce::Image target (juce::Image::ARGB, frameW, frameH, true);
    juce::Graphics g (target);

    auto animation = std::make_unique<RLottieAnimation> (&manager, json);
    animation->setSize (frameW, frameH);
    int frame = 0;
    for (auto _ : state)
    {
        if (frame >= animation->getNumFrames())
        {
            state.PauseTiming();
            animation = std::make_unique<RLottieAnimation> (&manager, json);
            animation->setSize (frameW, frameH);
            frame = 0;
            state.ResumeTiming();
        }
        animation->setFrame (frame++);
        animation->render (g, {});
    }
    state.SetLabel (resource.name);
}
BENCHMARK (renderUncachedFrame)->DenseRange (0, 13)->Unit (benchmark::kMillisecond);

// Drawing a frame that is cached: what every later loop costs.
void drawCachedFrame (benchmark::State& state)
{
    RLottieManager manager;
    RLottieAnimation animation (&manager, lottie_test::text (lottie_test::resources()[10]));
    animation.setSize (frameW, frameH);
    juce::Image target (juce::Image::ARGB, frameW, frameH, true);
    juce::Graphics g (target);
    animation.setFrame (100);
    animation.render (g, {});
    for (auto _ : state)
    {
        animation.render (g, {});
        benchmark::ClobberMemory();
    }
}
BENCHMARK (drawCachedFrame)->Unit (benchmark::kMicrosecond);

// Loading a step's animation again, as a step change does.
void loadAnimation (benchmark::State& state)
{
    RLottieManager manager;
    const auto json = lottie_test::text (lottie_test::resources()[10]);
    for (auto _ : state)
    {
        RLottieAnimation animation (&manager, json);
        benchmark::DoNotOptimize (animation.getNumFrames());
    }
}
BENCHMARK (loadAnimation)->Unit (benchmark::kMicrosecond);

// The tutorial's largest cache: every frame of the longest animation (step 18, 413 frames) shown
// once, then the step changed. Reports the bytes held at the peak and after the change.
void longestAnimationCache (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    size_t peak = 0, afterChange = 0;
    int frames = 0;
    for (auto _ : state)
    {
        OnboardingPanel panel (*processor);
        panel.setBounds (0, 0, 800, 800);
        panel.setVisible (true);
        panel.resetStep();
        while (panel.getCurrentStep() != 17)
            panel.incrementStep();
        auto* component = panel.getLottieComponent();
        frames = component->getAnimation()->getNumFrames();
        juce::Image target (juce::Image::ARGB, frameW, frameH, true);
        for (int f = 0; f < frames; ++f)
        {
            juce::Graphics g (target);
            component->getAnimation()->setFrame (f);
            component->getAnimation()->render (g, {});
        }
        peak = component->getAnimation()->getCachedBytes();
        panel.incrementStep();
        afterChange = panel.getLottieComponent() != nullptr ? panel.getLottieComponent()->getAnimation()->getCachedBytes() : 0;
    }
    state.counters["frames"] = frames;
    state.counters["peak_cache_MiB"] = static_cast<double> (peak) / (1024.0 * 1024.0);
    state.counters["peak_cache_bytes"] = static_cast<double> (peak);
    state.counters["after_step_change_bytes"] = static_cast<double> (afterChange);
}
BENCHMARK (longestAnimationCache)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
