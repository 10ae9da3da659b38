// What a host's fork costs the host with prepared instances loaded: the time fork() takes to return in
// the parent. The fork-free memory's handlers copy its object pages before the fork (and back in the
// child), and JUCE's hold the message queue's, the run loop's and the timers' locks across it; the
// copy grows with the instances. No instance (the process's own cost), one and four, prepared at
// 48 kHz and having played a second of noise. Each case forks 20 times, every child ending at once, and
// reports the median and the slowest fork in microseconds, e.g.
//   ./kv bench --benchmark_filter=ForkCost
#include "BenchSettings.h"
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<PluginAudioProcessor> preparedAndPlayed()
{
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    processor->setPlayConfigDetails (2, 2, bench::sampleRate, bench::blockSize);
    processor->prepareToPlay (bench::sampleRate, bench::blockSize);
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (int b = 0; b < (int) bench::sampleRate / bench::blockSize; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bench::blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        processor->processBlock (buffer, midi);
    }
    return processor;
}

void BM_ForkCost (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<PluginAudioProcessor>> instances;
    for (int i = 0; i < state.range (0); ++i)
        instances.push_back (preparedAndPlayed());

    std::vector<double> micros;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto child = fork();
        const auto took = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        if (child == 0)
            _exit (0);
        if (child < 0)
        {
            state.SkipWithError ("fork failed");
            break;
        }
        int status = 0;
        waitpid (child, &status, 0);
        state.SetIterationTime (took * 1.0e-6);
        micros.push_back (took);
    }
    if (micros.empty())
        return;
    std::sort (micros.begin(), micros.end());
    const auto n = micros.size();
    state.counters["median_us"] = n % 2 == 1 ? micros[n / 2] : 0.5 * (micros[n / 2 - 1] + micros[n / 2]);
    state.counters["slowest_us"] = micros.back();
}
} // namespace

BENCHMARK (BM_ForkCost)->Arg (0)->Arg (1)->Arg (4)->Iterations (20)->UseManualTime()->Unit (benchmark::kMicrosecond);
