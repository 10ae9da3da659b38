/*
 * Makes a bare X window at a fixed screen area on an X connection of its own, then maps or unmaps
 * it on request. Override-redirect keeps window managers from moving it; it starts unmapped, and
 * show and hide wait for the server.
 */
#include "host/HostWindow.h"

#include <X11/Xlib.h>

namespace host_test
{

struct HostWindow::Connection
{
    Display* display = nullptr;
};

HostWindow::HostWindow (const ScreenArea& area) : connection (new Connection())
{
    connection->display = XOpenDisplay (nullptr);
    // Without a display, window stays 0, so isOpen reports false.
    if (connection->display == nullptr)
        return;
    auto* display = connection->display;
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
    window = XCreateWindow (display, DefaultRootWindow (display), area.x, area.y, (unsigned) area.width, (unsigned) area.height, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // Syncing makes the window exist on the server before its ID is handed out.
    XSync (display, False);
}

HostWindow::~HostWindow()
{
    if (connection->display != nullptr)
    {
        if (window != 0)
            XDestroyWindow (connection->display, window);
        XCloseDisplay (connection->display);
    }
    delete connection;
}

void HostWindow::show()
{
    XMapRaised (connection->display, window);
    XSync (connection->display, False);
}

void HostWindow::hide()
{
    XUnmapWindow (connection->display, window);
    XSync (connection->display, False);
}

} // namespace host_test
