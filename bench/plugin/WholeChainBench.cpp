// The whole processor, default and heaviest settings and the welcome preset playing its path (the
// hexagon moving four controls, the reverb's room among them), beside JUCE's own reverb as a
// yardstick on the same machine in the same run; and the slowest single blocks: after a state or preset load,
// at a reversed chunk's boundary (also right after one or two time changes and while the time is
// swept) and at a routing change.
#include "BenchSettings.h"
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"
#include "support/TestPlayHead.h"
#include "support/WelcomePreset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace
{
enum class ChainSettings
{
    defaults,
    heaviest,
    welcome // the shipped welcome preset, as a first start plays it: no host tempo, 120 bpm
};

struct Rig
{
    explicit Rig (int blockSize, ChainSettings settings)
        : processor (createPluginFilter()), noise (2, blockSize), buffer (2, blockSize)
    {
        processor->setPlayConfigDetails (2, 2, bench::sampleRate, blockSize);
        if (settings == ChainSettings::heaviest)
            assignedDestinations = chain::applyHeaviestSettings (*processor);
        if (settings == ChainSettings::welcome)
            welcomeApplied = test_support::applyWelcomePreset (dynamic_cast<PluginAudioProcessor&> (*processor));
        processor->prepareToPlay (bench::sampleRate, blockSize);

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
    bool welcomeApplied = false;
};

void reportPerFrame (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runChain (benchmark::State& state, ChainSettings settings)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    Rig rig (blockSize, settings);
    if (settings == ChainSettings::welcome && ! rig.welcomeApplied)
    {
        state.SkipWithError ("the welcome preset could not be applied");
        return;
    }
    // Past the start-up fades and into a full reverb tail.
    for (int i = 0; i < (int) bench::sampleRate / blockSize; ++i)
        rig.processOnce();

    for (auto _ : state)
        rig.processOnce();
    reportPerFrame (state, blockSize);
    if (settings == ChainSettings::heaviest)
        state.counters["assigned"] = rig.assignedDestinations;
}

void BM_WholeChainDefault (benchmark::State& state) { runChain (state, ChainSettings::defaults); }
void BM_WholeChainHeaviest (benchmark::State& state) { runChain (state, ChainSettings::heaviest); }
void BM_WholeChainWelcome (benchmark::State& state) { runChain (state, ChainSettings::welcome); }

// A plain stereo juce::Reverb on the same noise: a reference figure for this machine.
void BM_JuceReverbReference (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::Reverb reverb;
    reverb.setSampleRate (bench::sampleRate);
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

// The worst single blocks. Each iteration runs a window of blocks without the event, then a window
// of the same length that starts with it, and reports the slowest block of each in microseconds
// beside the block's own duration. scripts/callgrind-worst-block.sh counts the instructions of
// every block of both windows with callgrind, which a loaded machine does not disturb.
enum class WorstEvent
{
    stateLoad,     // the heaviest state and the default one loaded in turn
    presetLoad,    // the same two, as preset files through the preset library
    reverseChunk,  // both delays reversed at their longest time, crossing a chunk boundary
    reverseCut,    // the same with the time changed, crossing a boundary of the new chunks only
    reverseSweep,  // the same with both delays' times swept between 5 s and 3.7 s across the window
    reverseRecut,  // a cut, and right after its boundary another one back to the first time
    routingChange, // serial <-> all parallel: fade out, devices reset, fade in
    ringGrowth,    // both delays' times turned far past their memory: the longer memory taken, the history moved, the change-over
    ringShrink,    // both delays' times held short for long enough: the shorter memory taken, the newest history moved, the change-over
    timeDrop,      // both delays' times turned from their longest, with the history full, to their shortest
    globalSwitch,  // the whole effect switched off, then on
    sectionSwitch, // the delay and reverb sections switched off, then on
    sourceAssign   // every destination given a modulator, then none
};

constexpr double reverseTimeMs = 5000.0;

struct WorstRig : Rig
{
    WorstRig (int blockSizeToUse, WorstEvent eventToUse)
        : Rig (blockSizeToUse, ChainSettings::defaults), event (eventToUse), blockSize (blockSizeToUse)
    {
        if (event == WorstEvent::stateLoad || event == WorstEvent::presetLoad)
        {
            processor->getStateInformation (defaultState);
            std::unique_ptr<juce::AudioProcessor> heavy (createPluginFilter());
            chain::applyHeaviestSettings (*heavy);
            heavy->getStateInformation (heaviestState);

            // A saved state is a valid preset file: a load with every part applies all of it.
            defaultPreset.getFile().replaceWithData (defaultState.getData(), defaultState.getSize());
            heaviestPreset.getFile().replaceWithData (heaviestState.getData(), heaviestState.getSize());
        }

        if (event == WorstEvent::reverseChunk || event == WorstEvent::reverseCut || event == WorstEvent::reverseSweep
            || event == WorstEvent::reverseRecut)
        {
            for (const juce::String d : { "0", "1" })
            {
                chain::setPlain (*processor, "delayindividualBypass" + d, 1.0f);
                chain::setPlain (*processor, "delayreverse" + d, 1.0f);
                chain::setPlain (*processor, "delaysync" + d, 0.0f);
                chain::setPlain (*processor, "delaylinkTime" + d, 0.0f);
                chain::setPlain (*processor, "delaytimeLeft" + d, (float) reverseTimeMs);
                chain::setPlain (*processor, "delaytimeRight" + d, (float) reverseTimeMs);
            }
            playHead.setBpm (120.0).setTimeSignature (4, 4).setPlaying (true).setTimeInSamples (0);
            processor->setPlayHead (&playHead);
        }

        if (event == WorstEvent::ringGrowth || event == WorstEvent::ringShrink || event == WorstEvent::timeDrop)
        {
            // Re-pitched, so the tapes move too; memory for 300 ms times to start with.
            for (const juce::String d : { "0", "1" })
            {
                chain::setPlain (*processor, "delaysync" + d, 0.0f);
                chain::setPlain (*processor, "delaylinkTime" + d, 0.0f);
            }
            setTimes (300.0);
        }

        // Past the start-up fades and into a full reverb tail.
        for (int i = 0; i < (int) bench::sampleRate / blockSize; ++i)
        {
            waitForMemory();
            processBlock();
        }
    }

    void processBlock()
    {
        if (sweptBlocks < windowLength())
        {
            // A knob turned by hand: one new value per block.
            const auto ms = sweepFrom + (sweepTo - sweepFrom) * (double) ++sweptBlocks / windowLength();
            setTimes (ms);
        }
        if (blocksToRecut > 0 && --blocksToRecut == 0)
            cut (std::max (blockSize, 1024));
        processOnce();
        playHead.advance (blockSize);
    }

    // Changes both delays' times to the other of the two and jumps to `lead` samples before a
    // boundary of the new chunks, where the old chunks still have a good part to play.
    void cut (int lead)
    {
        cutNext = ! cutNext;
        const auto ms = cutNext ? cutTimeMs : reverseTimeMs;
        setTimes (ms);
        const auto length = (juce::int64) (ms * 0.001 * bench::sampleRate);
        playHead.setTimeInSamples (length * (3 + 2 * (++chunk)) - lead);
    }

    // Enough blocks to hold the whole effect of the event: a routing change (which a state load
    // can carry) fades out over 0.12 s before the devices are reset.
    int windowLength() const { return (int) std::ceil (0.125 * bench::sampleRate / blockSize) + 4; }

    // Reversed chunks start at multiples of the chunk length on the host's timeline.
    juce::int64 chunkLength() const { return (juce::int64) (reverseTimeMs * 0.001 * bench::sampleRate); }
    // The time a cut switches to, and back.
    static constexpr double cutTimeMs = 3700.0;

    void setTimes (double ms)
    {
        for (const juce::String d : { "0", "1" })
        {
            chain::setPlain (*processor, "delaytimeLeft" + d, (float) ms);
            chain::setPlain (*processor, "delaytimeRight" + d, (float) ms);
        }
    }

    void prepareSteadyWindow()
    {
        // Half-way between the chunk boundaries of both heads (at 0 and at half a chunk).
        if (event == WorstEvent::reverseChunk)
            playHead.setTimeInSamples (chunkLength() * (++chunk) + chunkLength() / 4);
    }

    void startEvent()
    {
        switch (event)
        {
            case WorstEvent::stateLoad:
            {
                const auto& next = heavyNext ? heaviestState : defaultState;
                heavyNext = ! heavyNext;
                processor->setStateInformation (next.getData(), (int) next.getSize());
                break;
            }
            case WorstEvent::presetLoad:
            {
                auto* manager = dynamic_cast<PluginAudioProcessor&> (*processor).getPresetManager();
                const auto& file = (heavyNext ? heaviestPreset : defaultPreset).getFile();
                heavyNext = ! heavyNext;
                manager->loadPreset (PresetManager::Preset (file, "User"));
                break;
            }
            case WorstEvent::reverseChunk:
                playHead.setTimeInSamples (chunkLength() * (++chunk) - windowLength() / 2 * blockSize);
                break;
            case WorstEvent::reverseCut:
                // Half-way into the window the host crosses a boundary of the new chunks.
                cut (windowLength() / 2 * blockSize);
                break;
            case WorstEvent::reverseRecut:
                // The second cut comes while the first one's chunk is still being copied.
                cut (windowLength() / 2 * blockSize);
                blocksToRecut = windowLength() / 2 + 1;
                break;
            case WorstEvent::reverseSweep:
                cutNext = ! cutNext;
                sweepFrom = cutNext ? reverseTimeMs : cutTimeMs;
                sweepTo = cutNext ? cutTimeMs : reverseTimeMs;
                sweptBlocks = 0;
                break;
            case WorstEvent::routingChange:
                parallelNext = ! parallelNext;
                chain::setPlain (*processor, "generalrouting", parallelNext ? 3.0f : 0.0f);
                break;
            case WorstEvent::ringGrowth:
                // Each event reaches further than the memory the last one grew, the last with ping-pong
                // reading both times added.
                setTimes (growthTimesMs[(size_t) juce::jmin (growths, 2)]);
                if (growths++ >= 2)
                    for (const juce::String d : { "0", "1" })
                        chain::setPlain (*processor, "delaypingpong" + d, 1.0f);
                break;
            case WorstEvent::ringShrink:
                shrinkSoon();
                break;
            case WorstEvent::timeDrop:
                fillLongestHistory();
                setTimes (1.0);
                break;
            case WorstEvent::globalSwitch:
                switchedOff = ! switchedOff;
                chain::setPlain (*processor, "generalbypass", switchedOff ? 0.0f : 1.0f);
                break;
            case WorstEvent::sectionSwitch:
                switchedOff = ! switchedOff;
                chain::setPlain (*processor, "generaldelayBypass", switchedOff ? 0.0f : 1.0f);
                chain::setPlain (*processor, "generalreverbBypass", switchedOff ? 0.0f : 1.0f);
                break;
            case WorstEvent::sourceAssign:
                switchedOff = ! switchedOff;
                for (int d = 0; d < 52; ++d)
                    chain::setPlain (*processor, "assignationAssign" + juce::String (d), switchedOff ? 1.0f : 0.0f);
                break;
        }
    }

    // The longest times, unmeasured, until the tapes hold a whole delay's history behind their reads.
    void fillLongestHistory()
    {
        setTimes (reverseTimeMs);
        for (int i = 0; i < (int) std::ceil (6.0 * bench::sampleRate / blockSize); ++i)
        {
            waitForMemory();
            processOnce();
        }
    }

    // Long times until their memory is there, then short ones held until a few blocks before the
    // delays give the memory back, unmeasured: the window holds the ask, the copy and the change-over.
    void shrinkSoon()
    {
        setTimes (growthTimesMs[1]);
        for (int i = 0; i < (int) bench::sampleRate / blockSize; ++i)
        {
            waitForMemory();
            processOnce();
        }
        setTimes (300.0);
        capacityBeforeShrink = delayCapacity();
        const auto quietBlocks = (int) std::ceil (4.0 * bench::sampleRate / blockSize);
        for (int i = 0; i < quietBlocks - windowLength() / 2; ++i)
        {
            waitForMemory();
            processOnce();
        }
    }

    int delayCapacity() const
    {
        auto& p = dynamic_cast<PluginAudioProcessor&> (*processor);
        return p.delayA.getDelayCapacity() + p.delayB.getDelayCapacity();
    }

    // Outside the measured blocks: memory a block asked for is mapped before the next one, as it is
    // within a block's time in a session, whatever the worker's thread gets of a loaded machine.
    void waitForMemory()
    {
        auto& p = dynamic_cast<PluginAudioProcessor&> (*processor);
        for (int i = 0; i < 5000 && (p.delayA.isWaitingForMemory() || p.delayB.isWaitingForMemory()); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const WorstEvent event;
    const int blockSize;
    TestPlayHead playHead;
    juce::MemoryBlock defaultState, heaviestState;
    juce::TemporaryFile defaultPreset { ".kva" }, heaviestPreset { ".kva" };
    bool heavyNext = true, parallelNext = false, cutNext = false, switchedOff = false;
    juce::int64 chunk = 0;
    double sweepFrom = 0.0, sweepTo = 0.0;
    int sweptBlocks = std::numeric_limits<int>::max();
    int blocksToRecut = 0;
    static constexpr double growthTimesMs[] { 2000.0, 4000.0, 5000.0 };
    int growths = 0;
    int capacityBeforeShrink = 0;
};
} // namespace

// Every timed block runs through this one function: not inlined and with a plain name, so that
// callgrind can collect inside it only and dump the count at each exit.
extern "C" __attribute__ ((noinline)) void kvMeasuredBlock (void* rig) { static_cast<WorstRig*> (rig)->processBlock(); }

namespace
{
// Slowest block of a window, in seconds.
double slowestBlock (WorstRig& rig)
{
    double slowest = 0.0;
    for (int b = 0; b < rig.windowLength(); ++b)
    {
        rig.waitForMemory();
        const auto start = std::chrono::steady_clock::now();
        kvMeasuredBlock (&rig);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        slowest = std::max (slowest, took.count());
    }
    return slowest;
}

void runWorstBlock (benchmark::State& state, WorstEvent event)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    WorstRig rig (blockSize, event);

    double worstSeconds = 0.0, worstSteadySeconds = 0.0;
    for (auto _ : state)
    {
        rig.prepareSteadyWindow();
        worstSteadySeconds = std::max (worstSteadySeconds, slowestBlock (rig));

        rig.startEvent();
        const double slowest = slowestBlock (rig);
        worstSeconds = std::max (worstSeconds, slowest);
        state.SetIterationTime (slowest);

        // The event must fall inside its window, or the figure measures nothing.
        if (event == WorstEvent::ringShrink && rig.delayCapacity() >= rig.capacityBeforeShrink)
            state.SkipWithError ("the delays did not give memory back inside the window");
    }

    // Against the 64-sample block at 48 kHz, the duration every block must stay well inside.
    constexpr double shortBlockMicroseconds = 64.0 / bench::sampleRate * 1.0e6;
    state.counters["worst_block_us"] = worstSeconds * 1.0e6;
    state.counters["worst_steady_block_us"] = worstSteadySeconds * 1.0e6;
    state.counters["block_duration_us"] = blockSize / bench::sampleRate * 1.0e6;
    state.counters["worst_of_64_block"] = worstSeconds * 1.0e6 / shortBlockMicroseconds;
    state.counters["window_blocks"] = rig.windowLength();
}

void BM_WorstBlockAfterStateLoad (benchmark::State& state) { runWorstBlock (state, WorstEvent::stateLoad); }
void BM_WorstBlockAfterPresetLoad (benchmark::State& state) { runWorstBlock (state, WorstEvent::presetLoad); }
void BM_WorstBlockReverseChunk (benchmark::State& state) { runWorstBlock (state, WorstEvent::reverseChunk); }
void BM_WorstBlockRoutingChange (benchmark::State& state) { runWorstBlock (state, WorstEvent::routingChange); }
void BM_WorstBlockGlobalSwitch (benchmark::State& state) { runWorstBlock (state, WorstEvent::globalSwitch); }
void BM_WorstBlockSectionSwitch (benchmark::State& state) { runWorstBlock (state, WorstEvent::sectionSwitch); }
void BM_WorstBlockSourceAssign (benchmark::State& state) { runWorstBlock (state, WorstEvent::sourceAssign); }
void BM_WorstBlockReverseCut (benchmark::State& state) { runWorstBlock (state, WorstEvent::reverseCut); }
void BM_WorstBlockReverseSweep (benchmark::State& state) { runWorstBlock (state, WorstEvent::reverseSweep); }
void BM_WorstBlockReverseRecut (benchmark::State& state) { runWorstBlock (state, WorstEvent::reverseRecut); }
void BM_WorstBlockRingGrowth (benchmark::State& state) { runWorstBlock (state, WorstEvent::ringGrowth); }
void BM_WorstBlockRingShrink (benchmark::State& state) { runWorstBlock (state, WorstEvent::ringShrink); }
void BM_WorstBlockTimeDrop (benchmark::State& state) { runWorstBlock (state, WorstEvent::timeDrop); }
} // namespace

BENCHMARK (BM_WholeChainDefault)->Arg (512)->Unit (benchmark::kMicrosecond);
// Fixed block counts for instruction counting: the difference between the two runs is exactly the
// extra blocks, free of start-up and warm-up cost.
BENCHMARK (BM_WholeChainDefault)->Name ("BM_WholeChainDefaultFixed/100")->Arg (512)->Iterations (100);
BENCHMARK (BM_WholeChainDefault)->Name ("BM_WholeChainDefaultFixed/300")->Arg (512)->Iterations (300);
BENCHMARK (BM_WholeChainWelcome)->Arg (512)->Unit (benchmark::kMicrosecond);
// The same for instruction counting: 100 blocks, then 850, which differ by one pass of the welcome
// path's four bars at 120 bpm (8 s, 750 blocks of 512 at 48 kHz) from wherever the pass stands.
BENCHMARK (BM_WholeChainWelcome)->Name ("BM_WholeChainWelcomeFixed/100")->Arg (512)->Iterations (100);
BENCHMARK (BM_WholeChainWelcome)->Name ("BM_WholeChainWelcomeFixed/850")->Arg (512)->Iterations (850);
// The same frames in 64-sample blocks: against the 512-sample figures, what each block costs whatever
// its length.
BENCHMARK (BM_WholeChainDefault)->Name ("BM_WholeChainDefaultFixed64/800")->Arg (64)->Iterations (800);
BENCHMARK (BM_WholeChainDefault)->Name ("BM_WholeChainDefaultFixed64/2400")->Arg (64)->Iterations (2400);
BENCHMARK (BM_WholeChainWelcome)->Name ("BM_WholeChainWelcomeFixed64/800")->Arg (64)->Iterations (800);
BENCHMARK (BM_WholeChainWelcome)->Name ("BM_WholeChainWelcomeFixed64/6800")->Arg (64)->Iterations (6800);
BENCHMARK (BM_WholeChainHeaviest)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceReverbReference)->Arg (512)->Unit (benchmark::kMicrosecond);
// Wall-clock figures (noisy on a loaded machine), at 64 and 512 samples.
BENCHMARK (BM_WorstBlockAfterStateLoad)->Arg (64)->Arg (512)->UseManualTime()->Iterations (40)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WorstBlockAfterPresetLoad)->Arg (64)->Arg (512)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WorstBlockReverseChunk)->Arg (64)->Arg (512)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WorstBlockRoutingChange)->Arg (64)->Arg (512)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);
// Two events each, for instruction counting under callgrind (scripts/callgrind-worst-block.sh).
BENCHMARK (BM_WorstBlockAfterStateLoad)->Name ("BM_WorstBlockCounted/stateLoad")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockAfterPresetLoad)->Name ("BM_WorstBlockCounted/presetLoad")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockReverseChunk)->Name ("BM_WorstBlockCounted/reverseChunk")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockReverseCut)->Name ("BM_WorstBlockCounted/reverseCut")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockReverseSweep)->Name ("BM_WorstBlockCounted/reverseSweep")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockReverseRecut)->Name ("BM_WorstBlockCounted/reverseRecut")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockRoutingChange)->Name ("BM_WorstBlockCounted/routingChange")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockRingGrowth)->Name ("BM_WorstBlockCounted/ringGrowth")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockRingShrink)->Name ("BM_WorstBlockCounted/ringShrink")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockTimeDrop)->Name ("BM_WorstBlockCounted/timeDrop")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockGlobalSwitch)->Name ("BM_WorstBlockCounted/globalSwitch")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockSectionSwitch)->Name ("BM_WorstBlockCounted/sectionSwitch")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
BENCHMARK (BM_WorstBlockSourceAssign)->Name ("BM_WorstBlockCounted/sourceAssign")->Arg (64)->Arg (512)->UseManualTime()->Iterations (2);
