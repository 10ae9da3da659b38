/*
 * Turns one session's Figures into tab-separated text, one keyed line per value and a closing
 * "end" line, and parses that text back; it also adds a session into a running total and reads
 * percentiles from the binned block times. toText and fromText must agree on every key and on the
 * order of fields within a line. fromText reports whether the "end" line arrived, so a file cut
 * short still yields what came before it but reads as incomplete. add sorts and caps the
 * worst-block lists at worstKept and keeps problems only up to problemsKept.
 */
#include "SoakFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace soak
{

// A readable label for each activity; count, or any value outside the enum, falls through to "?".
const char* nameOf (Activity activity)
{
    switch (activity)
    {
        case Activity::quiet: return "nothing else";
        case Activity::openingEditor: return "editor opening";
        case Activity::closingEditor: return "editor closing";
        case Activity::presetLoad: return "preset load";
        case Activity::presetSave: return "preset save";
        case Activity::presetBrowser: return "preset browser";
        case Activity::stateRoundTrip: return "state save, restore, save";
        case Activity::oldStateRestore: return "earlier state restored";
        case Activity::hexagonDrag: return "hexagon drag";
        case Activity::knobDrag: return "knob drag";
        case Activity::pageSwitch: return "page switch";
        case Activity::playClick: return "Play click";
        case Activity::recording: return "recording a gesture";
        case Activity::count: break;
    }
    return "?";
}

namespace
{
// Tabs and line breaks would split a field or a line of the text format, so free text is flattened
// to spaces before it is written.
std::string oneLine (std::string text)
{
    std::replace_if (text.begin(), text.end(), [] (char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// One line holding the key, then each bin present as bin:count in ascending bin order, since the
// map is ordered; bins {3:7, 40:1} under "wall" give "wall\t3:7\t40:1".
void writeBins (std::ostringstream& out, const char* key, const std::map<int, std::uint64_t>& bins)
{
    out << key;
    for (const auto& [bin, count] : bins)
        out << '\t' << bin << ':' << count;
    out << '\n';
}

// Reads the rest of a bin line. Fields without a colon are skipped, and a bin repeated on the line
// adds up rather than replacing. atoi stops at the colon, so "3:7" gives bin 3 with count 7.
void readBins (std::istringstream& fields, std::map<int, std::uint64_t>& bins)
{
    bins.clear();
    for (std::string field; std::getline (fields, field, '\t');)
    {
        const auto colon = field.find (':');
        if (colon != std::string::npos)
            bins[std::atoi (field.c_str())] += std::strtoull (field.c_str() + colon + 1, nullptr, 10);
    }
}

// Once the line is used up this returns an empty field, which strtod and strtoll then read as
// zero.
std::string nextField (std::istringstream& fields)
{
    std::string field;
    std::getline (fields, field, '\t');
    return field;
}
} // namespace

std::string toText (const Figures& f)
{
    std::ostringstream out;
    // Ten significant digits keep seconds and microseconds close through a write and read.
    out.precision (10);
    out << "seconds\t" << f.seconds << "\nrate\t" << f.sampleRate << "\nblock\t" << f.blockSize << "\nrealtime\t"
        << (f.realtimePriority ? 1 : 0) << "\nblocks\t" << f.blocks << "\nlate\t" << f.lateBlocks << '\n';
    writeBins (out, "wall", f.wallBins);
    writeBins (out, "cpu", f.cpuBins);
    // The three worst lists share one line layout and differ only in their key; the field order
    // here is the order fromText reads them back.
    for (const auto* list : { &f.worst, &f.worstCpu, &f.worstSteady })
      for (const auto& w : *list)
        out << (list == &f.worst ? "worst\t" : list == &f.worstCpu ? "worstcpu\t" : "worststeady\t") << w.atSeconds << '\t' << w.wallMicroseconds << '\t' << w.cpuMicroseconds << '\t' << w.activity << '\t'
            << (w.editorOpen ? 1 : 0) << '\t' << w.minorFaults << '\t' << w.majorFaults << '\t' << w.voluntarySwitches << '\t'
            << w.involuntarySwitches << '\t' << w.blocksSinceSwitch << '\t' << (w.machineHeldUp ? 1 : 0) << '\t' << oneLine (w.lastSwitch) << '\n';
    out << "heldup\t" << f.heldUpBlocks << '\n';
    out << "nan\t" << f.nanSamples << "\ninf\t" << f.infSamples << "\nclipped\t" << f.clippedSamples << "\nlimited\t"
        << f.limitedBlocks << "\npeak\t" << f.largestLimitedPeak << '\n';
    for (const auto& m : f.closedEditorMemory)
        out << "memory\t" << m.atSeconds << '\t' << m.mebibytes << '\t' << m.heapMebibytes << '\t' << m.trimmedMebibytes << '\t'
            << m.anonymousMebibytes << '\t' << m.fileMebibytes << '\t' << (m.atStartingSettings ? 1 : 0) << '\n';
    out << "largestmemory\t" << f.largestMebibytes << '\n';
    for (const auto& [name, count] : f.counts)
        out << "count\t" << oneLine (name) << '\t' << count << '\n';
    for (const auto& p : f.problems)
        out << "problem\t" << oneLine (p) << '\n';
    out << "progress\t" << f.lastProgress << '\n';
    // fromText takes this line as proof that the whole text was written.
    out << "end\n";
    return out.str();
}

bool fromText (const std::string& text, Figures& f)
{
    // Starts from default figures, so any key missing from the text stays zero or empty.
    f = {};
    std::istringstream in (text);
    bool complete = false;
    for (std::string line; std::getline (in, line);)
    {
        // Drops a carriage return left by CRLF line ends, which would otherwise stick to the last
        // field.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields (line);
        const auto key = nextField (fields);
        // A missing or unparsable field gives zero rather than an error.
        const auto number = [&fields] { return std::strtod (nextField (fields).c_str(), nullptr); };
        const auto whole = [&fields] { return (std::int64_t) std::strtoll (nextField (fields).c_str(), nullptr, 10); };

        if (key == "seconds") f.seconds = number();
        else if (key == "rate") f.sampleRate = number();
        else if (key == "block") f.blockSize = (int) whole();
        else if (key == "realtime") f.realtimePriority = whole() != 0;
        else if (key == "blocks") f.blocks = whole();
        else if (key == "late") f.lateBlocks = whole();
        else if (key == "wall") readBins (fields, f.wallBins);
        else if (key == "cpu") readBins (fields, f.cpuBins);
        else if (key == "heldup") f.heldUpBlocks = whole();
        else if (key == "worst" || key == "worstcpu" || key == "worststeady")
        {
            // Fields are read in the order toText writes them; lastSwitch comes last because it is
            // the only free-text field.
            WorstBlock w;
            w.atSeconds = number();
            w.wallMicroseconds = number();
            w.cpuMicroseconds = number();
            w.activity = (int) whole();
            w.editorOpen = whole() != 0;
            w.minorFaults = (long) whole();
            w.majorFaults = (long) whole();
            w.voluntarySwitches = (long) whole();
            w.involuntarySwitches = (long) whole();
            w.blocksSinceSwitch = (long) whole();
            w.machineHeldUp = whole() != 0;
            w.lastSwitch = nextField (fields);
            (key == "worst" ? f.worst : key == "worstcpu" ? f.worstCpu : f.worstSteady).push_back (w);
        }
        else if (key == "nan") f.nanSamples = whole();
        else if (key == "inf") f.infSamples = whole();
        else if (key == "clipped") f.clippedSamples = whole();
        else if (key == "limited") f.limitedBlocks = whole();
        else if (key == "peak") f.largestLimitedPeak = number();
        else if (key == "memory")
        {
            MemorySample m;
            m.atSeconds = number();
            m.mebibytes = number();
            m.heapMebibytes = number();
            m.trimmedMebibytes = number();
            m.anonymousMebibytes = number();
            m.fileMebibytes = number();
            m.atStartingSettings = whole() != 0;
            f.closedEditorMemory.push_back (m);
        }
        else if (key == "largestmemory") f.largestMebibytes = number();
        else if (key == "count")
        {
            const auto name = nextField (fields);
            // A name that appears on two lines has its counts added.
            f.counts[name] += whole();
        }
        else if (key == "problem") f.problems.push_back (nextField (fields));
        else if (key == "progress") f.lastProgress = number();
        else if (key == "end") complete = true;
    }
    // False when no "end" line was seen, as in a file cut short by a crash; f still holds
    // everything read before that point.
    return complete;
}

void add (Figures& total, const Figures& s)
{
    total.seconds += s.seconds;
    // Rate and block size take the latest session's values instead of being summed.
    total.sampleRate = s.sampleRate;
    total.blockSize = s.blockSize;
    // Marked real-time if any session ran at real-time priority.
    total.realtimePriority = total.realtimePriority || s.realtimePriority;
    total.blocks += s.blocks;
    total.lateBlocks += s.lateBlocks;
    for (const auto& [bin, count] : s.wallBins)
        total.wallBins[bin] += count;
    for (const auto& [bin, count] : s.cpuBins)
        total.cpuBins[bin] += count;
    // Appends, sorts longest first by CPU or wall time, then keeps the first worstKept; ten kept
    // plus ten new make twenty sorted, cut back to the ten longest.
    const auto merge = [] (std::vector<WorstBlock>& into, const std::vector<WorstBlock>& from, bool byCpu)
    {
        into.insert (into.end(), from.begin(), from.end());
        std::sort (into.begin(), into.end(), [byCpu] (const WorstBlock& a, const WorstBlock& b)
                   { return byCpu ? a.cpuMicroseconds > b.cpuMicroseconds : a.wallMicroseconds > b.wallMicroseconds; });
        if (into.size() > worstKept)
            into.resize (worstKept);
    };
    merge (total.worst, s.worst, false);
    merge (total.worstCpu, s.worstCpu, true);
    merge (total.worstSteady, s.worstSteady, false);
    total.heldUpBlocks += s.heldUpBlocks;
    total.nanSamples += s.nanSamples;
    total.infSamples += s.infSamples;
    total.clippedSamples += s.clippedSamples;
    total.limitedBlocks += s.limitedBlocks;
    // Peaks and largest memory take the maximum; memory samples are left for the caller to keep
    // per session.
    total.largestLimitedPeak = std::max (total.largestLimitedPeak, s.largestLimitedPeak);
    total.largestMebibytes = std::max (total.largestMebibytes, s.largestMebibytes);
    for (const auto& [name, count] : s.counts)
        total.counts[name] += count;
    // Once problemsKept descriptions are held, later ones from any session are dropped.
    for (const auto& p : s.problems)
        if (total.problems.size() < problemsKept)
            total.problems.push_back (p);
}

// Returns the upper edge, in microseconds, of the bin where the running count first reaches the
// wanted fraction of all blocks. With bins {0:90, 2:10} and fraction 0.95: total 100, wanted 95;
// after bin 0 the count is 90, after bin 2 it is 100, giving (2+1)*5 = 15 µs. Empty bins give 0.
double percentile (const std::map<int, std::uint64_t>& bins, double fraction)
{
    std::uint64_t all = 0;
    for (const auto& entry : bins)
        all += entry.second;
    if (all == 0)
        return 0.0;

    const auto wanted = (std::uint64_t) std::ceil (fraction * (double) all);
    std::uint64_t seen = 0;
    for (const auto& [bin, count] : bins)
    {
        seen += count;
        if (seen >= wanted)
            return (bin + 1) * binMicroseconds;
    }
    // Reached only when wanted exceeds the total, as with a fraction above 1; gives the top edge
    // of the highest bin.
    return (bins.rbegin()->first + 1) * binMicroseconds;
}

} // namespace soak
