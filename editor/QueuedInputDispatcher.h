#pragma once

// Hands the editor the X events that already wait in Xlib's queue.
//
// JUCE reads its X connection when the host's run loop reports the connection's descriptor
// readable. The editor's own X calls (pointer queries on timers, JUCE's paint checks) read every
// event that has arrived into Xlib's queue, after which the descriptor is no longer readable: in a
// host that services the plug-in only on readable descriptors, a click with the pointer at rest
// would wait there until some other X traffic arrives. This timer dispatches such events through
// JUCE's own handler for the connection. It does nothing on other platforms or without a display.
// This header includes only JUCE's events module, so Xlib's names can share a file with it.
// Written against JUCE 7.0.5's internals; the source refuses to compile with another JUCE version.

#include <juce_events/juce_events.h>

class QueuedInputDispatcher : private juce::Timer
{
public:
    // How often the queue is looked at: an event waits at most about this long.
    static constexpr int intervalMilliseconds = 10;

    QueuedInputDispatcher();
    ~QueuedInputDispatcher() override;

    // Message thread: dispatches the events Xlib holds already (and any that have arrived);
    // true when there were any.
    bool dispatchQueuedEvents();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedInputDispatcher)
};
