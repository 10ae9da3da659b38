#pragma once

// The soak's watching process: starts a private display (Xvfb with a window manager), runs hosted
// sessions as child processes for the time asked, counts a session that dies by a signal or stops
// answering as a crash or a hang and starts another for the rest of the time, and reports what all
// sessions found.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace soak
{

struct SoakOptions
{
    double minutes = 60.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::uint64_t seed = 1;
    // Where the report, the sessions' logs and figures, the pictures and the private HOME go.
    juce::File outputFolder;
    // This program, run again as each session.
    juce::File program;
    // Records each session's audio thread with perf (its samples show what the longest blocks did).
    bool profile = false;
};

int runSoak (const SoakOptions& options);

} // namespace soak
