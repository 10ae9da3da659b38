#pragma once

// The figures of one hosted session as it runs: the audio thread adds its blocks without locks or
// allocation, the session's user adds its counts, problems and memory samples, and a writer thread
// takes a snapshot every few seconds.

#include "SoakFigures.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace soak
{

class SessionRecord
{
public:
    SessionRecord (double sampleRate, int blockSize);

    double secondsSinceStart() const;

    // Audio thread.
    struct KernelCounts
    {
        long minorFaults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
        int lastSwitch = -1; // the host's index of the parameter
        long blocksSinceSwitch = 0;
    };
    // The names of the host's parameters, for the worst blocks' last switch; before the first block.
    void setParameterNames (std::vector<std::string> names) { parameterNames = std::move (names); }
    void addBlock (double wallMicroseconds, double cpuMicroseconds, const KernelCounts& counts, bool machineHeldUp) noexcept;
    void addOutput (std::int64_t nan, std::int64_t inf, std::int64_t clipped, bool limited, float peak) noexcept;
    void addAutomationWrites (int writes) noexcept { automationWrites += writes; }
    void addTurn (bool silence) noexcept { ++(silence ? silenceTurns : noiseTurns); }

    // Any thread: what the user is doing, read by the audio thread for its worst blocks.
    void setActivity (Activity a) noexcept { activity = (int) a; }
    Activity getActivity() const noexcept { return (Activity) activity.load(); }
    void setEditorOpen (bool open) noexcept { editorOpen = open; }

    // The session's user.
    void count (const std::string& name, std::int64_t n = 1);
    void problem (const std::string& text);
    // Resident memory as found and the heap in use; then, after the allocator's free pages are handed
    // back, `readings` readings of resident memory with `between` run before each, their medians kept.
    void sampleMemoryWithEditorClosed (int readings, const std::function<void()>& between, bool atStartingSettings = false);
    void progress();
    void setRealtimePriority (bool granted) noexcept { realtime = granted; }
    void setLateBlocks (std::int64_t late) noexcept { lateBlocks = late; }

    // Any thread; also samples the largest resident memory.
    Figures snapshot();

private:
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const double sampleRate;
    const int blockSize;

    std::atomic<std::int64_t> blocks { 0 }, lateBlocks { 0 };
    std::array<std::atomic<std::uint32_t>, timeBins + 1> wallBins {}, cpuBins {};
    std::atomic<std::int64_t> nan { 0 }, inf { 0 }, clipped { 0 }, limitedBlocks { 0 };
    std::atomic<float> largestPeak { 0.0f };
    std::atomic<std::int64_t> automationWrites { 0 }, noiseTurns { 0 }, silenceTurns { 0 };
    std::atomic<int> activity { 0 };
    std::atomic<bool> editorOpen { false }, realtime { false };

    struct Slot
    {
        std::atomic<double> at { 0.0 }, wall { 0.0 }, cpu { 0.0 };
        std::atomic<int> activity { 0 };
        std::atomic<bool> editorOpen { false };
        std::atomic<long> minorFaults { 0 }, majorFaults { 0 }, voluntarySwitches { 0 }, involuntarySwitches { 0 };
        std::atomic<int> lastSwitch { -1 };
        std::atomic<long> blocksSinceSwitch { 0 };
        std::atomic<bool> machineHeldUp { false };
    };
    std::vector<std::string> parameterNames;
    // The longest blocks by wall clock and by CPU time, and by wall clock of those the machine held
    // nothing up in; the index of each array's shortest is kept by the audio thread.
    std::array<Slot, worstKept> worst, worstCpu, worstSteady;
    int shortestSlot = 0, shortestCpuSlot = 0, shortestSteadySlot = 0;
    std::atomic<std::int64_t> heldUpBlocks { 0 };
    void keep (std::array<Slot, worstKept>& slots, int& shortest, bool byCpu, double wall, double cpu, const KernelCounts& counts,
               bool machineHeldUp) noexcept;
    std::vector<WorstBlock> read (const std::array<Slot, worstKept>& slots, bool byCpu) const;

    std::mutex lock;
    std::map<std::string, std::int64_t> counts;
    std::vector<std::string> problems;
    std::int64_t problemsDropped = 0;
    std::vector<MemorySample> closedEditorMemory;
    double largestMebibytes = 0.0;
    double lastProgress = 0.0;
};

} // namespace soak
