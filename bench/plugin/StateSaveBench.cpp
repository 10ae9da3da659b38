// A host's save of the plug-in state: getStateInformation into a fresh block, as a host asks for it.
// Argument 0 is the welcome preset (its drawn path and timeline in the state), 1 the heaviest
// settings (every destination assigned).
#include "BenchSettings.h"
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"
#include "support/WelcomePreset.h"

#include <memory>

namespace
{
void BM_StateSave (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    processor->setPlayConfigDetails (2, 2, bench::sampleRate, bench::blockSize);
    if (state.range (0) == 0 && ! test_support::applyWelcomePreset (*processor))
    {
        state.SkipWithError ("the welcome preset could not be applied");
        return;
    }
    if (state.range (0) == 1)
        chain::applyHeaviestSettings (*processor);
    processor->prepareToPlay (bench::sampleRate, bench::blockSize);

    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        bytes = block.getSize();
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) bytes;
}
} // namespace

BENCHMARK (BM_StateSave)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
