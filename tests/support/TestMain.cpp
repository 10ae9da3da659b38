// Test entry: a private HOME and XDG_CONFIG_HOME (where processors start at the parameter defaults),
// X11 set up for windows, one JUCE GUI initialiser for the whole run.
#include "support/DefaultStartState.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <cstdio>

namespace
{
int quietXErrorHandler (Display*, XErrorEvent*) { return 0; }

juce::File privateHome;

void usePrivateHome()
{
    char pattern[] = "/tmp/kinora-tests-XXXXXX";
    if (const char* dir = mkdtemp (pattern))
    {
        const std::string home (dir);
        const std::string config = home + "/.config";
        juce::File (config).createDirectory();
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        privateHome = juce::File (home);
        test_support::keepWelcomePresetAway (privateHome);
    }
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    usePrivateHome();
    XInitThreads();
    XSetErrorHandler (quietXErrorHandler);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    if (privateHome != juce::File())
        privateHome.deleteRecursively();
    return result;
}
