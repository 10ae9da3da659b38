#pragma once

#include <JuceHeader.h>

// The background thread that re-reads the settings file and rescans the preset folder, while an
// editor shows them. Its clients (Preferences, PresetManager) take themselves off it in their own
// destructors, so it must outlive them; its destructor stops it.
class FileWatcherThread : public juce::TimeSliceThread
{
public:
    static constexpr const char* threadName = "File Watcher Thread";

    FileWatcherThread() : juce::TimeSliceThread (threadName) {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileWatcherThread)
};
