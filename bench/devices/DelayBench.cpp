#include "BenchSettings.h"
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "devices/FilterCascade.h"
#include "devices/delay/TapeDelay.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// Delay A alone at 48 kHz, stereo, 64-sample blocks: the steady cost per block in each mode, and the
// block right after the delayed signal is cleared (a routing change's reset, a preset load, a mode
// change). "worst_us" is the slowest such block seen; "budget_us" is the block's own duration.
namespace
{
constexpr int delayBlockSize = 64;

struct Setup
{
    Setup()
    {
        processor.reset (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        processor->setPlayConfigDetails (2, 2, bench::sampleRate, delayBlockSize);
        processor->prepareToPlay (bench::sampleRate, delayBlockSize);

        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < delayBlockSize; ++i)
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
        for (int i = 0; i < (int) (bench::sampleRate * 21.0) / delayBlockSize; ++i)
            block();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    juce::AudioBuffer<float> noise { 2, delayBlockSize }, buffer { 2, delayBlockSize };
};

void report (benchmark::State& state, double worstSeconds)
{
    state.counters["worst_us"] = worstSeconds * 1.0e6;
    state.counters["budget_us"] = (double) delayBlockSize / bench::sampleRate * 1.0e6;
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
// The tone stage alone on a stereo block of 512 with steady settings: 1 the eight-lane path (where
// the processor has AVX), 0 the four-lane one.
void delayToneStage (benchmark::State& state)
{
    constexpr int n = 512;
    FilterCascade filters ({ FilterCascade::Stage::tiltLow, FilterCascade::Stage::tiltHigh, FilterCascade::Stage::highCut,
                             FilterCascade::Stage::lowCut },
                           12.0f, 635.0f);
    filters.prepare ({ bench::sampleRate, (juce::uint32) n, 2 });
    const bool wide = filters.setWidePath (state.range (0) != 0);

    juce::AudioBuffer<float> noise (2, n), buffer (2, n);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    std::vector<float> tone ((size_t) n, 0.25f), low ((size_t) n, 80.0f), high ((size_t) n, 9000.0f);

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        filters.process (buffer.getWritePointer (0), buffer.getWritePointer (1), n, tone.data(), low.data(), high.data());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * n);
    state.counters["wide"] = wide ? 1.0 : 0.0;
}

// A stereo tape of 24 s, full, read at its longest delay; then one 64-sample block in which the delay
// drops to the shortest: the read point crosses the whole tape in that block.
void tapeDelayDrop (benchmark::State& state)
{
    constexpr int n = 64;
    constexpr int longest = 24 * (int) bench::sampleRate;
    TapeDelay tape;
    tape.prepare ({ bench::sampleRate, (juce::uint32) n, 2 }, longest);
    double worst = 0.0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        tape.clear();
        for (int i = 0; i < longest + 2 * n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                sink += tape.read (ch, (double) longest);
                tape.write (ch, 0.25f);
            }

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                sink += tape.read (ch, TapeDelay::minimumDelay);
                tape.write (ch, 0.25f);
            }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst = std::max (worst, took.count());
        state.SetIterationTime (took.count());
    }
    benchmark::DoNotOptimize (sink);
    state.counters["worst_block_us"] = worst * 1.0e6;
    state.counters["block_duration_us"] = n / bench::sampleRate * 1.0e6;
}
} // namespace

BENCHMARK (tapeDelayDrop)->UseManualTime()->Iterations (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (delaySteadyBlock)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK (delayBlockAfterClear)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK (delayToneStage)->DenseRange (0, 1);
