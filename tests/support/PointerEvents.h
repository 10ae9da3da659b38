#pragma once

// A message pump for tests that move the display's real pointer. Xlib reads ahead: a pointer query
// made by a timer (many components ask where the pointer is) can pull the motion and button events
// that have just arrived into Xlib's own queue, and the message loop, which waits for the
// connection to become readable, then does not see them until more data arrives. This pump hands
// such queued events to the windows on every turn, as the run loop would once it woke.

#include "support/MessagePump.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <vector>

namespace juce
{
struct LinuxEventLoopInternal
{
    static void invokeEventLoopCallbackForFd (int);
    static std::vector<int> getRegisteredFds();
};
} // namespace juce

namespace test_support
{

// The run loop's descriptor for the display connection, -1 when there is none.
inline int displayConnectionFd()
{
    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        sockaddr_un peer {};
        socklen_t length = sizeof (peer);
        if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        // An abstract address starts with a zero byte.
        const char* path = peer.sun_path[0] == '\0' ? peer.sun_path + 1 : peer.sun_path;
        if (std::strstr (path, ".X11-unix") != nullptr)
            return fd;
    }
    return -1;
}

inline void dispatchQueuedDisplayEvents()
{
    static const int fd = displayConnectionFd();
    if (fd >= 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

// Runs the message loop, queued display events included, until the condition holds; false when it
// never did within the time.
inline bool pumpPointerEventsUntil (const std::function<bool()>& condition, int maxMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (maxMilliseconds);
    for (;;)
    {
        dispatchQueuedDisplayEvents();
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

inline void pumpPointerEvents (int milliseconds)
{
    pumpPointerEventsUntil ([] { return false; }, milliseconds);
}

// A window of the component, unmanaged, at the display's top left; true once it shows.
inline bool showAtTopLeftOnDisplay (juce::Component& component)
{
    component.setTopLeftPosition ({ 0, 0 });
    component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component.setVisible (true);
    return pumpPointerEventsUntil ([&] { return component.isShowing() && component.getPeer() != nullptr; }, 30000);
}

} // namespace test_support
