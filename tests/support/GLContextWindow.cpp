// Xlib's names (Font, Time, Drawable) clash with JUCE's when its namespace is opened.
#define DONT_SET_USING_JUCE_NAMESPACE 1

#include "support/GLContextWindow.h"

#include "eye/OpenGLLoader.h"
#include "support/MessagePump.h"

#include <JuceHeader.h>
#include <X11/Xlib.h>

#include <atomic>

namespace test_support
{

namespace
{
    // Returning 0 ignores every X error.
    int quietXErrorHandler (Display*, XErrorEvent*) { return 0; }
} // namespace

bool hasDisplay()
{
    // Only checks that DISPLAY is set and not empty, not that a server answers.
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

void installQuietXErrorHandler()
{
    XSetErrorHandler (quietXErrorHandler);
}

Plugin::OpenGLLoadFunction openGLLoadFunction()
{
    return &juce::OpenGLHelpers::getExtensionFunction;
}

struct GLContextWindow::Impl
{
    juce::Component window;
    juce::OpenGLContext context;
    // Left empty by the constructor when every check passed.
    std::string problem;
    std::string description;
};

GLContextWindow::GLContextWindow() : impl (std::make_unique<Impl>())
{
    // A plain program (not a JUCE application) gets Xlib's default handler, which ends the process
    // on any X error.
    XSetErrorHandler (quietXErrorHandler);

    auto& context = impl->context;
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL4_3);
    // The context paints no component and does not redraw on its own; work reaches it through
    // runOnRenderThread.
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);

    impl->window.setSize (size, size);
    context.attachTo (impl->window);
    impl->window.addToDesktop (0);
    impl->window.setVisible (true);

    // Attaching finishes through the message loop, so messages are pumped for up to ten seconds;
    // on failure the render-thread checks are skipped.
    if (! pumpMessagesUntil ([&context] { return context.isAttached(); }, 10000))
    {
        impl->problem = "the window got no OpenGL context";
        return;
    }

    // Written on the render thread and copied into impl only after the wait ends.
    std::string problem;
    std::string description;
    const bool ran = runOnRenderThread (
        [&problem, &description]
        {
            using namespace juce::gl;
            const auto text = [] (GLenum name)
            {
                const auto* s = reinterpret_cast<const char*> (glGetString (name));
                // glGetString returns null on error, so "?" stands in.
                return std::string (s != nullptr ? s : "?");
            };
            description = text (GL_VERSION) + ", " + text (GL_RENDERER);

            GLint major = 0, minor = 0, profile = 0;
            glGetIntegerv (GL_MAJOR_VERSION, &major);
            glGetIntegerv (GL_MINOR_VERSION, &minor);
            glGetIntegerv (GL_CONTEXT_PROFILE_MASK, &profile);

            // The profile is checked before the version and the version before loading, so the
            // first failing step names the problem.
            if ((GLuint (profile) & GL_CONTEXT_CORE_PROFILE_BIT) == 0)
                problem = "not a core profile context (JUCE fell back to a legacy one): " + description;
            else if (! Plugin::OpenGLVersion { major, minor }.isAtLeast (Plugin::requiredOpenGLVersion.major,
                                                                        Plugin::requiredOpenGLVersion.minor))
                problem = "core profile older than 4.1: " + description;
            else if (! Plugin::loadOpenGL (&juce::OpenGLHelpers::getExtensionFunction))
                problem = "the OpenGL entry points did not load: " + description;
        },
        10000);

    impl->problem = ran ? problem : "the render thread never ran: no OpenGL context could be made";
    impl->description = description;
}

GLContextWindow::~GLContextWindow()
{
    // Detaching first stops the render thread before its window leaves the desktop.
    impl->context.detach();
    impl->window.removeFromDesktop();
}

const std::string& GLContextWindow::getProblem() const noexcept
{
    return impl->problem;
}

const std::string& GLContextWindow::getDescription() const noexcept
{
    return impl->description;
}

bool GLContextWindow::runOnRenderThread (const std::function<void()>& job, int timeoutMilliseconds)
{
    // False at once when the constructor never attached or an earlier timeout detached the
    // context.
    if (! impl->context.isAttached())
        return false;

    // Shared with the render thread, which may still run the job after a timeout.
    struct Done
    {
        std::atomic<bool> flag { false };
    };
    // Shared, so the flag outlives this call if the job finishes after the timeout.
    auto done = std::make_shared<Done>();

    impl->context.executeOnGLThread (
        [job, done] (juce::OpenGLContext&)
        {
            job();
            done->flag = true;
        },
        false);

    // The job is queued without blocking, and messages are dispatched while waiting so
    // message-thread work the context needs can still run.
    if (pumpMessagesUntil ([done] { return done->flag.load(); }, timeoutMilliseconds))
        return true;

    // Stops the render thread, so that a job that refers to the caller's locals never runs late.
    impl->context.detach();
    // The context stays detached, so later calls return false straight away.
    return false;
}

} // namespace test_support
