// A program the host starts inherits none of the descriptors JUCE keeps open: neither its message
// queue's socket pair nor the run loop's wake pipe, in the host's JUCE or in the plug-in's, whose
// message thread runs while no editor is open.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace
{
// This process's open descriptors, each as "number -> what it is".
std::set<std::string> openDescriptors()
{
    std::set<std::string> found;
    if (DIR* fds = opendir ("/proc/self/fd"))
    {
        while (const auto* entry = readdir (fds))
        {
            char target[512] {};
            const std::string link = std::string ("/proc/self/fd/") + entry->d_name;
            if (entry->d_name[0] != '.' && readlink (link.c_str(), target, sizeof (target) - 1) > 0)
                found.insert (std::string (entry->d_name) + " -> " + target);
        }
        closedir (fds);
    }
    return found;
}

// Those this process was started with, before JUCE or the plug-in opened any: whoever started it
// hands them on to its programs, which is not JUCE's doing.
const std::set<std::string> descriptorsAtStart = openDescriptors();

// The descriptors a program started by this process holds beyond 0 to 2, each with what it is; the
// directory the listing itself opens is left out. Empty when the program did not run. Its output and
// errors both go to the pipe, so JUCE's child leaves no descriptor of its own open for them.
juce::StringArray descriptorsOfAStartedProgram (juce::String& error)
{
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { "/bin/ls", "-l", "/proc/self/fd" },
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        error = "could not start ls";
        return {};
    }
    const auto listing = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);

    juce::StringArray inherited;
    for (const auto& line : juce::StringArray::fromLines (listing))
    {
        if (! line.contains (" -> "))
            continue;
        const auto number = line.upToFirstOccurrenceOf (" -> ", false, false).fromLastOccurrenceOf (" ", false, false);
        const auto target = line.fromFirstOccurrenceOf (" -> ", false, false);
        if (number.getIntValue() <= 2 || (target.startsWith ("/proc/") && target.endsWith ("/fd"))
            || descriptorsAtStart.count ((number + " -> " + target).toStdString()) != 0)
            continue;
        inherited.add (number + " -> " + target);
    }
    if (listing.isEmpty())
        error = "ls printed nothing";
    return inherited;
}
} // namespace

TEST (Vst3Descriptors, AProgramStartedWithThePluginLoadedInheritsNoneOfJucesDescriptors)
{
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));
    std::vector<float> left (512), right (512);
    float* channels[] { left.data(), right.data() };
    plugin->process (channels, 512);
    // The plug-in's message thread asleep in its run loop, waiting on its descriptors.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    juce::String error;
    const auto inherited = descriptorsOfAStartedProgram (error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (inherited.isEmpty()) << "inherited:\n  " << inherited.joinIntoString ("\n  ");
}
