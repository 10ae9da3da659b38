/*
 * Reduces a stereo render to a summary and a hash and holds both against a text file of
 * references, or records them into it. checkAgainstReference drives the rest: summarise and
 * hashStereo reduce the render, buildName keys the hash, readReferenceFile and writeReferenceFile
 * move a ReferenceFile to and from disk, and beyondTolerance and describeDifferences judge and
 * explain the summary. Figures are rounded to nine significant digits both when summarised and
 * when written, so a freshly recorded file reads back equal to the summary that made it.
 */
#include "support/OutputReference.h"

#include "framework/zod_dsp/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace output_reference
{
std::uint64_t hashStereo (const std::vector<float>& interleaved) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Channel 0 walks indices 0, 2, 4…, then channel 1 walks 1, 3, 5…; three frames hash 24 bytes.
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = channel; i < interleaved.size(); i += 2)
        {
            std::uint32_t bits;
            // Copying the bytes reads the float's bit pattern without type-punning through a
            // pointer.
            std::memcpy (&bits, &interleaved[i], sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
            {
                // Shifting takes the low byte first, so the byte order is the same on any host.
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

std::string dispatchPath()
{
    // The widest set is tested first: a processor with AVX-512VL also has AVX2 and AVX, and must
    // report avx512.
    if (zod::dsp::processorHasAvx512vl())
        return "avx512";
    if (zod::dsp::processorHasAvx2())
        return "avx2";
    if (zod::dsp::processorHasAvx())
        return "avx";
    return "sse2";
}

std::string buildName()
{
#if defined(__clang__)
    const std::string compiler = "clang" + std::to_string (__clang_major__);
#elif defined(__GNUC__)
    const std::string compiler = "gcc" + std::to_string (__GNUC__);
#else
    const std::string compiler = "cc";
#endif
    return compiler + "-" + dispatchPath();
}

namespace
{
std::string formatFigure (double value)
{
    char text[32];
    // Nine significant digits are enough to give back any float exactly.
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

const char* const figureNames[valuesPerWindow] { "RMS left", "RMS right", "first sample left", "first sample right",
                                                 "middle sample left", "middle sample right" };
} // namespace

std::vector<double> summarise (const std::vector<float>& interleaved, int window)
{
    std::vector<double> figures;
    // Frames are pairs of floats; an odd last float is left out.
    const auto frames = interleaved.size() / 2;
    // Expects a positive window. With 1000 frames and a window of 300, windows start at 0, 300,
    // 600 and 900, the last holding 100 frames with its middle at frame 950.
    for (size_t start = 0; start < frames; start += (size_t) window)
    {
        const auto end = std::min (frames, start + (size_t) window);
        double sums[2] {};
        for (size_t i = start; i < end; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                sums[ch] += (double) interleaved[i * 2 + ch] * interleaved[i * 2 + ch];
        const auto middle = start + (end - start) / 2;
        const double values[valuesPerWindow] { std::sqrt (sums[0] / (double) (end - start)),
                                               std::sqrt (sums[1] / (double) (end - start)),
                                               interleaved[start * 2],
                                               interleaved[start * 2 + 1],
                                               interleaved[middle * 2],
                                               interleaved[middle * 2 + 1] };
        for (auto v : values)
            figures.push_back (std::strtod (formatFigure (v).c_str(), nullptr));
    }
    return figures;
}

bool beyondTolerance (double value, double recorded) noexcept
{
    // Room for a different order of float operations, far below anything audible.
    return ! (std::abs (value - recorded) <= 2.0e-6 + 1.0e-4 * std::abs (recorded));
}

std::string describeDifferences (const std::vector<double>& figures, const std::vector<double>& recorded, int window)
{
    std::ostringstream text;
    text.precision (9);
    if (figures.size() != recorded.size())
        text << "the summary holds " << figures.size() << " figures, the recorded one " << recorded.size() << "; ";
    const auto n = std::min (figures.size(), recorded.size());
    // first and largestAt start at n, meaning none found; they stay there only when nothing
    // differs, and then the function returns before using them.
    size_t differing = 0, beyond = 0, first = n, largestAt = n;
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (figures[i] == recorded[i])
            continue;
        ++differing;
        first = std::min (first, i);
        beyond += beyondTolerance (figures[i], recorded[i]) ? 1 : 0;
        const auto d = std::abs (figures[i] - recorded[i]);
        // Negated so a NaN difference is taken as the largest.
        if (! (d <= largest))
        {
            largest = d;
            largestAt = i;
        }
    }
    text << differing << " of " << n << " summary figures differ";
    if (differing == 0)
        return text.str();
    const auto where = [&] (size_t i)
    {
        std::ostringstream at;
        at.precision (9);
        // Figure i lies in window i / 6; with a window of 512, figure 14 is window 2, from frame
        // 1024, the first sample left.
        at << "window " << i / valuesPerWindow << " (from frame " << i / valuesPerWindow * (size_t) window << "), "
           << figureNames[i % valuesPerWindow] << " " << figures[i] << " against " << recorded[i];
        return at.str();
    };
    text << "; first in " << where (first) << "; largest by " << largest << " in " << where (largestAt);
    // The relative size is left out when the recorded figure is zero, which would divide by zero.
    if (std::abs (recorded[largestAt]) > 0.0)
        text << " (relative " << largest / std::abs (recorded[largestAt]) << ")";
    text << "; " << beyond << " beyond the tolerance of 2e-6 + 1e-4 |x|";
    return text.str();
}

ReferenceFile readReferenceFile (const juce::File& file)
{
    ReferenceFile reference;
    // A file that does not exist yields an empty reference, as a first recording needs.
    std::ifstream in (file.getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        std::string name;
        fields >> name;
        if (name.empty())
            continue;
        // A line is either "bits <case> <build> <hex>" or a case name followed by its figures;
        // case names therefore cannot be "bits" or hold spaces.
        if (name == "bits")
        {
            std::string caseName, build, hex;
            fields >> caseName >> build >> hex;
            reference.bits[caseName][build] = std::strtoull (hex.c_str(), nullptr, 16);
            continue;
        }
        auto& figures = reference.figures[name];
        double value;
        // Figures are appended, so the several per-window lines of one case join back into one
        // list.
        while (fields >> value)
            figures.push_back (value);
    }
    return reference;
}

void writeReferenceFile (const juce::File& file, const ReferenceFile& reference)
{
    // Overwrites the whole file. Both maps are ordered, so the same references always give the
    // same text.
    std::ofstream out (file.getFullPathName().toStdString());
    for (const auto& [name, builds] : reference.bits)
        for (const auto& [build, hash] : builds)
        {
            char hex[24];
            std::snprintf (hex, sizeof (hex), "%016" PRIx64, hash);
            out << "bits " << name << ' ' << build << ' ' << hex << '\n';
        }
    for (const auto& [name, figures] : reference.figures)
    {
        // One line per window keeps diffs of this file readable.
        for (size_t i = 0; i < figures.size(); i += valuesPerWindow)
        {
            out << name;
            for (size_t k = i; k < std::min (figures.size(), i + valuesPerWindow); ++k)
                out << ' ' << formatFigure (figures[k]);
            out << '\n';
        }
    }
}

bool recordingReferences()
{
    // Only whether the variable is set counts, not its value.
    return std::getenv ("KV_WRITE_OUTPUT_REFERENCE") != nullptr;
}

void checkAgainstReference (const juce::File& file, const std::string& name, const std::vector<float>& interleaved,
                            int window)
{
    const auto figures = summarise (interleaved, window);
    const auto hash = hashStereo (interleaved);
    const auto build = buildName();

    if (recordingReferences())
    {
        // Reading first keeps every other case and every other build's hash; this case's summary
        // is replaced, while hashes stay per build.
        auto reference = readReferenceFile (file);
        reference.figures[name] = figures;
        reference.bits[name][build] = hash;
        writeReferenceFile (file, reference);
        std::printf ("%s: recorded for %s\n", name.c_str(), build.c_str());
        return;
    }

    const auto reference = readReferenceFile (file);
    const auto found = reference.figures.find (name);
    // ASSERT_NE returns from this function, so nothing below runs without a recorded summary.
    ASSERT_NE (found, reference.figures.end()) << "no reference for " << name << " in " << file.getFullPathName();
    const auto& recorded = found->second;

    EXPECT_EQ (figures.size(), recorded.size()) << name;
    int reported = 0;
    for (size_t i = 0; i < std::min (figures.size(), recorded.size()); ++i)
        if (beyondTolerance (figures[i], recorded[i]) && reported++ < 8)
            ADD_FAILURE() << name << ": window " << i / valuesPerWindow << ", " << figureNames[i % valuesPerWindow] << " is "
                          << figures[i] << ", recorded " << recorded[i];
    EXPECT_EQ (reported, 0) << name << ": summary figures beyond the tolerance";

    char hex[24];
    std::snprintf (hex, sizeof (hex), "%016" PRIx64, hash);
    const std::uint64_t* recordedHash = nullptr;
    if (const auto builds = reference.bits.find (name); builds != reference.bits.end())
        if (const auto b = builds->second.find (build); b != builds->second.end())
            recordedHash = &b->second;
    // A build with no recorded hash fails even when the summary matches, and names any recorded
    // builds whose hash equals this one.
    if (recordedHash == nullptr)
    {
        std::string same;
        if (const auto builds = reference.bits.find (name); builds != reference.bits.end())
            for (const auto& [other, bits] : builds->second)
                if (bits == hash)
                    same += " " + other;
        ADD_FAILURE() << name << ": no bits recorded for a " << build << " build in " << file.getFullPathName()
                      << " (this render's are " << hex << (same.empty() ? ", those of no recorded build" : ", those of" + same)
                      << "); against the recorded summary, " << describeDifferences (figures, recorded, window)
                      << ". Record them knowingly with KV_WRITE_OUTPUT_REFERENCE=1 (docs/testing.md).";
        return;
    }
    // The hash is compared exactly; when the summaries are equal too, the change lies below the
    // nine digits they keep.
    if (*recordedHash != hash)
    {
        char was[24];
        std::snprintf (was, sizeof (was), "%016" PRIx64, *recordedHash);
        ADD_FAILURE() << name << ": the output's bits changed on " << build << " (" << hex << ", recorded " << was
                      << "); against the recorded summary, " << describeDifferences (figures, recorded, window)
                      << (figures == recorded ? " (the change lies below the figures the summary keeps)." : ".");
    }
}
} // namespace output_reference
