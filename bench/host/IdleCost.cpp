// What Kinora Vastel costs beside its audio while no editor is open: the wake-ups and CPU time of the
// threads the plug-in runs (its JUCE message thread and timer thread, shared by every instance of the
// bundle in the process), and the process's CPU time outside the audio thread over the host alone.
// One audio thread, woken once per block period at 48 kHz / 512, runs every instance's block in turn,
// noise in, as a host's does; the instances load the welcome preset, as fresh ones do, with Play off.
#include "HostBench.h"
#include "HostedPeers.h"
#include "ProcStats.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hostbench
{

namespace
{
// The audio thread's rate and block size. Its period is 1e9 × 512 / 48000 ns, which truncates to
// 10666666 ns, so the thread wakes about 93.75 times a second.
constexpr double idleRate = 48000.0;
constexpr int idleBlockSize = 512;

void sleepFor (double seconds) { std::this_thread::sleep_for (std::chrono::duration<double> (seconds)); }

// A host's audio thread: one wake-up per block period, every instance's block.
class PacedChain
{
public:
    // stop() joins the thread before the feeds it walks are destroyed. A std::thread still
    // joinable at destruction would end the program.
    ~PacedChain() { stop(); }

    // Each feed gets its own noise table from its seed. Feeds must be added before start(),
    // because run() walks the vector with no lock.
    void add (juce::AudioPluginInstance& instance, int seed)
    {
        feeds.push_back (std::make_unique<AudioFeed> (instance, idleRate, idleBlockSize, seed));
    }

    void start()
    {
        // Set before the thread exists, so run()'s loop does not exit on its first check.
        running = true;
        thread = std::thread ([this] { run(); });
        // Spins until run() has published its kernel ID, so threadId() is valid once start()
        // returns. measure relies on this when it adds the thread to the host's set.
        while (tid.load() == 0)
            std::this_thread::yield();
    }

    void stop()
    {
        // The exchange makes a second stop() return here without joining again. This happens when
        // the destructor follows an explicit stop().
        if (! running.exchange (false))
            return;
        thread.join();
        // Cleared so a later start() waits for the new thread's ID rather than returning the old
        // one.
        tid = 0;
    }

    int threadId() const { return tid.load(); }

private:
    void run()
    {
        // The name shows in the thread's /proc comm, which between() uses as its label.
        nameCurrentThread ("host audio");
        // The kernel ID, the same number /proc lists under task/, so read() can pick this thread
        // out.
        tid = currentThreadId();
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * idleBlockSize / idleRate));
        // The schedule is absolute. `next` moves on one period per loop, so time spent processing
        // does not push later wake-ups back.
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            next += period;
            std::this_thread::sleep_until (next);
            for (auto& feed : feeds)
                feed->processBlock();
            // After an overrun of more than a whole period, the grid restarts from now. Without
            // this, sleep_until would return at once several times to catch up. For example,
            // blocks that end 25 ms after a wake-up, with a 10.67 ms period, move `next` to now.
            if (std::chrono::steady_clock::now() > next + period)
                next = std::chrono::steady_clock::now();
        }
    }

    // Held by unique_ptr, so each AudioFeed keeps its address when the vector grows.
    std::vector<std::unique_ptr<AudioFeed>> feeds;
    std::thread thread;
    std::atomic<bool> running { false };
    std::atomic<int> tid { 0 };
};

struct Reading
{
    std::chrono::steady_clock::time_point time;
    // From the process CPU clock, so threads that have ended still count.
    std::uint64_t processNs = 0;
    TaskCounters audio;
    std::map<int, TaskCounters> others; // every thread but the audio thread, by kernel ID
};

// Threads are listed as they are at this instant. A thread that starts between two readings
// appears only in the second one, and between() skips it.
Reading read (int audioTid)
{
    Reading r;
    r.time = std::chrono::steady_clock::now();
    r.processNs = ownProcessCpuNs();
    r.audio = readTask (getpid(), audioTid);
    for (const auto& thread : listThreads (getpid()))
        if (thread.tid != audioTid)
            r.others[thread.tid] = readTask (getpid(), thread.tid);
    return r;
}

// Rates over the interval between two readings: CPU as % of one core, wake-ups per second.
struct Window
{
    double seconds = 0.0;
    double outsideAudio = 0.0; // % of a core: the process less its audio thread
    double audio = 0.0;
    double pluginCpu = 0.0, pluginWakeups = 0.0;
    std::map<std::string, double> wakeupsByName, cpuByName, hostCpuByName;
};

Window between (const Reading& a, const Reading& b, const std::set<int>& hostThreads)
{
    Window w;
    w.seconds = std::chrono::duration<double> (b.time - a.time).count();
    // Nanoseconds used over nanoseconds elapsed. For example, 50 ms of CPU in a 10 s window is 0.5
    // %. A counter that went backwards gives 0 rather than an unsigned wrap.
    const auto percent = [&w] (std::uint64_t before, std::uint64_t after)
    { return after >= before ? (double) (after - before) / (w.seconds * 1.0e9) * 100.0 : 0.0; };

    w.audio = percent (a.audio.cpuNs, b.audio.cpuNs);
    // The audio thread's share is subtracted from the whole process's share, leaving the rest of
    // the process.
    w.outsideAudio = percent (a.processNs, b.processNs) - w.audio;
    const auto names = listThreads (getpid());
    for (const auto& [tid, after] : b.others)
    {
        const auto found = a.others.find (tid);
        // Only threads present at both readings are counted one by one.
        if (found == a.others.end())
            continue;
        const auto& before = found->second;
        const auto name = std::find_if (names.begin(), names.end(), [tid = tid] (const ThreadName& t) { return t.tid == tid; });
        // Falls back to the thread's number when it has gone from the current listing.
        const auto threadName = name != names.end() ? name->name : std::to_string (tid);
        // Host threads add CPU to their own map and never to the plug-in's totals or wake-ups.
        if (hostThreads.count (tid) > 0)
        {
            w.hostCpuByName[threadName] += percent (before.cpuNs, after.cpuNs);
            continue;
        }
        w.pluginCpu += percent (before.cpuNs, after.cpuNs);
        w.cpuByName[threadName] += percent (before.cpuNs, after.cpuNs);
        // Voluntary context switches per second stand for wake-ups, since each one is the thread
        // going to sleep.
        const auto wakeups = (double) (after.voluntarySwitches - before.voluntarySwitches) / w.seconds;
        w.pluginWakeups += wakeups;
        w.wakeupsByName[threadName] += wakeups;
    }
    return w;
}

// Entries come out in name order, since std::map is ordered. An empty map prints "none".
std::string describe (const std::map<std::string, double>& byName, int decimals = 1)
{
    std::string text;
    for (const auto& [name, value] : byName)
        text += (text.empty() ? "" : ", ") + name + " " + juce::String (value, decimals).toStdString();
    return text.empty() ? "none" : text;
}
} // namespace

int runIdleCost (const Options& options)
{
    // The host's own JUCE timer thread, before any plug-in loads, so that it counts as the host's.
    onMessageThread ([] { startHostTimerThread(); });
    // Gives the new timer thread time to appear before the host's threads are listed.
    sleepFor (0.2);

    // Every thread alive now is the host's. Any thread that appears later is counted as the
    // plug-in's.
    std::set<int> hostThreads;
    for (const auto& thread : listThreads (getpid()))
        hostThreads.insert (thread.tid);

    // The chain's audio thread joins the host set, so its CPU is never counted as the plug-in's.
    // The first reading is taken only after the settle time.
    const auto measure = [&] (PacedChain& chain, const char* what)
    {
        chain.start();
        hostThreads.insert (chain.threadId());
        std::fprintf (stderr, "  measuring: %s (%.0f s after %.0f s)\n", what, options.windowSeconds, options.settleSeconds);
        sleepFor (options.settleSeconds);
        const auto before = read (chain.threadId());
        sleepFor (options.windowSeconds);
        const auto window = between (before, read (chain.threadId()), hostThreads);
        chain.stop();
        hostThreads.erase (chain.threadId());
        return window;
    };

    PacedChain alone;
    // The baseline: the same paced thread with no instances. The later rows subtract its figure.
    const auto host = measure (alone, "the host alone");

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<std::pair<int, Window>> results;
    // Two passes, and instances carry over between them. With options.instances = 8, the first
    // pass loads one and the second loads seven more. With 1, the break below stops a second,
    // identical pass.
    for (const int count : { 1, options.instances })
    {
        while ((int) instances.size() < count)
        {
            juce::String error;
            auto instance = onMessageThread ([&error] { return loadPeer (Peer::kinoraWelcome, idleRate, idleBlockSize, error); });
            if (instance == nullptr)
            {
                std::fprintf (stderr, "Kinora Vastel: %s\n", error.toRawUTF8());
                return 1;
            }
            // Play is turned off through the host-visible parameter, on the message thread.
            if (auto* play = findKinoraParameter (*instance, "timelineplay"))
                onMessageThread ([play] { play->setValueNotifyingHost (0.0f); });
            instances.push_back (std::move (instance));
        }

        // A fresh chain each pass runs every instance loaded so far, with seeds 1 to n.
        PacedChain chain;
        for (size_t i = 0; i < instances.size(); ++i)
            chain.add (*instances[i], (int) i + 1);
        results.emplace_back (count, measure (chain, count == 1 ? "one instance, no editor" : "instances, no editor"));
        if (count == options.instances)
            break;
    }

    // Instances are destroyed on the message thread.
    onMessageThread ([&instances] { instances.clear(); });

    std::printf ("\n### No editor: Kinora Vastel's threads beside its audio (%.0f s windows, 48 kHz / 512, Play off)\n\n",
                 options.windowSeconds);
    std::printf ("| Instances | Plug-in threads' wake-ups/s, all | By thread | Plug-in threads' CPU (%% of a core) | "
                 "Process outside the audio thread, over the host alone (%% of a core) | Audio thread (%% of a core) |\n");
    std::printf ("|---|---|---|---|---|---|\n");
    std::printf ("| 0 (the host alone) | | | | %.2f (its own: %.2f) | %.2f |\n", 0.0, host.outsideAudio, host.audio);
    for (const auto& [count, w] : results)
        std::printf ("| %d | %.1f | %s | %.2f | %.2f | %.2f |\n", count, w.pluginWakeups, describe (w.wakeupsByName).c_str(),
                     w.pluginCpu, w.outsideAudio - host.outsideAudio, w.audio);
    std::printf ("\nCPU by thread (%% of a core): the host alone: %s\n", describe (host.hostCpuByName, 2).c_str());
    for (const auto& [count, w] : results)
        std::printf ("- %d instance(s): the plug-in's: %s; the host's: %s\n", count, describe (w.cpuByName, 2).c_str(),
                     describe (w.hostCpuByName, 2).c_str());
    return 0;
}

} // namespace hostbench
