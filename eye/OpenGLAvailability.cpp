#include "eye/OpenGLAvailability.h"

#if defined(__linux__)
 // JUCE's own display connection and its Xlib functions, which it loads at run time.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <GL/glx.h>
#endif

namespace Plugin
{

#if defined(__linux__)
namespace
{
    // JUCE's display connection when it has the GLX extension, else null.
    ::Display* displayWithGLX()
    {
        auto* windowSystem = juce::XWindowSystem::getInstance();
        ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        if (display == nullptr)
            return nullptr;

        juce::XWindowSystemUtilities::ScopedXLock xLock;
        int errorBase = 0, eventBase = 0;
        return glXQueryExtension (display, &errorBase, &eventBase) == True ? display : nullptr;
    }
} // namespace
#endif

bool canCreateOpenGLContext()
{
   #if defined(__linux__)
    ::Display* display = displayWithGLX();
    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();

    // JUCE's default pixel format: 8 bits a channel with alpha, a 16-bit depth buffer.
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8,
                               GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16,
                               None };
    int count = 0;
    GLXFBConfig* configurations = glXChooseFBConfig (display, x11->xDefaultScreen (display), attributes, &count);
    if (configurations != nullptr)
        x11->xFree (configurations);
    return configurations != nullptr && count > 0;
   #else
    return true;
   #endif
}

std::string displayRendererName()
{
   #if defined(__linux__)
    ::Display* display = displayWithGLX();
    if (display == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock xLock;

    const int screen = juce::X11Symbols::getInstance()->xDefaultScreen (display);

    // Through libglvnd the entry point exists whether or not the screen's driver has it: only the
    // extension string tells.
    const char* extensions = glXQueryExtensionsString (display, screen);
    if (extensions == nullptr
        || ! juce::StringArray::fromTokens (extensions, " ", {}).contains ("GLX_MESA_query_renderer"))
        return {};

    auto query = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC> (
        glXGetProcAddressARB (reinterpret_cast<const GLubyte*> ("glXQueryRendererStringMESA")));
    if (query == nullptr)
        return {};

    // Renderer 0 is the one a context on this screen gets.
    const char* name = query (display, screen, 0, GLX_RENDERER_DEVICE_ID_MESA);
    return name != nullptr ? std::string (name) : std::string();
   #else
    return {};
   #endif
}

} // namespace Plugin
