/*
 * Implements TestDesktop over one Xlib connection kept in a Connection, which also records every
 * window the object creates. The constructor opens the display and interns the window manager's
 * atoms; each method then returns early, with false or nothing, when the display did not open.
 * Each method ends with XSync, so the server has applied its requests before the test goes on.
 * Monitors become a RandR mode set on each screen's first CRTC, the work area is a set of
 * root-window properties, panels are unmanaged windows, and the scale is announced by a window
 * that owns the XSETTINGS selection.
 */
#include "host/TestDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <cstring>

namespace host_test
{

// Keeps Xlib's types out of the header; the windows listed here are the ones the destructor
// removes.
struct TestDesktop::Connection
{
    Display* display = nullptr;
    std::vector<Window> windows;
};

TestDesktop::TestDesktop (const std::string& display) : connection (new Connection)
{
    connection->display = XOpenDisplay (display.c_str());
    // The atoms every desktop's window manager has made by the time a program starts: JUCE only
    // looks them up, and answers a close request only when they existed at its start.
    if (connection->display != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom (connection->display, name, False);
}

TestDesktop::~TestDesktop()
{
    // When the display never opened, no method added a window, so there is nothing to destroy or
    // close.
    if (connection->display != nullptr)
    {
        // Windows go before the connection closes, because they can only be destroyed through it.
        for (auto window : connection->windows)
            XDestroyWindow (connection->display, window);
        XCloseDisplay (connection->display);
    }
    delete connection;
}

bool TestDesktop::isOpen() const noexcept
{
    return connection->display != nullptr;
}

bool TestDesktop::placeMonitors (const std::vector<ScreenArea>& monitors)
{
    auto* display = connection->display;
    // More monitors than X screens fails before anything on the server changes.
    if (display == nullptr || (int) monitors.size() > ScreenCount (display))
        return false;

    bool placed = true;
    for (int screen = 0; screen < (int) monitors.size(); ++screen)
    {
        const auto& monitor = monitors[(std::size_t) screen];
        const Window root = RootWindow (display, screen);
        XRRScreenResources* resources = XRRGetScreenResources (display, root);
        // A screen without a CRTC or an output marks the whole call as failed, but the later
        // screens are still placed.
        if (resources == nullptr || resources->ncrtc < 1 || resources->noutput < 1)
        {
            placed = false;
            if (resources != nullptr)
                XRRFreeScreenResources (resources);
            continue;
        }

        // Mode names are shared by the server's screens.
        char name[32];
        // The screen index keeps the names apart, e.g. "monitor1920x1080-1" for screen 1.
        std::snprintf (name, sizeof name, "monitor%dx%d-%d", monitor.width, monitor.height, screen);
        XRRModeInfo mode {};
        mode.width = (unsigned) monitor.width;
        mode.height = (unsigned) monitor.height;
        // Totals equal to the visible size mean no blanking interval.
        mode.hTotal = (unsigned) monitor.width;
        mode.vTotal = (unsigned) monitor.height;
        // The refresh rate is dotClock / (hTotal * vTotal), so this gives 60 Hz: 1920 * 1080 * 60
        // = 124416000 for a 1920x1080 monitor.
        mode.dotClock = (unsigned long) monitor.width * (unsigned long) monitor.height * 60ul;
        mode.name = name;
        mode.nameLength = (unsigned) std::strlen (name);
        const RRMode id = XRRCreateMode (display, root, &mode);
        XRRAddOutputMode (display, resources->outputs[0], id);
        // The CRTC call comes before "&& placed", so it runs even after an earlier screen failed,
        // and a single failure still makes the result false.
        placed = XRRSetCrtcConfig (display, resources, resources->crtcs[0], CurrentTime, monitor.x, monitor.y, id,
                                   RR_Rotate_0, &resources->outputs[0], 1)
                     == RRSetConfigSuccess
                 && placed;
        XRRFreeScreenResources (resources);
    }
    XSync (display, False);
    return placed;
}

void TestDesktop::setWorkArea (const ScreenArea& area)
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    // Xlib takes format-32 property data as an array of long, whatever the width of long.
    long values[4] = { area.x, area.y, area.width, area.height };
    // Declares a single desktop and makes it the current one, so the work area above applies to
    // desktop 0.
    long desktops = 1, current = 0;
    for (int screen = 0; screen < ScreenCount (display); ++screen)
    {
        const Window root = RootWindow (display, screen);
        XChangeProperty (display, root, XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*> (values), 4);
        XChangeProperty (display, root, XInternAtom (display, "_NET_NUMBER_OF_DESKTOPS", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<unsigned char*> (&desktops), 1);
        XChangeProperty (display, root, XInternAtom (display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<unsigned char*> (&current), 1);
    }
    XSync (display, False);
}

void TestDesktop::addPanel (const ScreenArea& area)
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    XSetWindowAttributes attributes {};
    // Override-redirect keeps any window manager from framing or moving the panel.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x505050;
    const Window panel = XCreateWindow (display, DefaultRootWindow (display), area.x, area.y, (unsigned) area.width,
                                        (unsigned) area.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow (display, panel);
    connection->windows.push_back (panel);
    XSync (display, False);
}

bool TestDesktop::announceWindowScalingFactor (int factor)
{
    auto* display = connection->display;
    if (display == nullptr)
        return false;

    // The XSETTINGS wire format, in this machine's byte order: a header, then each setting as
    // type, pad, name length, name padded to 4, serial, value.
    std::vector<std::uint8_t> data;
    const auto put32 = [&data] (std::uint32_t v) { data.insert (data.end(), reinterpret_cast<std::uint8_t*> (&v), reinterpret_cast<std::uint8_t*> (&v) + 4); };
    const auto putInteger = [&] (const std::string& name, std::int32_t value)
    {
        data.push_back (0); // integer
        data.push_back (0);
        const auto length = (std::uint16_t) name.size();
        data.insert (data.end(), reinterpret_cast<const std::uint8_t*> (&length), reinterpret_cast<const std::uint8_t*> (&length) + 2);
        data.insert (data.end(), name.begin(), name.end());
        while (data.size() % 4 != 0)
            data.push_back (0);
        put32 (0);
        put32 ((std::uint32_t) value);
    };
    const std::uint16_t probe = 1;
    // Reads the first byte of a known 16-bit value to find this machine's byte order, which the
    // header's first byte must state.
    data.push_back (*reinterpret_cast<const std::uint8_t*> (&probe) == 1 ? LSBFirst : MSBFirst);
    data.insert (data.end(), 3, 0);
    put32 (0); // serial
    // This count must match the number of putInteger calls below.
    put32 (2); // settings
    putInteger ("Gdk/WindowScalingFactor", factor);
    // Xft/DPI is counted in 1024ths of a dot per inch, so a factor of 2 gives 96 * 2 * 1024 =
    // 196608.
    putInteger ("Xft/DPI", 96 * factor * 1024);

    // A 1x1 window off the screen carries the settings; it is recorded so that it lives as long as
    // the connection.
    const Window owner = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
    connection->windows.push_back (owner);
    const Atom settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
    XChangeProperty (display, owner, settings, settings, 8, PropModeReplace, data.data(), (int) data.size());
    const Atom selection = XInternAtom (display, "_XSETTINGS_S0", False);
    XSetSelectionOwner (display, selection, owner, CurrentTime);
    XSync (display, False);
    // The result is true only when the server reports this window as the selection's owner, since
    // another client may hold the selection already.
    return XGetSelectionOwner (display, selection) == owner;
}

} // namespace host_test
