#pragma once

#include <JuceHeader.h>

#include <vector>

// The presets that ship inside the program, and their installation into the preset folder's "All".
namespace factory_presets
{
struct Preset
{
    juce::String fileName;
    const void* data = nullptr;
    int size = 0;
};

// Every embedded file whose name carries a preset extension (".kv" and more).
std::vector<Preset> getAll();

// Writes each shipped preset that the folder "All" below presetFolder lacks. A file already there is
// never replaced, and a write that fails (a read-only or full disk) leaves nothing behind. Returns the
// files that were written in full.
juce::Array<juce::File> install (const juce::File& presetFolder);
} // namespace factory_presets
