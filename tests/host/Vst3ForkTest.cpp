// A host that forks without exec while an instance plays: a scripted host's worker pool, a crash
// handler. The child plays the parent's instance, makes one of its own through the factory, plays and
// releases it and exits; the parent plays on, its message thread and timers serving it throughout.
#include "support/ChildWait.h"
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct NoiseBlocks
{
    explicit NoiseBlocks (int blockSize) : left ((size_t) blockSize), right ((size_t) blockSize) {}

    // Plays `count` blocks of noise; false once a sample comes back not finite or a call fails. `peak`
    // holds the loudest sample that came back.
    bool play (minimal_vst3::Plugin& plugin, int count)
    {
        peak = 0.0f;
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
                {
                    if (! std::isfinite (sample))
                        return false;
                    peak = std::max (peak, std::abs (sample));
                }
        }
        return true;
    }

    std::vector<float> left, right;
    std::uint32_t seed = 7;
    float peak = 0.0f;
};

int runChild (minimal_vst3::Plugin& parents)
{
    NoiseBlocks noise (512);
    noise.seed = 11;
    return noise.play (parents, 200) ? 0 : 1;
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

        const auto status = test_support::waitForChild (child, std::chrono::seconds (120));
        ASSERT_NE (status, -1) << "round " << round << ": the child hung";
        ASSERT_FALSE (WIFSIGNALED (status)) << "round " << round << ": the child died of signal " << WTERMSIG (status);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0) << "round " << round << ": the parent's instance failed in the child";

        // The parent's instance plays on, its memory as it was.
        EXPECT_TRUE (noise.play (*plugin, 100)) << "round " << round;
    }
}

namespace
{
using Steinberg::Vst::ParamID;
using Changes = std::vector<std::pair<ParamID, double>>;

std::unique_ptr<minimal_vst3::Plugin> loadAndStart (minimal_vst3::ComponentHandler& handler)
{
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    if (plugin != nullptr && ! plugin->start (48000.0, 512))
        return {};
    return plugin;
}

// How a child that makes an instance of its own ends; anything but `ownDone` names the step that failed.
enum OwnInstanceOutcome
{
    ownDone = 0,
    ownParentsFailed = 10,
    ownNotMade,
    ownFailed,
    ownSilent,
    ownNotReleased,
    ownParentsFailedAfter
};

const char* describe (int outcome)
{
    switch (outcome)
    {
        case ownParentsFailed: return "the parent's instance failed in the child";
        case ownNotMade: return "the child's own instance was not made, initialised or set up";
        case ownFailed: return "the child's own instance failed to play or gave a sample not finite";
        case ownSilent: return "the child's own instance was silent";
        case ownNotReleased: return "the parent's word to go on never came";
        case ownParentsFailedAfter: return "the parent's instance failed after the child's own went";
        default: return "";
    }
}

// In the child: plays the parent's instance, makes one through the factory and plays it. With pipes
// given, it says so through `ready` and keeps its instance until a byte arrives on `go`. Then it
// releases its own and plays the parent's again.
int runChildWithAnInstanceOfItsOwn (minimal_vst3::Plugin& parents, int ready = -1, int go = -1)
{
    NoiseBlocks noise (512);
    noise.seed = 11;
    if (! noise.play (parents, 50))
        return ownParentsFailed;
    {
        minimal_vst3::ComponentHandler handler;
        auto own = loadAndStart (handler);
        if (own == nullptr)
            return ownNotMade;
        if (! noise.play (*own, 200))
            return ownFailed;
        if (noise.peak < 1.0e-3f)
            return ownSilent;
        if (ready >= 0)
        {
            const char byte = 'r';
            char answer = 0;
            if (write (ready, &byte, 1) != 1 || read (go, &answer, 1) != 1)
                return ownNotReleased;
        }
    }
    return noise.play (parents, 20) ? ownDone : ownParentsFailedAfter;
}

ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

// Arming a recording resets its trims; the plug-in does it on its message thread, from its timer, and
// the host hears of it in a later block's output changes or through performEdit. The number of
// blocks, at a sound card's pace, until the host has heard both trims; empty if not within `limit`.
std::optional<int> blocksUntilTheTrimsReset (minimal_vst3::Plugin& plugin, minimal_vst3::ComponentHandler& handler, int limit)
{
    const auto arm = idOf ("timelinearmRecord"), trimStart = idOf ("timelinetrimRecordingStart"),
               trimEnd = idOf ("timelinetrimRecordingEnd");
    std::mutex lock;
    Changes heard;
    handler.onEdit = [&] (ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        heard.emplace_back (id, value);
    };
    const auto latest = [&] (ParamID id) -> std::optional<double>
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->first == id)
                return it->second;
        return {};
    };

    std::vector<float> left (512), right (512);
    auto next = std::chrono::steady_clock::now();
    const auto block = [&] (const Changes& changes)
    {
        minimal_vst3::ParameterChanges in, out;
        for (const auto& [id, value] : changes)
        {
            Steinberg::int32 index = 0, point = 0;
            in.addParameterData (id, index)->addPoint (0, value, point);
        }
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        float* channels[] { left.data(), right.data() };
        const auto played = plugin.process (channels, 512, &in, &out);
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (const auto& change : out.take())
                heard.push_back (change);
        }
        next += std::chrono::microseconds (10667);
        std::this_thread::sleep_until (next);
        return played;
    };

    std::optional<int> result;
    if (block ({ { arm, 0.0 }, { trimStart, 0.3 }, { trimEnd, 0.6 } }) && block ({}) && block ({}))
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            heard.clear();
        }
        for (int blocks = 1; blocks <= limit && block (blocks == 1 ? Changes { { arm, 1.0 } } : Changes {}); ++blocks)
            if (latest (trimStart) == 0.0 && latest (trimEnd) == 1.0)
            {
                result = blocks;
                break;
            }
    }
    handler.onEdit = nullptr;
    return result;
}

// 150 ms at a sound card's pace: what the host is promised with no fork about.
constexpr int blocksIn150ms = 14;

// What each open descriptor of a process refers to ("pipe:[1234]", "socket:[5678]", a path).
std::map<int, std::string> descriptorsOf (const std::string& process)
{
    std::map<int, std::string> found;
    if (DIR* fds = opendir (("/proc/" + process + "/fd").c_str()))
    {
        while (const auto* entry = readdir (fds))
        {
            char target[256] {};
            const auto link = "/proc/" + process + "/fd/" + entry->d_name;
            if (entry->d_name[0] != '.' && readlink (link.c_str(), target, sizeof (target) - 1) > 0)
                found[std::atoi (entry->d_name)] = target;
        }
        closedir (fds);
    }
    return found;
}

// A pipe, or a socket with no address at its other end (one of a pair): what wakes a thread of this
// process, unlike a connection to a server (the display's).
bool wakesWithinTheProcess (int fd, const std::string& target)
{
    if (target.rfind ("pipe:", 0) == 0)
        return true;
    if (target.rfind ("socket:", 0) != 0)
        return false;
    sockaddr_un peer {};
    socklen_t length = sizeof (peer);
    return getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) == 0 && peer.sun_family == AF_UNIX
           && length <= (socklen_t) offsetof (sockaddr_un, sun_path);
}

bool readyWithin (int fd, std::chrono::milliseconds limit)
{
    pollfd waiting { fd, POLLIN, 0 };
    char byte = 0;
    return poll (&waiting, 1, (int) limit.count()) == 1 && read (fd, &byte, 1) == 1;
}
} // namespace

// A child forked while the parent's instance plays makes a VST3 instance of its own through the
// factory, as a scripted host's worker would. Twice: a second child of the same parent too.
TEST (Vst3Fork, AChildMakesAnInstanceOfItsOwnPlaysAndReleasesItAndExits)
{
    minimal_vst3::ComponentHandler handler;
    auto plugin = loadAndStart (handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    NoiseBlocks noise (512);
    ASSERT_TRUE (noise.play (*plugin, 100));

    for (int round = 0; round < 2; ++round)
    {
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
            _exit (runChildWithAnInstanceOfItsOwn (*plugin));

        const auto status = test_support::waitForChild (child, std::chrono::seconds (60));
        ASSERT_NE (status, -1) << "round " << round << ": the child hung";
        ASSERT_FALSE (WIFSIGNALED (status)) << "round " << round << ": the child died of signal " << WTERMSIG (status);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0) << "round " << round << ": " << describe (WEXITSTATUS (status));

        EXPECT_TRUE (noise.play (*plugin, 100)) << "round " << round;
        EXPECT_GT (noise.peak, 1.0e-3f) << "round " << round;
    }
}

// What the parent's own JUCE does goes on across the fork: its message thread runs its instance's
// timer, and what that sends reaches the host in time, before the fork, while a child with an
// instance (and a message thread) of its own lives, and after the child has gone. The child's JUCE
// wakes its own thread, through descriptors of its own.
TEST (Vst3Fork, TheParentsTimerAndMessageThreadServeItBesideAChildWithAnInstanceOfItsOwn)
{
    const auto beforeLoading = descriptorsOf ("self");
    minimal_vst3::ComponentHandler handler;
    auto plugin = loadAndStart (handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    // The plug-in's JUCE: its message queue's socket pair and its run loop's wake pipe.
    std::map<int, std::string> wakers;
    for (const auto& [fd, target] : descriptorsOf ("self"))
        if (beforeLoading.count (fd) == 0 && wakesWithinTheProcess (fd, target))
            wakers[fd] = target;
    ASSERT_FALSE (wakers.empty());
    // Each time, how many blocks the host waited, for the log: this test runs alone (./kv's timing
    // tests), and the figures show its room against the limit.
    const auto heard = [&] (const char* when)
    {
        const auto blocks = blocksUntilTheTrimsReset (*plugin, handler, blocksIn150ms);
        if (blocks.has_value())
            std::printf ("%s: the host heard of the reset trims after %d blocks (at most %d)\n", when, *blocks, blocksIn150ms);
        else
            std::printf ("%s: the host did not hear of the reset trims within %d blocks\n", when, blocksIn150ms);
        return blocks.has_value();
    };
    ASSERT_TRUE (heard ("before the fork")) << "not even before a fork";

    int ready[2], go[2];
    ASSERT_EQ (pipe (ready), 0);
    ASSERT_EQ (pipe (go), 0);
    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        close (ready[0]);
        close (go[1]);
        _exit (runChildWithAnInstanceOfItsOwn (*plugin, ready[1], go[0]));
    }
    close (ready[1]);
    close (go[0]);

    const auto childReady = readyWithin (ready[0], std::chrono::seconds (60));
    if (childReady)
    {
        // Nothing the child posts or wakes reaches the parent's message thread.
        const auto childs = descriptorsOf (std::to_string (child));
        for (const auto& [fd, target] : wakers)
            EXPECT_TRUE (childs.count (fd) == 0 || childs.at (fd) != target) << "descriptor " << fd << " (" << target << ") is the parent's too";
    }
    for (int round = 0; round < 3 && childReady; ++round)
        EXPECT_TRUE (heard ("beside the child")) << "beside the child, round " << round;
    const char byte = 'g';
    [[maybe_unused]] const auto written = write (go[1], &byte, 1);
    close (go[1]);
    close (ready[0]);

    const auto status = test_support::waitForChild (child, std::chrono::seconds (60));
    ASSERT_TRUE (childReady) << "the child never played an instance of its own";
    ASSERT_NE (status, -1) << "the child hung";
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << describe (WEXITSTATUS (status));

    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE (heard ("after the child")) << "after the child, round " << round;
}
