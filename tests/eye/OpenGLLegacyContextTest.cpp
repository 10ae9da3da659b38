// When the driver cannot make a 4.x core context, JUCE quietly makes a legacy one; the loader must
// refuse it. Mesa makes only a 3.3 context with MESA_GL_VERSION_OVERRIDE=3.3, which has to be set
// before the driver loads, so the check runs in a child process of this test program.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "eye/OpenGLLoader.h"
#include "support/GLContextWindow.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
constexpr const char* probeVariable = "KV_GL_LEGACY_PROBE";
} // namespace

// Runs only inside the child started below.
TEST (OpenGLLegacyProbe, LoaderRefusesTheLegacyContext)
{
    if (std::getenv (probeVariable) == nullptr)
        GTEST_SKIP() << "runs as the child of OpenGLLoader.RefusesTheLegacyContextJuceFallsBackTo";
    ASSERT_TRUE (test_support::hasDisplay());

    test_support::GLContextWindow window;
    EXPECT_NE (window.getProblem().find ("not a core profile"), std::string::npos) << window.getProblem();

    Plugin::OpenGLVersion version;
    bool usable = true;
    ASSERT_TRUE (window.runOnRenderThread (
        [&]
        {
            version = Plugin::loadOpenGLEntryPoints (&juce::OpenGLHelpers::getExtensionFunction);
            usable = Plugin::loadOpenGL (&juce::OpenGLHelpers::getExtensionFunction);
        }));
    EXPECT_EQ (version.major, 3);
    EXPECT_EQ (version.minor, 3);
    EXPECT_FALSE (usable);
}

TEST (OpenGLLoader, RefusesTheLegacyContextJuceFallsBackTo)
{
    if (! test_support::hasDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    char self[4096] = {};
    const auto length = readlink ("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT (length, 0);

    const std::string command = std::string ("MESA_GL_VERSION_OVERRIDE=3.3 ") + probeVariable + "=1 '" + self
                                + "' --gtest_filter=OpenGLLegacyProbe.LoaderRefusesTheLegacyContext 2>&1";
    std::string output;
    if (FILE* child = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets (buffer, sizeof buffer, child) != nullptr)
            output += buffer;
        EXPECT_EQ (pclose (child), 0) << output;
    }
    // The probe really ran (a filter that matches nothing also exits with 0).
    EXPECT_NE (output.find ("[  PASSED  ] 1 test."), std::string::npos) << output;
}
