#pragma once

// Runs the message loop on the test thread (the message thread) so that asynchronous
// callbacks, Value notifications and posted clicks are delivered inside a test.

#include <JuceHeader.h>

#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace test_support
{

// Dispatches pending messages until none is left or the time runs out.
inline void pumpMessages (int maxMilliseconds = 200)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maxMilliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

// Dispatches messages until the condition holds; false when it never did within the time.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int maxMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maxMilliseconds);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

} // namespace test_support
