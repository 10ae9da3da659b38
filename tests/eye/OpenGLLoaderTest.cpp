// Loading the OpenGL entry points through a given function: a failing function and a context older
// than 4.1 are both failures. Fake contexts, so no display is needed.
#include <gtest/gtest.h>

#include "eye/OpenGLLoader.h"

#include <glad/gl.h>

#include <cstring>
#include <string>

namespace
{
// What the fake context answers.
const char* fakeVersion = "";

const GLubyte* GLAD_API_PTR fakeGetString (GLenum name)
{
    return reinterpret_cast<const GLubyte*> (name == GL_VERSION ? fakeVersion : "");
}

const GLubyte* GLAD_API_PTR fakeGetStringi (GLenum, GLuint)
{
    return reinterpret_cast<const GLubyte*> ("GL_KHR_debug");
}

void GLAD_API_PTR fakeGetIntegerv (GLenum name, GLint* data)
{
    *data = name == GL_NUM_EXTENSIONS ? 1 : 0;
}

// Resolves only what the loader asks for to find the version and extensions.
void* fakeContext (const char* name)
{
    if (std::strcmp (name, "glGetString") == 0)
        return reinterpret_cast<void*> (&fakeGetString);
    if (std::strcmp (name, "glGetStringi") == 0)
        return reinterpret_cast<void*> (&fakeGetStringi);
    if (std::strcmp (name, "glGetIntegerv") == 0)
        return reinterpret_cast<void*> (&fakeGetIntegerv);
    return nullptr;
}

void* nothing (const char*)
{
    return nullptr;
}
} // namespace

TEST (OpenGLLoader, AFunctionThatResolvesNothingFails)
{
    EXPECT_FALSE (Plugin::loadOpenGL (&nothing));
    const auto version = Plugin::loadOpenGLEntryPoints (&nothing);
    EXPECT_EQ (version.major, 0);
    EXPECT_EQ (version.minor, 0);
    EXPECT_FALSE (Plugin::loadOpenGL (nullptr));
}

TEST (OpenGLLoader, AcceptsOnlyContextsOfAtLeastFourOne)
{
    struct Case
    {
        const char* version;
        int major, minor;
        bool usable;
    };
    for (const auto& c : { Case { "2.1 Mesa 22.3.6", 2, 1, false }, Case { "3.3 (Compatibility Profile) Mesa", 3, 3, false },
                           Case { "4.0", 4, 0, false }, Case { "4.1", 4, 1, true },
                           Case { "4.5 (Core Profile) Mesa 22.3.6", 4, 5, true }, Case { "OpenGL ES 3.2", 3, 2, false } })
    {
        fakeVersion = c.version;
        const auto version = Plugin::loadOpenGLEntryPoints (&fakeContext);
        EXPECT_EQ (version.major, c.major) << c.version;
        EXPECT_EQ (version.minor, c.minor) << c.version;
        EXPECT_EQ (Plugin::loadOpenGL (&fakeContext), c.usable) << c.version;
    }
}
