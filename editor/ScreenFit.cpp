/*
 * Works out where a window may go on screen. On Linux it reads the work area that the window
 * manager publishes on the root window, through JUCE's own X connection, takes it from physical to
 * logical pixels and intersects it with the main display's user area. Tests can replace the whole
 * lookup with an injected function. userAreaOf picks the display for a rectangle and combines it
 * with windowManagerWorkArea through userAreaOfDisplay. Off Linux the work area is always empty,
 * so each display keeps JUCE's user area.
 */
#if defined(__linux__)
 // JUCE's own display connection and its Xlib functions, which it loads at run time.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <X11/Xatom.h>
#endif

#include "editor/ScreenFit.h"

#include <cmath>

namespace screen_fit
{
namespace
{
// A function-local static, so the source exists on first use whatever the order of static
// initialisation; it stays empty until a test sets one.
UserAreaSource& injectedSource()
{
    static UserAreaSource source;
    return source;
}
} // namespace

void setUserAreaSource (UserAreaSource source)
{
    // Moving an empty function in restores lookup through the displays, because userAreaOf tests
    // the function before calling it.
    injectedSource() = std::move (source);
}

juce::Rectangle<int> windowManagerWorkArea()
{
   #if defined(__linux__)
    // getInstance may create JUCE's X window system if none exists yet; without a display there is
    // no work area, and callers fall back to JUCE's user area.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return {};

    auto* display = windowSystem->getDisplay();
    // The lock is held to the end of the function and covers every X call below, including both
    // property reads.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();
    const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));

    // getIfExists does not intern the atom, so None here means no client has published it, and the
    // result is empty.
    const auto workAreaAtom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WORKAREA");
    if (workAreaAtom == None)
        return {};

    // Desktop 0 stays unless _NET_CURRENT_DESKTOP reads back as exactly one 32-bit cardinal.
    long desktop = 0;
    const auto desktopAtom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP");
    if (desktopAtom != None)
    {
        const juce::XWindowSystemUtilities::GetXProperty current (display, root, desktopAtom, 0, 1, false, XA_CARDINAL);
        // Xlib returns format-32 data as an array of long, hence the unsigned long read; jmax
        // keeps the index at 0 or above when the value cast to long comes out negative.
        if (current.success && current.actualFormat == 32 && current.numItems == 1 && current.data != nullptr)
            desktop = juce::jmax (0L, (long) *reinterpret_cast<const unsigned long*> (current.data));
    }

    // Four cardinals per desktop: x, y, width, height.
    const juce::XWindowSystemUtilities::GetXProperty area (display, root, workAreaAtom, 0, 4 * (desktop + 1), false, XA_CARDINAL);
    // Example: on desktop 2 it asks for 12 cardinals and needs all 12, so a property listing too
    // few desktops yields an empty area instead of a read past its end.
    if (! area.success || area.actualFormat != 32 || area.data == nullptr || area.numItems < (unsigned long) (4 * (desktop + 1)))
        return {};

    // Skips 4 values per earlier desktop: desktop 2 starts at the ninth value.
    const auto* values = reinterpret_cast<const unsigned long*> (area.data) + 4 * desktop;
    return { (int) values[0], (int) values[1], (int) values[2], (int) values[3] };
   #else
    return {};
   #endif
}

juce::Rectangle<int> userAreaOfDisplay (const juce::Displays::Display& display, juce::Rectangle<int> physicalWorkArea)
{
    if (! display.isMain || physicalWorkArea.isEmpty())
        return display.userArea;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The display goes to physical pixels and is cut there, in the work area's own units, before
    // the result comes back to logical ones.
    const auto physicalDisplay = displays.logicalToPhysical (display.totalArea.toFloat(), &display);
    const auto physicalFree = physicalDisplay.getIntersection (physicalWorkArea.toFloat());
    if (physicalFree.isEmpty())
        return display.userArea;

    // Rounded inwards, so that the area never reaches under a panel.
    const auto free = displays.physicalToLogical (physicalFree, &display);
    // The slack absorbs float error from the scale round trip: a left edge of 24.0004 still ceils
    // to 24, and a right edge of 1919.9996 floors to 1920.
    constexpr float slack = 1.0e-3f;
    const auto logical = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (free.getX() - slack),
                                                                  (int) std::ceil (free.getY() - slack),
                                                                  (int) std::floor (free.getRight() + slack),
                                                                  (int) std::floor (free.getBottom() + slack));
    const auto area = display.userArea.getIntersection (logical);
    // An empty intersection falls back to the whole user area rather than leaving the window no
    // room.
    return area.isEmpty() ? display.userArea : area;
}

juce::Rectangle<int> userAreaOf (juce::Rectangle<int> screenArea)
{
    // A set source answers every query; the displays are not consulted.
    if (auto& source = injectedSource())
        return source (screenArea);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (screenArea.isEmpty())
        display = displays.getPrimaryDisplay();
    else
    {
        // When the display chosen for the rectangle does not overlap it at all, the display under
        // its centre is taken instead.
        display = displays.getDisplayForRect (screenArea);
        if (display != nullptr && display->totalArea.getIntersection (screenArea).isEmpty())
            display = displays.getDisplayForPoint (screenArea.getCentre());
    }
    if (display == nullptr)
        return {};

    // The work area is read afresh on each call, so a change of current desktop or panels shows up
    // at the next call.
    return userAreaOfDisplay (*display, windowManagerWorkArea());
}
} // namespace screen_fit
