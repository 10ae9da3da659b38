/*
 * Drives the display's pointer through XTEST and reads the screen and window tree back, all on one
 * Xlib connection that the constructor opens and the destructor closes. Each pointer method does
 * nothing unless that connection exists and has XTEST, and it syncs so the server holds the event
 * before returning. Window lookups walk the tree with XQueryTree, keep only viewable windows, and
 * turn each origin into root coordinates. Connection sits behind a pointer so that Xlib's types
 * stay out of the header.
 */
#include "host/RealPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace host_test
{

namespace
{
// Once installed, this swallows every X error, so a failing request only makes its own call report
// failure. An example is asking for the attributes of a window that went away after XQueryTree
// listed it.
int quietHandler (Display*, XErrorEvent*) { return 0; }

bool windowNamed (Display* display, Window window, const std::string& name)
{
    // JUCE writes WM_NAME as UTF8_STRING, which XFetchName does not return: compare the bytes.
    XTextProperty text {};
    if (XGetWMName (display, window, &text) == 0 || text.value == nullptr)
        return false;
    // nitems counts the property's bytes, so the whole name must match: a prefix or a longer name
    // does not.
    const bool same = name == std::string (reinterpret_cast<const char*> (text.value), text.nitems);
    XFree (text.value);
    return same;
}

// Looks at most five levels below the parent: depth 0 checks the parent's children, and a call at
// depth 5 returns at once.
std::optional<Window> findNamed (Display* display, Window parent, const std::string& name, int depth)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth > 4 || XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return std::nullopt;

    std::optional<Window> found;
    // Topmost first.
    for (unsigned int i = count; i-- > 0 && ! found;)
    {
        XWindowAttributes attributes;
        // A window under an unmapped ancestor is not IsViewable, so skipping here also prunes its
        // whole subtree.
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        if (windowNamed (display, children[i], name))
            found = children[i];
        else
            found = findNamed (display, children[i], name, depth + 1);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

struct RealPointer::Connection
{
    Display* display = nullptr;
    bool xtest = false;
};

void installQuietXErrorHandler()
{
    XSetErrorHandler (quietHandler);
}

RealPointer::RealPointer() : connection (new Connection)
{
    connection->display = XOpenDisplay (nullptr);
    if (connection->display == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // isUsable needs both this and the display; displayHasExtension works without XTEST.
    connection->xtest = XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor) == True;
}

RealPointer::~RealPointer()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
    delete connection;
}

bool RealPointer::isUsable() const noexcept
{
    return connection->display != nullptr && connection->xtest;
}

bool RealPointer::displayHasExtension (const char* name) const
{
    int opcode = 0, event = 0, error = 0;
    return connection->display != nullptr && XQueryExtension (connection->display, name, &opcode, &event, &error) == True;
}

void RealPointer::moveTo (int x, int y)
{
    if (! isUsable())
        return;
    // A screen of -1 means the screen the pointer is on now.
    XTestFakeMotionEvent (connection->display, -1, x, y, CurrentTime);
    XSync (connection->display, False);
}

void RealPointer::moveBy (int dx, int dy)
{
    if (! isUsable())
        return;
    XTestFakeRelativeMotionEvent (connection->display, dx, dy, CurrentTime);
    XSync (connection->display, False);
}

void RealPointer::pressLeft()
{
    if (! isUsable())
        return;
    // Button 1 is the left button; True presses it and False releases it.
    XTestFakeButtonEvent (connection->display, 1, True, CurrentTime);
    XSync (connection->display, False);
}

void RealPointer::releaseLeft()
{
    if (! isUsable())
        return;
    XTestFakeButtonEvent (connection->display, 1, False, CurrentTime);
    XSync (connection->display, False);
}

std::vector<std::uint32_t> RealPointer::read (const ScreenArea& area) const
{
    std::vector<std::uint32_t> pixels;
    if (connection->display == nullptr || area.width <= 0 || area.height <= 0)
        return pixels;

    auto* display = connection->display;
    // With the quiet handler, an area reaching past the root window makes XGetImage return null,
    // and the result stays empty.
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), area.x, area.y, unsigned (area.width),
                                   unsigned (area.height), AllPlanes, ZPixmap))
    {
        pixels.reserve (std::size_t (area.width) * std::size_t (area.height));
        for (int row = 0; row < area.height; ++row)
            for (int column = 0; column < area.width; ++column)
                pixels.push_back (std::uint32_t (XGetPixel (image, column, row) & 0xffffffu));
        XDestroyImage (image);
    }
    return pixels;
}

std::optional<ScreenArea> RealPointer::findWindowNamed (const std::string& name) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return std::nullopt;

    const Window root = DefaultRootWindow (display);
    const auto window = findNamed (display, root, name, 0);
    XWindowAttributes attributes;
    if (! window || XGetWindowAttributes (display, *window, &attributes) == 0)
        return std::nullopt;

    int x = 0, y = 0;
    Window child = 0;
    // Translating (0, 0) to the root gives the window's place on the screen. attributes.x and y
    // are only relative to the parent, which is a window manager's frame once the window is
    // reparented.
    XTranslateCoordinates (display, *window, root, 0, 0, &x, &y, &child);
    return ScreenArea { x, y, attributes.width, attributes.height };
}

std::optional<ScreenArea> RealPointer::windowArea (unsigned long window) const
{
    auto* display = connection->display;
    XWindowAttributes attributes;
    if (display == nullptr || window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return std::nullopt;

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return ScreenArea { x, y, attributes.width, attributes.height };
}

std::vector<ScreenArea> RealPointer::drawingDescendants (unsigned long window) const
{
    std::vector<ScreenArea> found;
    auto* display = connection->display;
    if (display == nullptr || window == 0)
        return found;

    // An explicit stack gives a depth-first walk. Only viewable InputOutput children are reported
    // or descended into, so InputOnly windows and their subtrees are left out.
    std::vector<Window> parents { window };
    while (! parents.empty())
    {
        const Window parent = parents.back();
        parents.pop_back();
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            continue;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable
                || attributes.c_class != InputOutput)
                continue;
            if (auto area = windowArea (children[i]))
                found.push_back (*area);
            parents.push_back (children[i]);
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

bool RealPointer::askWindowNamedToClose (const std::string& name)
{
    auto* display = connection->display;
    if (display == nullptr)
        return false;
    const auto window = findNamed (display, DefaultRootWindow (display), name, 0);
    if (! window)
        return false;

    // Follows the WM_PROTOCOLS convention. The event goes to the window's own client with no event
    // mask, and true means it was sent, not that the window closed.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, *window, False, NoEventMask, &event);
    XSync (display, False);
    return true;
}

} // namespace host_test
