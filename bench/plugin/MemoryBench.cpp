// Memory held by prepared instances, and what constructing and preparing one costs:
// - the heap in use (C allocator, every arena and every mapped block) and the resident memory (RSS,
//   which also counts the delay lines, mapped outside the heap), each taken before and after;
// - with the parameter defaults (the default chain) and with the welcome preset, after a second of
//   noise has run through, so the delays hold what they use;
// - one instance, and sixteen at once (per instance and in all);
// - the CPU time of construct + prepare, and of a prepare at another rate.
// One-off costs of the process (JUCE's statics, the first instance's caches) stay out of the figures:
// each case first makes and drops one instance of its own, and hands freed heap pages back to the
// system before it measures. Run a case alone for the cleanest resident figure, e.g.
// --benchmark_filter='Memory.*/48000/1/16'.
#include "BenchSettings.h"
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double megabyte = 1024.0 * 1024.0;

double heapInUseBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The welcome preset as shipped, loaded through the preset library as a user would.
void loadWelcomePreset (PluginAudioProcessor& processor)
{
    for (const auto& preset : factory_presets::getAll())
        if (preset.fileName == "Welcome to Kinora Vastel.kval")
        {
            const juce::TemporaryFile file (".kval");
            file.getFile().replaceWithData (preset.data, (size_t) preset.size);
            if (auto* manager = processor.getPresetManager())
                manager->loadPreset (PresetManager::Preset (file.getFile(), "All"));
            return;
        }
}

struct Instance
{
    Instance (double rate, bool welcome)
        : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()))
    {
        if (welcome)
            loadWelcomePreset (*processor);
        processor->setPlayConfigDetails (2, 2, rate, bench::blockSize);
        processor->prepareToPlay (rate, bench::blockSize);
    }

    // A second of noise: the welcome path moves, the delays write what their times reach, and memory
    // they ask for on the way arrives (mapped before the next block, as within a block's time).
    void run (double rate)
    {
        juce::AudioBuffer<float> buffer (2, bench::blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        for (int b = 0; b < (int) rate / bench::blockSize; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < bench::blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor->processBlock (buffer, midi);
            for (int wait = 0; wait < 1000 && (processor->delayA.isWaitingForMemory() || processor->delayB.isWaitingForMemory()); ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::unique_ptr<PluginAudioProcessor> processor;
};

void BM_MemoryPerInstance (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto rate = (double) state.range (0);
    const bool welcome = state.range (1) != 0;
    const auto count = (int) state.range (2);
    double heap = 0.0, resident = 0.0, firstResident = 0.0, cpu = 0.0, reprepare = 0.0;

    for (auto _ : state)
    {
        // The process's one-off costs go here, not into the figures.
        Instance (rate, welcome).run (rate);
        // Heap pages freed by earlier cases go back to the system, so new instances cannot hide in them.
        malloc_trim (0);

        const auto heapBefore = heapInUseBytes();
        const auto residentBefore = residentBytes();
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < count; ++i)
        {
            const auto start = threadCpuSeconds();
            instances.push_back (std::make_unique<Instance> (rate, welcome));
            cpu = juce::jmax (cpu, threadCpuSeconds() - start);
            instances.back()->run (rate);
            if (i == 0)
                firstResident = residentBytes() - residentBefore;
        }
        heap = heapInUseBytes() - heapBefore;
        resident = residentBytes() - residentBefore;

        // The host changes the rate: 48 <-> 96 kHz.
        const auto otherRate = rate == 96000.0 ? 48000.0 : 96000.0;
        auto& first = *instances.front()->processor;
        const auto start = threadCpuSeconds();
        first.setPlayConfigDetails (2, 2, otherRate, bench::blockSize);
        first.prepareToPlay (otherRate, bench::blockSize);
        reprepare = threadCpuSeconds() - start;
    }

    state.counters["instances"] = count;
    state.counters["heap_MB"] = heap / megabyte / count;
    state.counters["rss_MB"] = resident / megabyte / count;
    state.counters["rss_first_MB"] = firstResident / megabyte;
    state.counters["rss_all_MB"] = resident / megabyte;
    state.counters["prepare_s"] = cpu;
    state.counters["reprepare_s"] = reprepare;
}

// Arguments: rate, welcome preset (1) or the parameter defaults (0), instances.
void memoryCases (benchmark::internal::Benchmark* b)
{
    for (const auto rate : { 44100, 48000, 96000, 192000 })
        for (const auto welcome : { 0, 1 })
            b->Args ({ rate, welcome, 1 });
    b->Args ({ 48000, 0, 16 });
    b->Args ({ 48000, 1, 16 });
}
} // namespace

BENCHMARK (BM_MemoryPerInstance)->Apply (memoryCases)->Iterations (1)->Unit (benchmark::kMillisecond);
