#pragma once

// One hosted session of the soak: the built VST3 in JUCE's own host on the display in $DISPLAY, with
// an audio thread paced as a card paces it, the host's automation, and a user that opens and closes
// the editor and drives it with the real pointer and keyboard, loads and saves presets, saves and
// restores the state and checks what comes back. Its figures go to a file every few seconds.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace soak
{

struct SessionOptions
{
    double seconds = 60.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::File figuresFile;
    juce::File picturesFolder;
    std::uint64_t seed = 1;
    // The user's rounds: the editor open this long, then closed this long.
    double editorOpenSeconds = 60.0;
    double editorClosedSeconds = 8.0;
};

// Runs on the process's main thread, which becomes the host's message thread. 0 when the session
// ran to its end.
int runSession (const SessionOptions& options);

} // namespace soak
