#include "support/ScreenCapture.h"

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

} // namespace test_support
