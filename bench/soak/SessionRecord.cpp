#include "SessionRecord.h"

#include "host/ProcStats.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace soak
{

namespace
{
int binOf (double microseconds) noexcept
{
    const auto bin = (int) (microseconds / binMicroseconds);
    return std::clamp (bin, 0, timeBins);
}

double mebibytesNow() { return (double) hostbench::residentBytes() / (1024.0 * 1024.0); }

// What the program has allocated and not freed: a leak grows it, memory that the allocator keeps
// for later does not.
double heapMebibytesNow()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Resident memory by kind, from the kernel's own counts: anonymous pages, and pages of mapped files
// with shared memory (the display's buffers).
struct ResidentKinds
{
    double anonymous = 0.0, file = 0.0;
};

ResidentKinds residentKindsNow()
{
    ResidentKinds kinds;
    if (auto* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets (line, sizeof line, f) != nullptr)
        {
            double kibibytes = 0.0;
            if (std::sscanf (line, "RssAnon: %lf", &kibibytes) == 1)
                kinds.anonymous = kibibytes / 1024.0;
            else if (std::sscanf (line, "RssFile: %lf", &kibibytes) == 1 || std::sscanf (line, "RssShmem: %lf", &kibibytes) == 1)
                kinds.file += kibibytes / 1024.0;
        }
        std::fclose (f);
    }
    return kinds;
}

double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

SessionRecord::SessionRecord (double rate, int block) : sampleRate (rate), blockSize (block) {}

double SessionRecord::secondsSinceStart() const
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void SessionRecord::addBlock (double wallMicroseconds, double cpuMicroseconds, const KernelCounts& counts) noexcept
{
    ++blocks;
    wallBins[(size_t) binOf (wallMicroseconds)].fetch_add (1, std::memory_order_relaxed);
    cpuBins[(size_t) binOf (cpuMicroseconds)].fetch_add (1, std::memory_order_relaxed);
    keep (worst, shortestSlot, false, wallMicroseconds, cpuMicroseconds, counts);
    keep (worstCpu, shortestCpuSlot, true, wallMicroseconds, cpuMicroseconds, counts);
}

void SessionRecord::keep (std::array<Slot, worstKept>& slots, int& shortest, bool byCpu, double wall, double cpu,
                          const KernelCounts& counts) noexcept
{
    const auto key = [byCpu] (const Slot& s) { return (byCpu ? s.cpu : s.wall).load (std::memory_order_relaxed); };
    auto& slot = slots[(size_t) shortest];
    if ((byCpu ? cpu : wall) <= key (slot))
        return;

    slot.at = secondsSinceStart();
    slot.activity = activity.load();
    slot.editorOpen = editorOpen.load();
    slot.minorFaults = counts.minorFaults;
    slot.majorFaults = counts.majorFaults;
    slot.voluntarySwitches = counts.voluntarySwitches;
    slot.involuntarySwitches = counts.involuntarySwitches;
    slot.lastSwitch = counts.lastSwitch;
    slot.blocksSinceSwitch = counts.blocksSinceSwitch;
    // The key last: a reader that sees it sees a slot in use.
    if (byCpu)
    {
        slot.wall = wall;
        slot.cpu = cpu;
    }
    else
    {
        slot.cpu = cpu;
        slot.wall = wall;
    }

    for (size_t i = 0; i < slots.size(); ++i)
        if (key (slots[i]) < key (slots[(size_t) shortest]))
            shortest = (int) i;
}

void SessionRecord::addOutput (std::int64_t nanSamples, std::int64_t infSamples, std::int64_t clippedSamples, bool limited,
                               float peak) noexcept
{
    if (nanSamples != 0)
        nan += nanSamples;
    if (infSamples != 0)
        inf += infSamples;
    if (! limited)
        return;
    ++limitedBlocks;
    if (clippedSamples != 0)
        clipped += clippedSamples;
    if (peak > largestPeak.load (std::memory_order_relaxed))
        largestPeak = peak;
}

void SessionRecord::count (const std::string& name, std::int64_t n)
{
    const std::lock_guard<std::mutex> guard (lock);
    counts[name] += n;
}

void SessionRecord::problem (const std::string& text)
{
    const auto at = secondsSinceStart();
    const std::lock_guard<std::mutex> guard (lock);
    if (problems.size() < problemsKept)
        problems.push_back ("at " + std::to_string ((int) at) + " s: " + text);
    else
        ++problemsDropped;
}

void SessionRecord::sampleMemoryWithEditorClosed (int readings, const std::function<void()>& between, bool atStartingSettings)
{
    MemorySample sample { secondsSinceStart(), mebibytesNow(), heapMebibytesNow() };
    sample.atStartingSettings = atStartingSettings;
    // Freed memory that the allocator keeps for later is resident until it is handed back; how much
    // of it there is depends on what the last editor freed, not on what the session holds.
    malloc_trim (0);
    std::vector<double> resident, anonymous, file;
    for (int i = 0; i < std::max (1, readings); ++i)
    {
        between();
        const auto kinds = residentKindsNow();
        resident.push_back (mebibytesNow());
        anonymous.push_back (kinds.anonymous);
        file.push_back (kinds.file);
    }
    sample.trimmedMebibytes = medianOf (resident);
    sample.anonymousMebibytes = medianOf (anonymous);
    sample.fileMebibytes = medianOf (file);
    const std::lock_guard<std::mutex> guard (lock);
    closedEditorMemory.push_back (sample);
}

void SessionRecord::progress()
{
    const auto at = secondsSinceStart();
    const std::lock_guard<std::mutex> guard (lock);
    lastProgress = at;
}

std::vector<WorstBlock> SessionRecord::read (const std::array<Slot, worstKept>& slots, bool byCpu) const
{
    std::vector<WorstBlock> list;
    for (const auto& slot : slots)
    {
        if (! (slot.wall.load() > 0.0))
            continue;
        const auto index = slot.lastSwitch.load();
        list.push_back ({ slot.at.load(), slot.wall.load(), slot.cpu.load(), slot.activity.load(), slot.editorOpen.load(),
                          slot.minorFaults.load(), slot.majorFaults.load(), slot.voluntarySwitches.load(), slot.involuntarySwitches.load(),
                          index >= 0 && index < (int) parameterNames.size() ? parameterNames[(size_t) index] : std::string(),
                          slot.blocksSinceSwitch.load() });
    }
    std::sort (list.begin(), list.end(), [byCpu] (const WorstBlock& a, const WorstBlock& b)
               { return byCpu ? a.cpuMicroseconds > b.cpuMicroseconds : a.wallMicroseconds > b.wallMicroseconds; });
    return list;
}

Figures SessionRecord::snapshot()
{
    Figures f;
    f.seconds = secondsSinceStart();
    f.sampleRate = sampleRate;
    f.blockSize = blockSize;
    f.realtimePriority = realtime;
    f.blocks = blocks;
    f.lateBlocks = lateBlocks;
    for (int i = 0; i <= timeBins; ++i)
    {
        if (const auto n = wallBins[(size_t) i].load (std::memory_order_relaxed))
            f.wallBins[i] = n;
        if (const auto n = cpuBins[(size_t) i].load (std::memory_order_relaxed))
            f.cpuBins[i] = n;
    }
    f.worst = read (worst, false);
    f.worstCpu = read (worstCpu, true);
    f.nanSamples = nan;
    f.infSamples = inf;
    f.clippedSamples = clipped;
    f.limitedBlocks = limitedBlocks;
    f.largestLimitedPeak = largestPeak.load();

    const auto now = mebibytesNow();
    const std::lock_guard<std::mutex> guard (lock);
    largestMebibytes = std::max (largestMebibytes, now);
    f.largestMebibytes = largestMebibytes;
    f.closedEditorMemory = closedEditorMemory;
    f.counts = counts;
    f.counts["automation writes"] = automationWrites;
    f.counts["noise turns"] = noiseTurns;
    f.counts["silence turns"] = silenceTurns;
    f.problems = problems;
    if (problemsDropped > 0)
        f.counts["problems not described"] = problemsDropped;
    f.lastProgress = lastProgress;
    return f;
}

} // namespace soak
