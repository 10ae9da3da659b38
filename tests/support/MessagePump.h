#pragma once

// Runs the message loop on the test thread (the message thread) so that asynchronous
// callbacks, Value notifications and posted clicks are delivered inside a test.

#include <juce_events/juce_events.h>

#include <atomic>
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

// Dispatches messages until the condition holds; false when it never did within the time. The
// time is a deadline, generous enough for a loaded machine: a condition that holds ends the wait.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int maxMilliseconds = 30000)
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

// Counts the turns of a timer of its own. JUCE runs every timer from one thread: while this one
// fires n times, the product's timers of the same period fire about n times too, however slowly a
// loaded machine runs them. A window counted in such turns gives the product's timers the chances
// it means to give them, where a window of milliseconds may give them none.
class TimerTurns : private juce::Timer
{
public:
    explicit TimerTurns (int periodMilliseconds) { startTimer (periodMilliseconds); }
    ~TimerTurns() override { stopTimer(); }

    int count() const noexcept { return turns.load(); }

private:
    void timerCallback() override { ++turns; }

    std::atomic<int> turns { 0 };
};

// Dispatches messages until the condition holds or a timer of `periodMilliseconds`, started now,
// has fired `turns` times; false when the condition did not hold by then. `maxMilliseconds` only
// guards against a loop that never runs the timer.
inline bool pumpMessagesUntilOrTurns (const std::function<bool()>& condition, int periodMilliseconds, int turns,
                                      int maxMilliseconds = 120000)
{
    TimerTurns timer (periodMilliseconds);
    pumpMessagesUntil ([&] { return condition() || timer.count() >= turns; }, maxMilliseconds);
    return condition();
}

// Dispatches messages while a timer of `periodMilliseconds` fires `turns` times: a window in which
// the product's timers of that period get about as many turns.
inline void pumpMessagesForTurns (int periodMilliseconds, int turns, int maxMilliseconds = 120000)
{
    TimerTurns timer (periodMilliseconds);
    pumpMessagesUntil ([&] { return timer.count() >= turns; }, maxMilliseconds);
}

} // namespace test_support
