#pragma once

// Loading the OpenGL entry points that the eye calls. This header includes no OpenGL header, so
// code that includes JUCE's OpenGL module can use it.

namespace Plugin
{

// Resolves one OpenGL entry point by name for the current context; null when there is none.
// juce::OpenGLHelpers::getExtensionFunction has this shape.
using OpenGLLoadFunction = void* (*) (const char* name);

struct OpenGLVersion
{
    int major = 0;
    int minor = 0;

    bool isAtLeast (int requiredMajor, int requiredMinor) const noexcept
    {
        return major > requiredMajor || (major == requiredMajor && minor >= requiredMinor);
    }
};

// The eye's shaders and objects need an OpenGL 4.1 core context.
constexpr OpenGLVersion requiredOpenGLVersion { 4, 1 };

// Loads every entry point for the context current on the calling thread and returns that
// context's version; 0.0 when the entry points could not be loaded at all. The entry points are
// process-wide: a failed load leaves them unusable until the next successful one.
OpenGLVersion loadOpenGLEntryPoints (OpenGLLoadFunction loadFunction);

// True when the entry points were loaded from a context of at least the required version. A
// context that is older (as JUCE makes when it silently falls back to a legacy context) counts as
// a failure: the eye's calls would reach missing entry points.
bool loadOpenGL (OpenGLLoadFunction loadFunction);

} // namespace Plugin
