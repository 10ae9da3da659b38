#pragma once

// Whether the windowing system can give this process an OpenGL context for a window at all, and
// what renders it. This header includes neither JUCE nor an OpenGL header.

#include <string>

namespace Plugin
{

// On X11: the display has the GLX extension and a double-buffered RGBA frame-buffer configuration
// of the kind JUCE asks for. JUCE 7.0.5 dereferences a missing configuration on its render thread,
// so a context must not be attached without one. True on other platforms.
bool canCreateOpenGLContext();

// The renderer the display gives this process's contexts (as GL_RENDERER names it), asked of the
// display without making a context, a window or a render thread; empty where the display cannot
// tell (no GLX_MESA_query_renderer), and then only a context can. Message thread.
std::string displayRendererName();

} // namespace Plugin
