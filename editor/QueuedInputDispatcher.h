#pragma once

// Hands the editor the X events that already wait in Xlib's queue.
//
// JUCE reads its X connection when the host's run loop reports the connection's descriptor
// readable. The editor's own X calls (pointer queries while the pointer is over it, the check
// whether its window is on the screen, JUCE's paint checks) read every event that has arrived into
// Xlib's queue, after which the descriptor is no longer readable: in a host that services the
// plug-in only on readable descriptors, a click with the pointer at rest would wait there until
// some other X traffic arrives. This timer dispatches such events through JUCE's own handler for
// the connection. Given the editor's window, it looks on the editor's refresh tick while that
// window shows, so it needs no timer of its own; it holds no v-blank listener either, which would
// keep the window's v-blank timer running at the display's rate while nothing is drawn. With no
// window, it looks on a timer, for every window of the program. It pauses while no window of the
// program is on the screen, and looks again at once when one is. It does nothing on other
// platforms or without a display.
// This header includes only JUCE's events and GUI modules, so Xlib's names can share a file with it.
// Written against JUCE 7.0.5's internals; the source refuses to compile with another JUCE version.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/zod_gui/RefreshTick.h"

class QueuedInputDispatcher : private juce::Timer,
                              private zod::gui::RefreshTick::Client
{
public:
    // How often the queue is looked at without a window to follow: an event waits at most about
    // this long (following a window, at most one refresh tick).
    static constexpr int intervalMilliseconds = 10;

    explicit QueuedInputDispatcher (juce::Component* window = nullptr);
    ~QueuedInputDispatcher() override;

    // Message thread: dispatches the events Xlib holds already (and any that have arrived);
    // true when there were any.
    bool dispatchQueuedEvents();

    // Whether it is looking at the queue (false while no window is on the screen).
    bool isDispatching() const noexcept { return looking; }

    // Whether an X window is on the screen: mapped, and every window it lies in mapped too (a
    // host's window that is hidden or minimised hides the plug-in's window inside it). The
    // editor's refresh tick asks this of its window once a tick; true where X cannot tell.
    static bool isViewable (juce::ComponentPeer& peer);

private:
    void timerCallback() override { look(); }
    void tick() override;
    void look();
    void startLooking();
    void stopLooking();
    static bool anyWindowShows();

    juce::Component::SafePointer<juce::Component> followedWindow;
    bool looking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedInputDispatcher)
};
