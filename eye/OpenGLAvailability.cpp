#include "eye/OpenGLAvailability.h"

#if defined(__linux__)
 #include <GL/glx.h>
 #include <X11/Xlib.h>
#endif

namespace Plugin
{

bool canCreateOpenGLContext()
{
   #if defined(__linux__)
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int errorBase = 0, eventBase = 0;
    bool available = glXQueryExtension (display, &errorBase, &eventBase) == True;

    if (available)
    {
        // JUCE's default pixel format: 8 bits a channel with alpha, a 16-bit depth buffer.
        const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8,
                                   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16,
                                   None };
        int count = 0;
        GLXFBConfig* configurations = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count);
        available = configurations != nullptr && count > 0;
        if (configurations != nullptr)
            XFree (configurations);
    }

    XCloseDisplay (display);
    return available;
   #else
    return true;
   #endif
}

} // namespace Plugin
