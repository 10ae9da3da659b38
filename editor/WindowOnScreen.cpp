#if defined(__linux__)
 // JUCE's own display connection and its Xlib functions, which it loads at run time.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <X11/Xlib.h>
#endif

#include "editor/WindowOnScreen.h"

// Written against JUCE 7.0.5: it calls JUCE's internal X11 window system, which JUCE may change in
// any release without notice.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "isWindowOnScreen uses JUCE 7.0.5's internal XWindowSystem: "
               "check those calls against this JUCE version, then update the version checked here");

bool isWindowOnScreen (juce::ComponentPeer& peer)
{
   #if defined(__linux__)
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
            return true;
    }
    // A window the window manager has iconified is unmapped; one inside an unmapped window is
    // mapped but not viewable. The round trip may read events into Xlib's queue: JUCE's run loop
    // serves that queue too (patches/juce/0005).
    return attributes.map_state == IsViewable;
   #else
    return ! peer.isMinimised();
   #endif
}
