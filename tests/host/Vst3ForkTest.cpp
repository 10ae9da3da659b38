// A host that forks without exec while an instance plays: a scripted host's worker pool, a crash
// handler. The child plays the parent's instance and exits; the parent plays on. (An instance made in
// the child waits for JUCE's plug-in message thread, which the child does not have: the processor's
// own side of that case is ForkedHost's.)
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
struct NoiseBlocks
{
    explicit NoiseBlocks (int blockSize) : left ((size_t) blockSize), right ((size_t) blockSize) {}

    // Plays `count` blocks of noise; false once a sample comes back not finite or a call fails.
    bool play (minimal_vst3::Plugin& plugin, int count)
    {
        for (int b = 0; b < count; ++b)
        {
            for (auto* channel : { &left, &right })
                for (auto& sample : *channel)
                {
                    seed = seed * 1664525u + 1013904223u;
                    sample = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
                }
            float* channels[] { left.data(), right.data() };
            if (! plugin.process (channels, (int) left.size()))
                return false;
            for (auto* channel : { &left, &right })
                for (auto sample : *channel)
                    if (! std::isfinite (sample))
                        return false;
        }
        return true;
    }

    std::vector<float> left, right;
    std::uint32_t seed = 7;
};

int runChild (minimal_vst3::Plugin& parents)
{
    NoiseBlocks noise (512);
    noise.seed = 11;
    return noise.play (parents, 200) ? 0 : 1;
}

// The child's status, or -1 when it has not ended within the time given (it is then killed).
int waitFor (pid_t child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return status;
}
} // namespace

TEST (Vst3Fork, AChildPlaysTheParentsInstanceAndExits)
{
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));
    NoiseBlocks noise (512);
    ASSERT_TRUE (noise.play (*plugin, 100));

    for (int round = 0; round < 2; ++round)
    {
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
            _exit (runChild (*plugin));

        const auto status = waitFor (child, std::chrono::seconds (120));
        ASSERT_NE (status, -1) << "round " << round << ": the child hung";
        ASSERT_FALSE (WIFSIGNALED (status)) << "round " << round << ": the child died of signal " << WTERMSIG (status);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0) << "round " << round << ": the parent's instance failed in the child";

        // The parent's instance plays on, its memory as it was.
        EXPECT_TRUE (noise.play (*plugin, 100)) << "round " << round;
    }
}
