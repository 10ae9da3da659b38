/*
 * Resolves every glad entry point through a caller-given lookup function and returns the version
 * glad reports for the current context; loadOpenGL compares it with requiredOpenGLVersion.
 */
#include "eye/OpenGLLoader.h"

#include <glad/gl.h>

namespace Plugin
{

namespace
{
    GLADapiproc resolve (void* user, const char* name)
    {
        // user is the address of loadOpenGLEntryPoints's parameter, valid only while
        // gladLoadGLUserPtr runs.
        const auto loadFunction = *static_cast<OpenGLLoadFunction*> (user);
        return reinterpret_cast<GLADapiproc> (loadFunction (name));
    }
} // namespace

OpenGLVersion loadOpenGLEntryPoints (OpenGLLoadFunction loadFunction)
{
    if (loadFunction == nullptr)
        return {};

    const int version = gladLoadGLUserPtr (resolve, &loadFunction);
    return { GLAD_VERSION_MAJOR (version), GLAD_VERSION_MINOR (version) };
}

bool loadOpenGL (OpenGLLoadFunction loadFunction)
{
    return loadOpenGLEntryPoints (loadFunction).isAtLeast (requiredOpenGLVersion.major, requiredOpenGLVersion.minor);
}

} // namespace Plugin
