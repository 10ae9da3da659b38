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

bool windowManagerRuns()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    bool runs = false;
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                &items, &remaining, &data)
                == Success
            && data != nullptr)
        {
            runs = type == XA_WINDOW && items == 1;
            XFree (data);
        }
    }

    XCloseDisplay (display);
    return runs;
}

} // namespace test_support
