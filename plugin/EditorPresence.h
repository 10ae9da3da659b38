#pragma once

#include <JuceHeader.h>

class PluginAudioProcessor;

// Held by each editor while it exists. The values that only an editor shows (the eye's animation, the
// level and modulation meters, the delay and reverb graphs' values) are computed on the audio thread
// only while one is held; from the first block after an editor opens they follow the current state,
// as if they had been computed all along.
class EditorPresence
{
public:
    explicit EditorPresence (PluginAudioProcessor& processorToShow) noexcept;
    ~EditorPresence();

private:
    PluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (EditorPresence)
};
