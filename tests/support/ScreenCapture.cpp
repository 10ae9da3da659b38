/*
 * Opens its own X display connection for each query and closes it before returning. captureScreen
 * copies a root-window region into RGBA bytes with opaque alpha; describeWindowManager follows the
 * EWMH check-window chain from the root and reports whether the window it names still names
 * itself, and windowManagerRuns compares that report with "runs".
 */
#include "support/ScreenCapture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support
{

std::vector<std::uint8_t> captureScreen (int x, int y, int w, int h)
{
    std::vector<std::uint8_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;

    XSync (display, False);
    const Window root = DefaultRootWindow (display);
    if (XImage* image = XGetImage (display, root, x, y, unsigned (w), unsigned (h), AllPlanes, ZPixmap))
    {
        // Sized only once XGetImage succeeds, so a failed read returns an empty vector.
        pixels.resize (std::size_t (w) * std::size_t (h) * 4);
        auto* p = pixels.data();
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
            {
                const unsigned long value = XGetPixel (image, column, row);
                *p++ = std::uint8_t ((value & image->red_mask) >> 16);
                *p++ = std::uint8_t ((value & image->green_mask) >> 8);
                *p++ = std::uint8_t (value & image->blue_mask);
                *p++ = 255;
            }
        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return pixels;
}

namespace
{
// The window a window's _NET_SUPPORTING_WM_CHECK names, or None (also where the window is gone).
Window checkWindowOf (Display* display, Atom check, Window window)
{
    Window named = None;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item of type WINDOW; any other shape leaves the result None.
    if (XGetWindowProperty (display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (type == XA_WINDOW && format == 32 && items == 1)
            named = *reinterpret_cast<Window*> (data);
        XFree (data);
    }
    return named;
}

int ignoreErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

std::string describeWindowManager()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return "the display cannot be opened";

    std::string state;
    // With only_if_exists set, an atom no client has interned comes back None, which counts as no
    // window manager.
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    const Window named = check != None ? checkWindowOf (display, check, DefaultRootWindow (display)) : None;
    if (named == None)
    {
        state = "the root window names no window manager";
    }
    else
    {
        // A window manager that stopped leaves the root's property naming a window that is gone.
        const auto previous = XSetErrorHandler (ignoreErrors);
        const Window self = checkWindowOf (display, check, named);
        // XSync makes any BadWindow error from the read above arrive while ignoreErrors is
        // installed, before the previous handler is restored.
        XSync (display, False);
        XSetErrorHandler (previous);
        // Runs only when the check window names itself; a missing window reads as None and fails
        // the comparison.
        state = self == named ? "runs" : "the window manager's check window is gone: it stopped";
    }

    XCloseDisplay (display);
    return state;
}

bool windowManagerRuns()
{
    return describeWindowManager() == "runs";
}

} // namespace test_support
