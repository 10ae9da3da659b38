#pragma once

#include <JuceHeader.h>

class PluginAudioProcessor;

// Held by each editor while it exists. The values that only an editor shows (the eye's animation, the
// level and modulation meters, the delay and reverb graphs' values) are computed on the audio thread
// only while an editor that holds one shows; from the first block after an editor opens or shows
// again they follow the current state, as if they had been computed all along. The devices' display
// timers and the thread that watches the settings file and the preset folder run only then too.
class EditorPresence
{
public:
    explicit EditorPresence (PluginAudioProcessor& processorToShow) noexcept;
    ~EditorPresence();

    /** Message thread: whether the editor's window is on the screen (as it is when made). A hidden
        or minimised editor has nothing to show, so its values are not computed. */
    void setShown (bool shown) noexcept;
    bool isShown() const noexcept { return counted; }

private:
    void count (bool shown) noexcept;

    PluginAudioProcessor& processor;
    bool counted = true;

    JUCE_DECLARE_NON_COPYABLE (EditorPresence)
};
