#pragma once

// Reference renders of the whole processor, kept in a text file per test: a summary of each render
// (per window of frames, each channel's RMS and two of its samples), compared within a tolerance, and
// the render's exact bits as a 64-bit hash for each build that ran it (the compiler and the widest
// instruction set the run-time dispatch took). Any change of output fails on the hash; the summary
// comparison then says where and by how much, which tells a last-bit drift from a real change.
//
//   KV_WRITE_OUTPUT_REFERENCE=1   records this build's summary and hash instead of comparing them
//                                 (scripts/record-output-references.sh records every path)
#include <JuceHeader.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace output_reference
{
// RMS left, RMS right, first sample left and right, middle sample left and right.
constexpr int valuesPerWindow = 6;

// FNV-1a (64 bits) over the samples' bit patterns, four little-endian bytes each: every sample of
// the left channel in order, then every sample of the right. `interleaved` holds stereo frames.
std::uint64_t hashStereo (const std::vector<float>& interleaved) noexcept;

// The widest instruction set the dispatch takes in this process: avx512, avx2, avx or sse2.
std::string dispatchPath();

// The compiler with its major version, and the dispatch path: "gcc12-avx512".
std::string buildName();

// Per window of frames: the RMS of each channel, then the first and middle samples of each; a last,
// shorter window counts too. Each figure is rounded as the file keeps it.
std::vector<double> summarise (const std::vector<float>& interleaved, int window);

// The figures differ by more than a different order of float operations explains.
bool beyondTolerance (double value, double recorded) noexcept;

// What the summary comparison found, for a failure message: how many figures differ, where the
// first and the largest differences lie, how many lie beyond the tolerance.
std::string describeDifferences (const std::vector<double>& figures, const std::vector<double>& recorded, int window);

struct ReferenceFile
{
    std::map<std::string, std::vector<double>> figures;                // by case
    std::map<std::string, std::map<std::string, std::uint64_t>> bits; // by case, then build
};

ReferenceFile readReferenceFile (const juce::File& file);
void writeReferenceFile (const juce::File& file, const ReferenceFile& reference);

// Whether this run records the references instead of comparing them.
bool recordingReferences();

// Holds a render against the file: every summary figure within the tolerance, the hash exactly as
// recorded for this build. Failures go to GoogleTest. When recording, stores both instead.
void checkAgainstReference (const juce::File& file, const std::string& name, const std::vector<float>& interleaved,
                            int window);
} // namespace output_reference
