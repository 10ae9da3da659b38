/*
 * Drives the display's keyboard through the XTEST extension. The constructor opens a private X
 * connection and checks for XTEST, and every later call does nothing if either is missing. Each
 * key tap turns a keysym into the current layout's keycode, presses Shift and Control as asked,
 * presses and releases the key, and releases the modifiers in reverse order. `type` maps each
 * character to a keysym and taps it.
 */
#include "RealKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>

namespace soak
{

namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }
}

void initialiseXlibThreads() { XInitThreads(); }

RealKeyboard::RealKeyboard()
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // If the extension is absent, `xtest` stays false, so `isUsable` reports false and every tap
    // returns at once.
    xtest = XTestQueryExtension (asDisplay (display), &eventBase, &errorBase, &major, &minor) == True;
}

RealKeyboard::~RealKeyboard()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

bool RealKeyboard::isUsable() const noexcept { return display != nullptr && xtest; }

void RealKeyboard::tap (unsigned long keysym, bool withShift, bool withControl)
{
    if (! isUsable())
        return;
    auto* d = asDisplay (display);
    const auto code = XKeysymToKeycode (d, (KeySym) keysym);
    // A keysym with no key on the current layout gives keycode 0, and the whole tap, modifiers
    // included, is skipped.
    if (code == 0)
        return;

    const auto shift = XKeysymToKeycode (d, XK_Shift_L);
    const auto control = XKeysymToKeycode (d, XK_Control_L);
    if (withShift)
        XTestFakeKeyEvent (d, shift, True, CurrentTime);
    if (withControl)
        XTestFakeKeyEvent (d, control, True, CurrentTime);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    if (withControl)
        XTestFakeKeyEvent (d, control, False, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent (d, shift, False, CurrentTime);
    // XSync waits until the server has handled the fake events, so whatever the caller does next
    // follows the key presses.
    XSync (d, False);
}

void RealKeyboard::type (const std::string& text)
{
    for (const auto c : text)
    {
        const auto u = (unsigned char) c;
        // Characters outside these four classes, such as punctuation, are dropped. A capital is
        // its lower-case keysym with Shift: 'C' is XK_a + 2, which is XK_c, tapped with Shift
        // held. A digit such as '7' is XK_0 + 7.
        if (c == ' ')
            tap (XK_space, false, false);
        else if (std::isdigit (u))
            tap ((unsigned long) (XK_0 + (c - '0')), false, false);
        else if (std::islower (u))
            tap ((unsigned long) (XK_a + (c - 'a')), false, false);
        else if (std::isupper (u))
            tap ((unsigned long) (XK_a + (c - 'A')), true, false);
    }
}

void RealKeyboard::selectAll() { tap (XK_a, false, true); }
void RealKeyboard::pressReturn() { tap (XK_Return, false, false); }
void RealKeyboard::pressEscape() { tap (XK_Escape, false, false); }

} // namespace soak
