// JUCE's display connection and its Xlib functions, which it loads at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/extensions/XTest.h>

#include "support/XInput.h"

namespace test_support
{

namespace
{
// Opens a connection of its own, separate from JUCE's. fn runs only when XTEST is there, and XSync
// before closing means the server has made the events by the time this returns.
template <typename Fn>
bool withXTest (Fn&& fn)
{
    ::Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool usable = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) == True;
    if (usable)
    {
        fn (display);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return usable;
}
} // namespace

bool xtestMoveTo (int x, int y)
{
    // Screen −1 means the current screen.
    return withXTest ([x, y] (::Display* d) { XTestFakeMotionEvent (d, -1, x, y, CurrentTime); });
}

bool xtestClick (int x, int y)
{
    return withXTest (
        [x, y] (::Display* d)
        {
            XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
            // Button 1 is pressed and then released at the point just moved to.
            XTestFakeButtonEvent (d, 1, True, CurrentTime);
            XTestFakeButtonEvent (d, 1, False, CurrentTime);
        });
}

int readIntoJuceEventQueue()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return -1;

    // JUCE's display lock keeps this sync from interleaving with JUCE's own calls. QueuedAlready
    // counts what is queued without reading more.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xSync (display, False);
    return x11->xEventsQueued (display, QueuedAlready);
}

} // namespace test_support
