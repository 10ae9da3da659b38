// The plug-in loaded with no editor open, its audio running: the threads it starts (its JUCE message
// thread and timer thread) sleep until there is work, instead of waking every millisecond to look.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include "../bench/host/ProcStats.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace
{
// The kernel thread ids of every thread now in this process.
std::set<int> threadIds()
{
    std::set<int> ids;
    for (const auto& thread : hostbench::listThreads (getpid()))
        ids.insert (thread.tid);
    return ids;
}
} // namespace

TEST (Vst3IdleThreads, ThePluginsThreadsSleepWhileNoEditorIsOpen)
{
    // Threads present before the plug-in loads, so only those started afterwards are counted as
    // the plug-in's.
    const auto before = threadIds();
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (plugin->start (48000.0, 512));

    // A sound card's pace: one block every 10.7 ms.
    std::atomic<bool> playing { true };
    // Stays 0 until the audio thread stores its own id, which is waited for below so that thread
    // can be left out of the count.
    std::atomic<int> audioThread { 0 };
    std::thread audio ([&]
    {
        audioThread = hostbench::currentThreadId();
        std::vector<float> left (512), right (512);
        float* channels[] { left.data(), right.data() };
        auto next = std::chrono::steady_clock::now();
        while (playing)
        {
            plugin->process (channels, 512);
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    });
    while (audioThread.load() == 0)
        std::this_thread::yield();
    // Lets the plug-in's start-up work finish before the baseline is taken.
    std::this_thread::sleep_for (std::chrono::seconds (2));

    // Each new thread's voluntary context switches, one for each time it blocked or slept, as a
    // baseline.
    std::map<int, std::uint64_t> wakeupsBefore;
    for (const auto id : threadIds())
        if (before.count (id) == 0 && id != audioThread.load())
            wakeupsBefore[id] = hostbench::readTask (getpid(), id).voluntarySwitches;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (2));

    std::string perThread;
    double wakeupsPerSecond = 0.0;
    // The time actually slept, not an assumed two seconds, divides the counts.
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // Only threads that had a baseline and still exist are counted; a thread that ended in between
    // drops out.
    for (const auto& thread : hostbench::listThreads (getpid()))
        if (const auto found = wakeupsBefore.find (thread.tid); found != wakeupsBefore.end())
        {
            // For example, 100 more voluntary switches over 2.0 s gives 50 wake-ups a second.
            const auto rate = (double) (hostbench::readTask (getpid(), thread.tid).voluntarySwitches - found->second) / seconds;
            wakeupsPerSecond += rate;
            perThread += "\n  " + thread.name + ": " + std::to_string (rate);
        }
    playing = false;
    audio.join();
    std::printf ("wake-ups a second of the plug-in's threads: %.1f%s\n", wakeupsPerSecond, perThread.c_str());

    EXPECT_FALSE (wakeupsBefore.empty()) << "the plug-in started no thread of its own";
    // The bound is on the sum over all of the plug-in's threads; a thread waking every millisecond
    // alone would give about 1000.
    EXPECT_LE (wakeupsPerSecond, 50.0) << "wake-ups a second of the plug-in's threads:" << perThread;
}
