// A host that loads the bundle, plays an instance and unloads the library again and again (a scanner,
// a project closed and opened): the memory an instance mapped goes once the last instance has gone.
// (Built with GCC, the library stays mapped after dlclose: its C++ library's unique symbols mark it
// NODELETE. What the instances mapped must go all the same.)
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include "../bench/host/ProcStats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Bytes of this process's mappings that a forked child does not share (wiped or left out in a child):
// the memory the plug-in's audio thread writes.
double unsharedMappingBytes()
{
    std::ifstream smaps ("/proc/self/smaps");
    double total = 0.0, size = 0.0;
    for (std::string line; std::getline (smaps, line);)
    {
        unsigned long start = 0, end = 0;
        if (std::sscanf (line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find ('-') < line.find (' '))
            size = (double) (end - start);
        else if (line.rfind ("VmFlags:", 0) == 0)
        {
            std::istringstream flags (line.substr (8));
            for (std::string flag; flags >> flag;)
                if (flag == "wf" || flag == "dc")
                {
                    total += size;
                    break;
                }
        }
    }
    return total;
}

bool loadPlayAndUnload()
{
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler,
                                              minimal_vst3::Plugin::Library::unload);
    if (plugin == nullptr || ! plugin->start (48000.0, 512))
        return false;
    std::vector<float> left (512), right (512);
    float* channels[] { left.data(), right.data() };
    juce::Random random (3);
    for (int b = 0; b < 100; ++b)
    {
        for (auto* channel : { &left, &right })
            for (auto& sample : *channel)
                sample = random.nextFloat() * 0.5f - 0.25f;
        if (! plugin->process (channels, 512))
            return false;
    }
    return unsharedMappingBytes() > 0.0;
}
} // namespace

TEST (Vst3Unload, EachUnloadGivesBackWhatTheInstanceMapped)
{
    constexpr double megabyte = 1024.0 * 1024.0;
    // The first rounds settle the host's own allocations and the system libraries the bundle pulls in.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE (loadPlayAndUnload()) << minimal_vst3::Plugin::error();
    EXPECT_EQ (unsharedMappingBytes() / megabyte, 0.0) << "MB still mapped with no instance left";

    const auto before = hostbench::residentBytes();
    for (int round = 2; round < 20; ++round)
    {
        ASSERT_TRUE (loadPlayAndUnload()) << minimal_vst3::Plugin::error();
        ASSERT_EQ (unsharedMappingBytes() / megabyte, 0.0) << "round " << round << ": MB still mapped with no instance left";
    }
    const auto grown = ((double) hostbench::residentBytes() - (double) before) / megabyte;
    EXPECT_LT (grown, 4.0) << "resident memory grew by " << grown << " MB in 18 rounds";
}
