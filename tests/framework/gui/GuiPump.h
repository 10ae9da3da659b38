#pragma once

// Runs the message loop on the test thread, so that timers, async updates and repaints happen.

#include <JuceHeader.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace gui_test
{
template <typename Predicate>
bool runMessagesUntil (Predicate done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

inline void runMessages (int milliseconds)
{
    runMessagesUntil ([] { return false; }, milliseconds);
}

inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace gui_test
