#pragma once

// The part of a display that a window may take: the display's user area, less the panels that the
// window manager keeps free (JUCE reports the whole screen as the user area on Linux). All areas are
// in JUCE's logical pixels, as component screen bounds are, unless a name says physical.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace screen_fit
{
using UserAreaSource = std::function<juce::Rectangle<int> (juce::Rectangle<int> screenArea)>;

/** The user area of the display that holds most of `screenArea` (the nearest display when it lies
    on none); an empty rectangle means the main display. Empty when no display is known. */
juce::Rectangle<int> userAreaOf (juce::Rectangle<int> screenArea);

/** The user area of one display, given the window manager's work area in physical pixels (empty
    where there is none). The work area is one rectangle over the whole root window: it describes
    the main display, where the desktop's panels live, and is no guide on the others, which keep
    their whole area. */
juce::Rectangle<int> userAreaOfDisplay (const juce::Displays::Display& display, juce::Rectangle<int> physicalWorkArea);

/** Replaces where user areas come from (tests); an empty function restores the displays'. */
void setUserAreaSource (UserAreaSource source);

/** The window manager's work area on the current desktop, from the root window's _NET_WORKAREA,
    in physical pixels; empty where there is none. */
juce::Rectangle<int> windowManagerWorkArea();
} // namespace screen_fit
