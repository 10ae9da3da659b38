#pragma once

#include <JuceHeader.h>

// Writes data to a temporary sibling of target and renames it over target only once every byte
// has reached the disk, so a reader never sees a half-written file and a failed write leaves the
// old content in place. The temporary name starts with a dot and contains no preset extension.
// Returns false (and leaves nothing behind) when any step fails.
bool writeFileReplacing (const juce::File& target, const void* data, size_t size);
