#pragma once

// The part of a display that a window may take: the display's user area, less the panels that the
// window manager keeps free (JUCE reports the whole screen as the user area on Linux).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace screen_fit
{
using UserAreaSource = std::function<juce::Rectangle<int> (juce::Rectangle<int> screenArea)>;

/** The user area of the display that holds most of `screenArea`; an empty rectangle means the
    main display. Empty when no display is known. */
juce::Rectangle<int> userAreaOf (juce::Rectangle<int> screenArea);

/** Replaces where user areas come from (tests); an empty function restores the displays'. */
void setUserAreaSource (UserAreaSource source);

/** The window manager's work area on the current desktop, from the root window's _NET_WORKAREA;
    empty where there is none. */
juce::Rectangle<int> windowManagerWorkArea();
} // namespace screen_fit
