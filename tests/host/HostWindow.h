#pragma once

// A host's window for a plug-in's view: a plain X window at a fixed place (no window manager moves it),
// shown and hidden as a host shows and hides its plug-in windows, on an X connection of its own.
// JUCE-free, so Xlib's names stay out of the files that use JUCE.

#include "host/RealPointer.h"

namespace host_test
{

class HostWindow
{
public:
    explicit HostWindow (const ScreenArea& area);  // connects to $DISPLAY; the window starts hidden
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool isOpen() const noexcept { return window != 0; }
    // The X window ID a view is attached to (kPlatformTypeX11EmbedWindowID).
    unsigned long id() const noexcept { return window; }

    // Each returns once the server has done it.
    void show();
    void hide();

private:
    struct Connection;
    Connection* connection = nullptr;
    unsigned long window = 0;
};

} // namespace host_test
