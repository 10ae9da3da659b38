/*
 * Times the plugin's full processBlock on stereo 512-sample blocks at 48 kHz. Each block is
 * refilled with new noise while timing is paused. The file supplies its own main.
 */
#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Whole processBlock at 48 kHz, stereo, 512-sample blocks; reports time per stereo frame.
static void BM_ProcessBlockDefaultChain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    p->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    p->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    // This buffer stays empty, so the timed blocks carry no MIDI.
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The refill is left out of the measurement. The noise spans -0.25 to 0.25, and the random
        // seed is fixed, so every run processes the same samples.
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        state.ResumeTiming();
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // A rate that is then inverted gives seconds per frame. For example, 1000 iterations of 512
    // frames in 0.05 s gives 0.05 / 512000 ≈ 97.7 ns.
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    p->releaseResources();
}
BENCHMARK (BM_ProcessBlockDefaultChain)->Unit (benchmark::kMicrosecond);

// Supplies main for this binary.
BENCHMARK_MAIN();
