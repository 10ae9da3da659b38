#pragma once

// The hosted cost harness's runs. Each runs on a thread of its own while the main thread runs the
// host's message loop, and prints its figures to standard output.
#include <juce_core/juce_core.h>

namespace hostbench
{

struct Options
{
    // editor: seconds of each measuring window and of the settling before it.
    double windowSeconds = 20.0;
    double settleSeconds = 5.0;
    // A name for the display in the report ("GLX", "no GLX").
    juce::String displayLabel;
    // Where the editor run keeps each opening's first full paint as a picture; none if empty.
    juce::File picturesFolder;
    // process: interleaved rounds, blocks per peer and round (0: about a second of audio), block size.
    int rounds = 12;
    int blocksPerRound = 0;
    int blockSize = 512;
    // memory and frames: which plug-in; memory, frames and process: at which rate; how many instances or blocks.
    juce::String peer;
    double sampleRate = 48000.0;
    int instances = 16;
    int blocks = 750;
    int warmupBlocks = 94;
};

int runEditorCost (const Options& options);
int runProcessCost (const Options& options);
int runMemoryCost (const Options& options);
int runFrames (const Options& options);
int runIdleCost (const Options& options);

// Sends what the host's JUCE has queued on its X connection. JUCE sends a window's map or unmap
// request only when it next talks to the X server; a host whose window the plug-in covers has
// nothing else to say, and the request would wait there.
void flushHostConnection();

} // namespace hostbench
