#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"

#include <memory>


namespace
{
// The whole processBlock at 48 kHz, stereo, 512-sample blocks, on noise filled once; reports the time per
// stereo frame. The argument is the routing mode, so serial and parallel chains can be compared.
void processChain (benchmark::State& state, bool limiterOn)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    p->setPlayConfigDetails (2, 2, 48000.0, blockSize);

    auto setParameter = [&p] (const juce::String& id, float value)
    {
        if (auto* processor = dynamic_cast<PluginAudioProcessor*> (p.get()))
            if (auto* parameter = processor->parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    setParameter ("generalrouting", (float) state.range (0));
    setParameter ("generallimiter", limiterOn ? 1.0f : 0.0f);

    p->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // A copy, not a refill: the chain always sees the same noise, and copying is cheap beside it.
        buffer.makeCopyOf (noise, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    p->releaseResources();
}

void BM_ProcessBlockChain (benchmark::State& state) { processChain (state, false); }
void BM_ProcessBlockChainWithLimiter (benchmark::State& state) { processChain (state, true); }
} // namespace

BENCHMARK (BM_ProcessBlockChain)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockChainWithLimiter)->Arg (0)->Unit (benchmark::kMicrosecond);

