#pragma once

// Whether an X window is on the screen: mapped, and every window it lies in mapped too (a host's
// window that is hidden or minimised hides the plug-in's window inside it). The editor's refresh
// tick asks this of its window once a tick; true where X cannot tell. Elsewhere than on Linux: not
// minimised.
// This header includes only JUCE's GUI module, so Xlib's names can share a file with it.
// Written against JUCE 7.0.5's internals; the source refuses to compile with another JUCE version.

#include <juce_gui_basics/juce_gui_basics.h>

bool isWindowOnScreen (juce::ComponentPeer& peer);
