#pragma once

// An environment variable set (or removed) for a scope, and put back as it was afterwards.
// JUCE-free.

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support
{

class ScopedEnvironmentVariable
{
public:
    // A null value removes the variable for the scope.
    ScopedEnvironmentVariable (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name.c_str()))
            previous = old;
        if (value != nullptr)
            setenv (name.c_str(), value, 1);
        else
            unsetenv (name.c_str());
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            setenv (name.c_str(), previous->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

// The eye keeps its OpenGL context on a software renderer (Mesa's llvmpipe, as under Xvfb) while
// one of these lives: for tests and benchmarks of the OpenGL eye itself.
struct OpenGLEyeOnSoftwareRenderers : ScopedEnvironmentVariable
{
    OpenGLEyeOnSoftwareRenderers() : ScopedEnvironmentVariable ("KINORA_EYE_SOFTWARE_GL", "1") {}
};

// The environment a user has: the eye gives way on a software renderer.
struct DefaultEyeEnvironment : ScopedEnvironmentVariable
{
    DefaultEyeEnvironment() : ScopedEnvironmentVariable ("KINORA_EYE_SOFTWARE_GL", nullptr) {}
};

} // namespace test_support
