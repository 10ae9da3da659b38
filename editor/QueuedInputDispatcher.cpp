#if defined(__linux__)
 // JUCE's own display connection and its Xlib functions, which it loads at run time.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #include <X11/Xlib.h>
#endif

#include "editor/QueuedInputDispatcher.h"

// Written against JUCE 7.0.5: it calls JUCE's internal Linux event loop and X11 window system,
// which JUCE may change in any release without notice.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "QueuedInputDispatcher uses JUCE 7.0.5's internal event loop (LinuxEventLoopInternal, XWindowSystem): "
               "check those calls against this JUCE version, then update the version checked here");

QueuedInputDispatcher::QueuedInputDispatcher (juce::Component* window) : followedWindow (window)
{
    zod::gui::RefreshTick::setWindowCheck (&isViewable);
    startLooking();
}

QueuedInputDispatcher::~QueuedInputDispatcher()
{
    stopLooking();
    leaveRefreshTick();
}

void QueuedInputDispatcher::startLooking()
{
    looking = true;
    // The tick skips this while the window is off the screen, and comes back with it.
    if (followedWindow != nullptr)
        joinRefreshTick (followedWindow.getComponent());
    else if (! isTimerRunning())
        startTimer (intervalMilliseconds);
}

void QueuedInputDispatcher::stopLooking()
{
    looking = false;
    stopTimer();
}

bool QueuedInputDispatcher::isViewable (juce::ComponentPeer& peer)
{
   #if defined(__linux__)
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
            return true;
    }
    // A window the window manager has iconified is unmapped; one inside an unmapped window is
    // mapped but not viewable.
    return attributes.map_state == IsViewable;
   #else
    return ! peer.isMinimised();
   #endif
}

bool QueuedInputDispatcher::dispatchQueuedEvents()
{
   #if defined(__linux__)
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    int queued = 0;
    int connection = -1;
    {
        // XPending also counts what the connection has read but not yet handed to Xlib's queue,
        // and what has arrived since: the handler below would read those anyway.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        queued = x11->xPending (display);
        connection = x11->xConnectionNumber (display);
    }

    if (queued <= 0)
        return false;

    // The handler JUCE registered for its connection: it takes the display lock itself and reads
    // until Xlib has nothing left.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
   #else
    return false;
   #endif
}

bool QueuedInputDispatcher::anyWindowShows()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && zod::gui::RefreshTick::windowShows (*window))
            return true;
    return false;
}

void QueuedInputDispatcher::look()
{
    dispatchQueuedEvents();

    // Nothing can be clicked while no window shows: the refresh tick wakes this once one does.
    if (! anyWindowShows())
    {
        stopLooking();
        joinRefreshTick (nullptr);
    }
}

void QueuedInputDispatcher::tick()
{
    if (followedWindow != nullptr)
    {
        dispatchQueuedEvents();
        return;
    }

    if (! anyWindowShows())
        return;

    leaveRefreshTick();
    // The check itself may have read events that came with the window's return.
    dispatchQueuedEvents();
    startLooking();
}
