// The whole processor, default and heaviest settings, beside JUCE's own reverb as a yardstick on
// the same machine in the same run; and the slowest single block after a state load.
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "support/ChainSettings.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

struct Rig
{
    explicit Rig (int blockSize, bool heaviest)
        : processor (createPluginFilter()), noise (2, blockSize), buffer (2, blockSize)
    {
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        if (heaviest)
            assignedDestinations = chain::applyHeaviestSettings (*processor);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    void processOnce()
    {
        buffer.makeCopyOf (noise, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;
    int assignedDestinations = 0;
};

void reportPerFrame (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runChain (benchmark::State& state, bool heaviest)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    Rig rig (blockSize, heaviest);
    // Past the start-up fades and into a full reverb tail.
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        rig.processOnce();

    for (auto _ : state)
        rig.processOnce();
    reportPerFrame (state, blockSize);
    if (heaviest)
        state.counters["assigned"] = rig.assignedDestinations;
}

void BM_WholeChainDefault (benchmark::State& state) { runChain (state, false); }
void BM_WholeChainHeaviest (benchmark::State& state) { runChain (state, true); }

// A plain stereo juce::Reverb on the same noise: a reference figure for this machine.
void BM_JuceReverbReference (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state, blockSize);
}

// Loads the heaviest state into a running processor, then times each of the next blocks; the
// iteration time is the slowest of them, to set against the 64-sample block's own duration.
void BM_WorstBlockAfterStateLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 64;
    constexpr int blocksAfterLoad = 64;
    Rig rig (blockSize, false);

    juce::MemoryBlock defaultState, heaviestState;
    rig.processor->getStateInformation (defaultState);
    {
        std::unique_ptr<juce::AudioProcessor> heavy (createPluginFilter());
        chain::applyHeaviestSettings (*heavy);
        heavy->getStateInformation (heaviestState);
    }

    for (int i = 0; i < 1000; ++i)
        rig.processOnce();

    // The same number of blocks without a load first: the machine's own jitter, to tell apart.
    auto slowestOf = [&rig]
    {
        double slowest = 0.0;
        for (int b = 0; b < blocksAfterLoad; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            rig.processOnce();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            slowest = std::max (slowest, took.count());
        }
        return slowest;
    };

    double worstSeconds = 0.0, worstSteadySeconds = 0.0;
    bool heavyNext = true;
    for (auto _ : state)
    {
        worstSteadySeconds = std::max (worstSteadySeconds, slowestOf());

        const auto& next = heavyNext ? heaviestState : defaultState;
        heavyNext = ! heavyNext;
        rig.processor->setStateInformation (next.getData(), (int) next.getSize());

        const double slowest = slowestOf();
        worstSeconds = std::max (worstSeconds, slowest);
        state.SetIterationTime (slowest);
    }

    state.counters["worst_block_us"] = worstSeconds * 1.0e6;
    state.counters["worst_steady_block_us"] = worstSteadySeconds * 1.0e6;
    state.counters["block_duration_us"] = blockSize / sampleRate * 1.0e6;
}
} // namespace

BENCHMARK (BM_WholeChainDefault)->Arg (512)->Unit (benchmark::kMicrosecond);
// Fixed block counts for instruction counting: the difference between the two runs is exactly the
// extra blocks, free of start-up and warm-up cost.
BENCHMARK (BM_WholeChainDefault)->Name ("BM_WholeChainDefaultFixed/100")->Arg (512)->Iterations (100);
BENCHMARK (BM_WholeChainDefault)->Name ("BM_WholeChainDefaultFixed/300")->Arg (512)->Iterations (300);
BENCHMARK (BM_WholeChainHeaviest)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceReverbReference)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WorstBlockAfterStateLoad)->UseManualTime()->Iterations (40)->Unit (benchmark::kMicrosecond);
