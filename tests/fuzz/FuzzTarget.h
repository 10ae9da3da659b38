#pragma once

// The fuzz targets: one for every kind of file the program reads. Each feeds one input to an instance
// it prepares on first use and keeps, checks what must hold afterwards, and says what broke. The same
// targets run under libFuzzer (tests/fuzz/LibFuzzerMain.cpp, `./kv fuzz`) and replay the minimised
// corpus in the normal test suite (FuzzCorpusReplayTest).
#include <JuceHeader.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing
{
// How an input is laid out, which decides how the mutator keeps it readable.
enum class Format
{
    binaryXml,  // the plug-in state's container: magic, length, XML text, a zero byte
    xmlText,    // XML text
    binaryTree  // a value tree in JUCE's binary stream format
};

struct Target
{
    const char* name;
    Format format;
    // Null when every check held, else what broke.
    const char* (*run) (const std::uint8_t* data, std::size_t size);
    // Frees the prepared instance; the next input makes a new one.
    void (*release)();
    // Writes files of this kind as the program itself writes them, the starting corpus.
    void (*writeSeeds) (const juce::File& folder);
};

extern const Target stateTarget;
extern const Target presetTarget;
extern const Target settingsTarget;
extern const Target favouritesTarget;
extern const Target pathTreeTarget;

// In the order `./kv fuzz` runs them.
const std::vector<const Target*>& allTargets();
const Target* findTarget (const juce::String& name);

// Delivers every message waiting on the message thread: the reactions the program posts to itself
// (rescans, favourites, listeners) run within the input that caused them.
void deliverPendingMessages();

// Whether two trees write the same bytes: unlike juce::ValueTree::isEquivalentTo, a NaN equals itself.
bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b);

// Writes a seed file named after its content.
void writeSeed (const juce::File& folder, const juce::MemoryBlock& data);
} // namespace fuzzing
