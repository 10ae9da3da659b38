/*
 * Watches an X display for drawing through the DAMAGE extension. A thread counts every drawing
 * rectangle on the root window. On request, it waits until the windows another client made inside
 * a host window have all been drawn over, then captures their pixels. start() opens the connection
 * and starts the thread. watchForFullPaint() picks the windows and the time from which damage
 * counts, and takeFullPaint() ends the watch and hands over the capture. captureLock guards the
 * watched state and the capture that run() shares with those calls.
 */
#include "ScreenWatch.h"

#include <algorithm>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// The connection's resource-ID mask tells which client made a window; Xlib's internal header, which
// holds it, also defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <X11/extensions/Xdamage.h>

namespace hostbench
{

namespace
{
// Casts the stored handle back to Xlib's Display.
Display* connection (void* display) { return static_cast<Display*> (display); }

// A display connection for one short request.
struct ShortConnection
{
    // Opens the display named by DISPLAY, or holds null when it cannot.
    ShortConnection() : display (XOpenDisplay (nullptr)) {}
    ~ShortConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

// Returning ignores the error, instead of Xlib's default handler, which exits the process.
int quietXError (Display*, XErrorEvent*) { return 0; }
} // namespace

// Must come before any other Xlib call. run() uses the same connection as watchForFullPaint and
// takeFullPaint, which are called from other threads.
void initialiseXlibForThreads() { XInitThreads(); }

void installQuietXErrorHandler() { XSetErrorHandler (quietXError); }

ScreenWatch::~ScreenWatch() { stop(); }

// Returns true when already running. Returns false, with the connection closed, when the display
// or DAMAGE is missing.
bool ScreenWatch::start()
{
    if (running)
        return true;

    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;

    int errorBase = 0;
    if (! XDamageQueryExtension (d, &damageEventBase, &errorBase))
    {
        XCloseDisplay (d);
        return false;
    }

    // Raw rectangles: one event per drawing request, none merged, so nothing needs acknowledging.
    damage = XDamageCreate (d, DefaultRootWindow (d), XDamageReportRawRectangles);
    // Sends the XDamageCreate request before the thread starts waiting for events.
    XFlush (d);
    // Stored before the thread starts, since run() reads it.
    display = d;
    running = true;
    thread = std::thread ([this] { run(); });
    return true;
}

void ScreenWatch::stop()
{
    if (! running)
        return;

    running = false;
    // Joined first: run() uses the connection until it sees running false.
    thread.join();
    XDamageDestroy (connection (display), damage);
    XCloseDisplay (connection (display));
    display = nullptr;
}

void ScreenWatch::run()
{
    auto* d = connection (display);
    pollfd descriptor { ConnectionNumber (d), POLLIN, 0 };

    while (running)
    {
        // With nothing queued, poll waits up to 50 ms on the socket. This way `running` is checked
        // at least that often without spinning.
        if (XPending (d) == 0)
        {
            poll (&descriptor, 1, 50);
            continue;
        }

        XEvent event;
        XNextEvent (d, &event);
        if (event.type != damageEventBase + XDamageNotify)
            continue;

        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);
        const auto now = Clock::now();
        // Root damage counts as drawing. A rectangle more than repaintGap after the previous one
        // starts a new repaint, while closer ones join the current repaint.
        if (notify.damage == damage)
        {
            ++rectangles;
            pixels += (std::uint64_t) notify.area.width * (std::uint64_t) notify.area.height;
            if (now - lastDamage > repaintGap)
                ++repaints;
            lastDamage = now;
            continue;
        }

        const std::lock_guard<std::mutex> hold (captureLock);
        // Nothing is watched, or a capture is already held: later damage is ignored.
        if (! watched || fullPaint)
            continue;
        for (const auto& window : watched->windows)
        {
            if (window.damage != notify.damage)
                continue;
            // Window coordinates are moved to root coordinates by the window's origin.
            const DamagedArea area { now, window.x + notify.area.x, window.y + notify.area.y, notify.area.width, notify.area.height };
            if (! cover (area))
                continue;

            // A window cleared to one colour before its content is drawn is not painted yet: the
            // coverage starts again.
            auto pixels = readArea (watched->x, watched->y, watched->width, watched->height);
            // An all-one-colour area means the window was only cleared, so coverage is reset.
            if (std::all_of (pixels.begin(), pixels.end(), [&pixels] (std::uint32_t p) { return p == pixels.front(); }))
            {
                std::fill (watched->drawn.begin(), watched->drawn.end(), std::uint8_t (0));
                watched->covered = 0;
                continue;
            }
            // The capture is kept. The fullPaint check above ignores further damage until the next
            // watch.
            fullPaint = FullPaint { now, watched->width, watched->height, std::move (pixels) };
        }
    }
}

ScreenWatch::Totals ScreenWatch::totals() const { return { rectangles.load(), repaints.load(), pixels.load() }; }

// Clips the area to the watched box and marks each pixel once, counting only pixels newly covered.
// Completion comes when every pixel is covered: 5000 for a 100×50 box. Areas outside the box, or
// damage dated before `from`, cover nothing.
bool ScreenWatch::cover (const DamagedArea& area)
{
    auto& w = *watched;
    if (area.time < w.from)
        return false;

    const int left = std::max (area.x, w.x), right = std::min (area.x + area.width, w.x + w.width);
    const int top = std::max (area.y, w.y), bottom = std::min (area.y + area.height, w.y + w.height);
    for (int row = top; row < bottom; ++row)
    {
        auto* line = w.drawn.data() + (size_t) (row - w.y) * (size_t) w.width;
        for (int column = left; column < right; ++column)
        {
            auto& pixel = line[column - w.x];
            w.covered += pixel == 0 ? 1 : 0;
            pixel = 1;
        }
    }
    return w.covered == (std::uint64_t) w.width * (std::uint64_t) w.height;
}

namespace
{
// The windows below `window` that another client made, the topmost of each such branch: X gives each
// client its own range of resource IDs.
void collectForeignWindows (Display* d, Window window, unsigned long hostClient, std::vector<Window>& found)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        // Masking off resource_mask leaves a client's ID base. Windows with a different base are
        // foreign: they are collected and not searched further. The host's own windows are
        // searched.
        if ((children[i] & ~d->resource_mask) != hostClient)
            found.push_back (children[i]);
        else
            collectForeignWindows (d, children[i], hostClient, found);
    }
    // XQueryTree's list is freed with XFree.
    if (children != nullptr)
        XFree (children);
}
} // namespace

bool ScreenWatch::watchForFullPaint (unsigned long hostWindow, Clock::time_point from)
{
    auto* d = connection (display);
    if (d == nullptr)
        return false;

    std::vector<Window> windows;
    // The host's client base is taken from the host window's own ID.
    collectForeignWindows (d, hostWindow, hostWindow & ~d->resource_mask, windows);

    Watched w;
    w.from = from;
    int right = 0, bottom = 0;
    for (const auto window : windows)
    {
        XWindowAttributes attributes {};
        Window child = 0;
        int x = 0, y = 0;
        // Windows that can't be queried, such as ones already gone, are skipped.
        if (XGetWindowAttributes (d, window, &attributes) == 0
            || XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child) == 0)
            continue;

        // Damage on a window reports what is drawn into it and into the windows inside it.
        w.windows.push_back ({ XDamageCreate (d, window, XDamageReportRawRectangles), x, y });
        // The bounding box of every window in root coordinates. For example, windows at (10,20)
        // 300×200 and (10,220) 300×50 give x 10, y 20, right 310, bottom 270: a 300×250 box.
        w.x = w.windows.size() == 1 ? x : std::min (w.x, x);
        w.y = w.windows.size() == 1 ? y : std::min (w.y, y);
        right = std::max (right, x + attributes.width);
        bottom = std::max (bottom, y + attributes.height);
    }
    XFlush (d);
    if (w.windows.empty())
        return false;

    w.width = right - w.x;
    w.height = bottom - w.y;
    // One byte per pixel, 0 until damage covers it.
    w.drawn.assign ((size_t) w.width * (size_t) w.height, 0);

    // Swapped in under the lock, with any earlier capture dropped, so run() never sees a
    // half-built watch.
    const std::lock_guard<std::mutex> hold (captureLock);
    fullPaint.reset();
    watched = std::move (w);
    return true;
}

// Destroys the watch's damage objects and returns the capture, if one was made.
std::optional<ScreenWatch::FullPaint> ScreenWatch::takeFullPaint()
{
    const std::lock_guard<std::mutex> hold (captureLock);
    if (watched)
    {
        for (const auto& window : watched->windows)
            XDamageDestroy (connection (display), window.damage);
        XFlush (connection (display));
    }
    watched.reset();
    return std::move (fullPaint);
}

std::vector<std::uint32_t> ScreenWatch::readArea (int x, int y, int width, int height)
{
    ShortConnection c;
    if (c.display == nullptr || width <= 0 || height <= 0)
        return {};

    auto* image = XGetImage (c.display, DefaultRootWindow (c.display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels[(size_t) row * (size_t) width + (size_t) column] = 0xff000000u | (std::uint32_t) (XGetPixel (image, column, row) & 0xffffffu);
    XDestroyImage (image);
    return pixels;
}

bool ScreenWatch::iconify (unsigned long window)
{
    ShortConnection c;
    if (c.display == nullptr)
        return false;

    const auto wmState = XInternAtom (c.display, "WM_STATE", False);
    // WM_STATE holds the state and an icon window, 0 for none. Format-32 property data is passed
    // as longs.
    const long iconic[2] = { IconicState, 0 };
    XChangeProperty (c.display, window, wmState, wmState, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (iconic), 2);
    XUnmapWindow (c.display, window);
    // XSync waits until the server has handled both requests before the connection closes.
    XSync (c.display, False);
    return true;
}

bool ScreenWatch::restore (unsigned long window)
{
    ShortConnection c;
    if (c.display == nullptr)
        return false;

    const auto wmState = XInternAtom (c.display, "WM_STATE", False);
    const long normal[2] = { NormalState, 0 };
    XChangeProperty (c.display, window, wmState, wmState, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (normal), 2);
    XMapWindow (c.display, window);
    XSync (c.display, False);
    return true;
}

bool ScreenWatch::isViewable (unsigned long window)
{
    ShortConnection c;
    if (c.display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const bool ok = XGetWindowAttributes (c.display, window, &attributes) != 0;
    // IsViewable means the window and all its ancestors are mapped.
    return ok && attributes.map_state == IsViewable;
}

bool ScreenWatch::displayHasExtension (const char* name)
{
    ShortConnection c;
    int opcode = 0, eventBase = 0, errorBase = 0;
    return c.display != nullptr && XQueryExtension (c.display, name, &opcode, &eventBase, &errorBase) != 0;
}

} // namespace hostbench
