/*
 * Gathers the session's figures from several threads. The audio thread adds each block's times
 * into histogram bins and keeps the longest blocks in fixed slot arrays, using atomics without a
 * lock. Other threads add counts, problems and memory samples under one mutex. `snapshot` reads
 * both kinds into a Figures value for the figures file. Memory is measured from the resident size,
 * the allocator's totals and the process's /proc status and smaps. When memory is sampled with the
 * editor closed, any anonymous mapping that grew is written to the log.
 */
#include "SessionRecord.h"

#include "host/ProcStats.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace soak
{

namespace
{
// Times past the last bin all land in bin `timeBins`, which is why the bin arrays are read up to
// and including that index. Negative times go to bin 0.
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
    // In mallinfo2, `uordblks` is the bytes in use in ordinary allocations and `hblkhd` the bytes
    // in blocks mapped on their own. Free chunks the allocator keeps count in neither.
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
            // /proc/self/status gives these in kB, so dividing by 1024 gives MiB. RssFile and
            // RssShmem are added together into one figure.
            if (std::sscanf (line, "RssAnon: %lf", &kibibytes) == 1)
                kinds.anonymous = kibibytes / 1024.0;
            else if (std::sscanf (line, "RssFile: %lf", &kibibytes) == 1 || std::sscanf (line, "RssShmem: %lf", &kibibytes) == 1)
                kinds.file += kibibytes / 1024.0;
        }
        std::fclose (f);
    }
    return kinds;
}

// Every mapping's resident size, for finding where anonymous memory grew between two samples.
struct Mapping
{
    std::string range, perms, name;
    double residentMebibytes = 0.0, sizeMebibytes = 0.0;
};

std::vector<Mapping> mappingsNow()
{
    std::vector<Mapping> list;
    if (auto* f = std::fopen ("/proc/self/smaps", "r"))
    {
        char line[1024];
        while (std::fgets (line, sizeof line, f) != nullptr)
        {
            unsigned long from = 0, to = 0;
            char perms[8] = {};
            int nameAt = 0;
            double kibibytes = 0.0;
            // This matches only the header line of a mapping: its range, its permissions, three
            // skipped fields, and then `%n` marking where the path begins. `%n` is not counted, so
            // a header returns 3.
            if (std::sscanf (line, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, perms, &nameAt) == 3)
            {
                Mapping m;
                // The range text, up to the first space, is what identifies a mapping across
                // calls.
                m.range = std::string (line, (size_t) (std::strchr (line, ' ') - line));
                m.perms = perms;
                // An anonymous mapping has no path, so its name is empty once the newline and
                // padding are stripped.
                m.name = nameAt > 0 ? std::string (line + nameAt) : std::string();
                while (! m.name.empty() && (m.name.back() == '\n' || m.name.back() == ' '))
                    m.name.pop_back();
                m.sizeMebibytes = (double) (to - from) / (1024.0 * 1024.0);
                list.push_back (std::move (m));
            }
            else if (! list.empty() && std::sscanf (line, "Rss: %lf", &kibibytes) == 1)
                list.back().residentMebibytes = kibibytes / 1024.0;
        }
        std::fclose (f);
    }
    return list;
}

int threadsNow()
{
    int n = 0;
    if (auto* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets (line, sizeof line, f) != nullptr)
            if (std::sscanf (line, "Threads: %d", &n) == 1)
                break;
        std::fclose (f);
    }
    return n;
}

// Writes to the session's log each anonymous mapping that grew by 1 MiB or more since the last
// call, with its neighbours (a guard page below marks a thread's stack; a reserved tail above, an
// allocator's arena).
void logAnonymousGrowth (double at)
{
    // These persist between calls, so the first call only stores a baseline and logs nothing.
    static std::vector<Mapping> last;
    static int lastThreads = 0;
    auto now = mappingsNow();
    const auto threads = threadsNow();
    if (! last.empty())
    {
        std::fprintf (stderr, "Memory at %.0f s: %d threads (%+d)\n", at, threads, threads - lastThreads);
        for (size_t i = 0; i < now.size(); ++i)
        {
            const auto& m = now[i];
            // Names starting with '/' are mapped files; unnamed mappings and bracketed ones such
            // as [heap] are kept.
            if (! m.name.empty() && m.name.front() == '/')
                continue;
            double before = 0.0;
            // A mapping that did not exist last time counts from 0, so a new mapping of 1 MiB or
            // more is reported.
            for (const auto& old : last)
                if (old.range == m.range)
                    before = old.residentMebibytes;
            if (m.residentMebibytes - before < 1.0)
                continue;
            auto describe = [&] (size_t j)
            {
                // For the first mapping, `i - 1` wraps to the largest size_t and fails this test,
                // so it prints "-".
                if (j >= now.size())
                    return std::string ("-");
                char text[200];
                std::snprintf (text, sizeof text, "%s %s %.1f MiB %s", now[j].range.c_str(), now[j].perms.c_str(),
                               now[j].sizeMebibytes, now[j].name.c_str());
                return std::string (text);
            };
            std::fprintf (stderr, "  %s %s %.1f MiB %s: resident %.1f -> %.1f MiB; below %s; above %s\n", m.range.c_str(),
                          m.perms.c_str(), m.sizeMebibytes, m.name.c_str(), before, m.residentMebibytes,
                          describe (i - 1).c_str(), describe (i + 1).c_str());
        }
    }
    last = std::move (now);
    lastThreads = threads;
}

double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    // With an even count this takes the upper of the two middle values; with 4 values it takes
    // index 2.
    return values[values.size() / 2];
}
} // namespace

SessionRecord::SessionRecord (double rate, int block) : sampleRate (rate), blockSize (block) {}

double SessionRecord::secondsSinceStart() const
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void SessionRecord::addBlock (double wallMicroseconds, double cpuMicroseconds, const KernelCounts& counts, bool machineHeldUp) noexcept
{
    ++blocks;
    wallBins[(size_t) binOf (wallMicroseconds)].fetch_add (1, std::memory_order_relaxed);
    cpuBins[(size_t) binOf (cpuMicroseconds)].fetch_add (1, std::memory_order_relaxed);
    // Each block competes for three lists: the longest by wall time, the longest by CPU time, and,
    // further down, the longest by wall time among blocks where the machine held nothing up.
    keep (worst, shortestSlot, false, wallMicroseconds, cpuMicroseconds, counts, machineHeldUp);
    keep (worstCpu, shortestCpuSlot, true, wallMicroseconds, cpuMicroseconds, counts, machineHeldUp);
    if (machineHeldUp)
        ++heldUpBlocks;
    else
        keep (worstSteady, shortestSteadySlot, false, wallMicroseconds, cpuMicroseconds, counts, false);
}

void SessionRecord::keep (std::array<Slot, worstKept>& slots, int& shortest, bool byCpu, double wall, double cpu,
                          const KernelCounts& counts, bool machineHeldUp) noexcept
{
    const auto key = [byCpu] (const Slot& s) { return (byCpu ? s.cpu : s.wall).load (std::memory_order_relaxed); };
    // `shortest` indexes the slot with the smallest key. A block replaces it only if it is longer,
    // so each array holds the longest blocks seen so far.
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
    slot.machineHeldUp = machineHeldUp;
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

    // A linear rescan finds the new shortest slot. It runs only when a slot has been replaced.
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
    // NaN and infinity count in every block; clipping and peak count only where the limiter was on
    // long enough and no load was recent.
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
    // Past `problemsKept`, problems are only counted, and `snapshot` reports that number as
    // "problems not described".
    if (problems.size() < problemsKept)
        problems.push_back ("at " + std::to_string ((int) at) + " s: " + text);
    else
        ++problemsDropped;
}

void SessionRecord::sampleMemoryWithEditorClosed (int readings, const std::function<void()>& between, bool atStartingSettings)
{
    // The resident and heap figures here are taken before the trim, so a sample holds the size
    // both before and after freed memory is handed back.
    MemorySample sample { secondsSinceStart(), mebibytesNow(), heapMebibytesNow() };
    sample.atStartingSettings = atStartingSettings;
    // Freed memory that the allocator keeps for later is resident until it is handed back; how much
    // of it there is depends on what the last editor freed, not on what the session holds.
    malloc_trim (0);
    std::vector<double> resident, anonymous, file;
    // At least one reading is taken even when `readings` is 0 or less. `between` runs before each
    // reading.
    for (int i = 0; i < std::max (1, readings); ++i)
    {
        between();
        const auto kinds = residentKindsNow();
        resident.push_back (mebibytesNow());
        anonymous.push_back (kinds.anonymous);
        file.push_back (kinds.file);
    }
    // Medians keep a single reading taken during a passing allocation from setting the figure.
    sample.trimmedMebibytes = medianOf (resident);
    sample.anonymousMebibytes = medianOf (anonymous);
    sample.fileMebibytes = medianOf (file);
    logAnonymousGrowth (sample.atSeconds);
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
        // A slot whose wall time is not positive has never been filled, and is left out.
        if (! (slot.wall.load() > 0.0))
            continue;
        const auto index = slot.lastSwitch.load();
        list.push_back ({ slot.at.load(), slot.wall.load(), slot.cpu.load(), slot.activity.load(), slot.editorOpen.load(),
                          slot.minorFaults.load(), slot.majorFaults.load(), slot.voluntarySwitches.load(), slot.involuntarySwitches.load(),
                          index >= 0 && index < (int) parameterNames.size() ? parameterNames[(size_t) index] : std::string(),
                          slot.blocksSinceSwitch.load(), slot.machineHeldUp.load() });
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
    // Only bins that hold at least one block are copied into the figures.
    for (int i = 0; i <= timeBins; ++i)
    {
        if (const auto n = wallBins[(size_t) i].load (std::memory_order_relaxed))
            f.wallBins[i] = n;
        if (const auto n = cpuBins[(size_t) i].load (std::memory_order_relaxed))
            f.cpuBins[i] = n;
    }
    f.worst = read (worst, false);
    f.worstCpu = read (worstCpu, true);
    f.worstSteady = read (worstSteady, false);
    f.heldUpBlocks = heldUpBlocks;
    f.nanSamples = nan;
    f.infSamples = inf;
    f.clippedSamples = clipped;
    f.limitedBlocks = limitedBlocks;
    f.largestLimitedPeak = largestPeak.load();

    const auto now = mebibytesNow();
    const std::lock_guard<std::mutex> guard (lock);
    // `largestMebibytes` is raised only when a snapshot is taken, so it is the largest size seen
    // at snapshot times, not between them.
    largestMebibytes = std::max (largestMebibytes, now);
    f.largestMebibytes = largestMebibytes;
    f.closedEditorMemory = closedEditorMemory;
    f.counts = counts;
    // Automation writes and the turn counts are kept as separate fields and join the named counts
    // only in the snapshot.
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
