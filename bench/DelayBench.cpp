#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "engine/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <memory>

// Delay A alone at 48 kHz, stereo, 64-sample blocks: the steady cost per block in each mode, and the
// block right after the delayed signal is cleared (a routing change's reset, a preset load, a mode
// change). "worst_us" is the slowest such block seen; "budget_us" is the block's own duration.
namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

struct Setup
{
    Setup()
    {
        processor.reset (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
    }

    void set (const juce::String& id, float value)
    {
        if (auto* parameter = processor->parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void block()
    {
        buffer.makeCopyOf (noise, true);
        juce::dsp::AudioBlock<float> b (buffer);
        processor->delayA.process (juce::dsp::ProcessContextReplacing<float> (b));
    }

    // Long times and full tapes and lines: the worst case for anything that clears them.
    void fill (float timeMs)
    {
        set ("delaysync0", 0.0f);
        set ("delaytimeLeft0", timeMs);
        set ("delaytimeRight0", timeMs);
        set ("delayfeedbackLeft0", 0.9f);
        for (int i = 0; i < (int) (sampleRate * 21.0) / blockSize; ++i)
            block();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    juce::AudioBuffer<float> noise { 2, blockSize }, buffer { 2, blockSize };
};

void report (benchmark::State& state, double worstSeconds)
{
    state.counters["worst_us"] = worstSeconds * 1.0e6;
    state.counters["budget_us"] = (double) blockSize / sampleRate * 1.0e6;
}

// Mode: 0 tape (re-pitch), 1 plain crossfading delay, 2 ping-pong, 3 reverse.
void delaySteadyBlock (benchmark::State& state)
{
    Setup s;
    const auto mode = state.range (0);
    s.set ("delayrepitch0", mode == 0 ? 1.0f : 0.0f);
    s.set ("delaypingpong0", mode == 2 ? 1.0f : 0.0f);
    s.set ("delayreverse0", mode == 3 ? 1.0f : 0.0f);
    s.processor->isPlaying = true;
    s.fill (500.0f);

    double worst = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        s.block();
        worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (s.buffer.getReadPointer (0));
    }
    report (state, worst);
}

// What clears the delayed signal before the timed block: 0 reset (routing change), 1 preset load
// (every switch reported changed), 2 re-pitch switched.
void delayBlockAfterClear (benchmark::State& state)
{
    Setup s;
    s.fill (5000.0f);
    const auto what = state.range (0);
    bool repitch = true;

    double worst = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (what == 1)
            s.processor->delayA.parameters.forceUpdate();
        else if (what == 2)
            s.set ("delayrepitch0", (repitch = ! repitch) ? 1.0f : 0.0f);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        if (what == 0)
            s.processor->delayA.reset();
        s.block();
        worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    report (state, worst);
}
} // namespace

BENCHMARK (delaySteadyBlock)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK (delayBlockAfterClear)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond)->Iterations (200);
