#pragma once

// What a user's desktop adds to a bare X server, made by the test on a display of its own: the
// window manager's work area (_NET_WORKAREA, in physical pixels, one rectangle over the whole root
// window as window managers write it), panels drawn where it leaves room, monitors placed side by
// side, and a display scale as a desktop's settings daemon announces it (XSETTINGS). JUCE-free,
// so Xlib's names stay out of the files that use JUCE.

#include "host/RealPointer.h"

#include <string>
#include <vector>

namespace host_test
{

class TestDesktop
{
public:
    // Connects to the display (":N"). Everything made lives as long as this object's connection.
    explicit TestDesktop (const std::string& display);
    ~TestDesktop();

    TestDesktop (const TestDesktop&) = delete;
    TestDesktop& operator= (const TestDesktop&) = delete;

    bool isOpen() const noexcept;

    // Places the monitor of X screen i at monitors[i] (its RandR CRTC, in root coordinates): the
    // server's screens then read as monitors side by side, as RandR describes a desktop with several.
    bool placeMonitors (const std::vector<ScreenArea>& monitors);

    // _NET_WORKAREA on every root window, for desktop 0.
    void setWorkArea (const ScreenArea& area);

    // A grey bar that no window manager takes over.
    void addPanel (const ScreenArea& area);

    // Owns the XSETTINGS selection with Gdk/WindowScalingFactor (and Xft/DPI to match), as GNOME's
    // settings daemon does on a display it scales.
    bool announceWindowScalingFactor (int factor);

private:
    struct Connection;
    Connection* connection = nullptr;
};

} // namespace host_test
