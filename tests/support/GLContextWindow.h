#pragma once

// A small on-screen window with an OpenGL core context, for tests and benchmarks that draw with the
// eye's OpenGL objects. It includes neither JUCE nor an OpenGL header, so files that include glad
// can use it.

#include "eye/OpenGLLoader.h"

#include <functional>
#include <memory>
#include <string>

namespace test_support
{

// True when an X display is set (the test command runs everything under Xvfb).
bool hasDisplay();

// Replaces Xlib's default error handler, which ends the process on any X error, with a quiet one.
// Plain programs (tests, benchmarks) that open windows need it.
void installQuietXErrorHandler();

// JUCE's entry-point resolver, in the shape the eye's loader takes.
Plugin::OpenGLLoadFunction openGLLoadFunction();

class GLContextWindow
{
public:
    static constexpr int size = 128;

    // Opens the window with a 4.3 core context and, on its render thread, checks the profile and the
    // version (JUCE falls back to a legacy context without saying so) and loads the eye's entry
    // points. Call on the message thread.
    GLContextWindow();
    ~GLContextWindow();

    // Empty when the context is usable: a core profile of at least 4.1 with the entry points loaded.
    // Otherwise what went wrong.
    const std::string& getProblem() const noexcept;
    // The context's version and renderer, e.g. "4.5 (Core Profile) Mesa 22.3.6, llvmpipe".
    const std::string& getDescription() const noexcept;

    // Runs the job on the render thread with the context current, dispatching messages while it
    // waits. False when the job did not finish in time.
    bool runOnRenderThread (const std::function<void()>& job, int timeoutMilliseconds = 60000);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace test_support
