#pragma once

// Whether the windowing system can give this process an OpenGL context for a window at all. This
// header includes neither JUCE nor an OpenGL header.

namespace Plugin
{

// On X11: the display has the GLX extension and a double-buffered RGBA frame-buffer configuration
// of the kind JUCE asks for. JUCE 7.0.5 dereferences a missing configuration on its render thread,
// so a context must not be attached without one. True on other platforms.
bool canCreateOpenGLContext();

} // namespace Plugin
