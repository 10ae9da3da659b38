#pragma once

// What one hosted session reports to the soak that watches it, as plain data: written to a small
// text file every few seconds (so a session that crashes leaves its figures up to then), read back
// and added up by the watching process. JUCE-free.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soak
{

// What the session's user was doing when a block ran.
enum class Activity : int
{
    quiet,
    openingEditor,
    closingEditor,
    presetLoad,
    presetSave,
    presetBrowser,
    stateRoundTrip,
    oldStateRestore,
    hexagonDrag,
    knobDrag,
    pageSwitch,
    playClick,
    recording,
    count
};

const char* nameOf (Activity activity);

// Block times in bins of this width, the last bin holding everything longer.
constexpr double binMicroseconds = 5.0;
constexpr int timeBins = 20000;

struct WorstBlock
{
    double atSeconds = 0.0, wallMicroseconds = 0.0, cpuMicroseconds = 0.0;
    int activity = 0;
    bool editorOpen = false;
    // What the kernel counted for the audio thread during the block: page faults, and the times it
    // waited (voluntary) or was put aside (involuntary).
    long minorFaults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
    // The host's last switch or choice automated before the block, and how many blocks before.
    std::string lastSwitch;
    long blocksSinceSwitch = 0;
    // Whether the machine held the watchdog's real-time thread up during the block.
    bool machineHeldUp = false;
};

struct MemorySample
{
    double atSeconds = 0.0;
    double mebibytes = 0.0;     // resident, as found
    double heapMebibytes = 0.0; // allocated and not yet freed, whether resident or not
    // Resident once the allocator has handed its free pages back (malloc_trim), the median of a
    // few readings; and that split into anonymous memory (heaps, stacks, buffers) and pages of
    // mapped files (libraries, fonts), which the kernel drops and reads again under pressure.
    double trimmedMebibytes = 0.0, anonymousMebibytes = 0.0, fileMebibytes = 0.0;
    // Taken with the session's first state restored and the host's automation held for a while, so
    // that memory sized by the settings in use (the delays' lines) compares like with like.
    bool atStartingSettings = false;
};

struct Figures
{
    double seconds = 0.0;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool realtimePriority = false;

    std::int64_t blocks = 0, lateBlocks = 0;
    std::map<int, std::uint64_t> wallBins, cpuBins;
    std::vector<WorstBlock> worst;    // longest wall clock first
    std::vector<WorstBlock> worstCpu; // longest CPU time first
    // Longest wall clock first, of the blocks during which the machine held nothing up; and how many
    // blocks it did hold up.
    std::vector<WorstBlock> worstSteady;
    std::int64_t heldUpBlocks = 0;

    std::int64_t nanSamples = 0, infSamples = 0;
    // Samples beyond full scale while the limiter was on and settled, the blocks checked so, and the
    // largest magnitude seen in them.
    std::int64_t clippedSamples = 0, limitedBlocks = 0;
    double largestLimitedPeak = 0.0;

    // Resident memory with the editor closed, at the start of each round, and the largest seen.
    std::vector<MemorySample> closedEditorMemory;
    double largestMebibytes = 0.0;

    std::map<std::string, std::int64_t> counts;
    std::vector<std::string> problems;

    // Seconds since the session started at which its user last finished a step.
    double lastProgress = 0.0;
};

std::string toText (const Figures& figures);
bool fromText (const std::string& text, Figures& figures);

// The worst blocks kept in the figures.
constexpr std::size_t worstKept = 10;
// Problems described in the figures; later ones are only counted.
constexpr std::size_t problemsKept = 40;

// Adds `session` to `total` (counts, bins, samples, worst blocks; the memory samples are kept per
// session by the caller).
void add (Figures& total, const Figures& session);

double percentile (const std::map<int, std::uint64_t>& bins, double fraction);

} // namespace soak
