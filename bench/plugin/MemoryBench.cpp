// Memory held by one prepared instance at the usual sample rates, and the share of one delay device:
// the heap in use (C allocator, every arena and every mapped block) before and after.
#include "BenchSettings.h"
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"

#include <malloc.h>
#include <memory>

namespace
{
double heapInUseBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

constexpr double megabyte = 1024.0 * 1024.0;

void BM_MemoryPerInstance (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto rate = (double) state.range (0);
    double instance = 0.0, delay = 0.0;

    for (auto _ : state)
    {
        const auto before = heapInUseBytes();
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        processor->setPlayConfigDetails (2, 2, rate, bench::blockSize);
        processor->prepareToPlay (rate, bench::blockSize);
        instance = heapInUseBytes() - before;

        // One more delay device on the same parameters, prepared alike.
        const auto withoutDelay = heapInUseBytes();
        {
            KinoraDelay extra (processor->parameters, 0);
            extra.prepare ({ rate, (juce::uint32) bench::blockSize, 2 });
            delay = heapInUseBytes() - withoutDelay;
        }
    }

    state.counters["instance_MB"] = instance / megabyte;
    state.counters["delay_MB"] = delay / megabyte;
}
} // namespace

BENCHMARK (BM_MemoryPerInstance)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
