#include "BlockWatchdog.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace soak
{

namespace
{
constexpr int maximumSamples = 12;
// One frame: the interrupted instruction.
constexpr int maximumFrames = 1;
// Enough for the worst blocks of an hour without flooding the log.
constexpr int maximumReports = 40;
// A wake-up this much later than asked, at a real-time priority, is the machine's doing.
constexpr double heldUpMicroseconds = 2000.0;
// A running thread takes a signal within tens of microseconds; one that takes longer was not running.
constexpr double lateAnswerMicroseconds = 250.0;
// The fixed loop taking more than this many times its fastest time: the CPU ran the thread for less
// than its clock counted.
constexpr double slowProbeFactor = 2.0;
constexpr double notWatching = 1.0e300;

struct Sample
{
    void* frames[maximumFrames];
    int count;
    double probeMicroseconds;
    // From the signal's sending to its handler: a running thread answers within microseconds, so a
    // long wait means its CPU was not running at all.
    double answerMicroseconds;
};

Sample samples[maximumSamples];
std::atomic<int> samplesTaken { 0 };
std::atomic<int> wantedThread { 0 };
std::atomic<double> signalSentAt { 0.0 }, signalBlock { 0.0 };
// The start of the block whose stack signal was answered late, or whose fixed loop ran slow.
std::atomic<double> heldUpBlock { 0.0 };

double monotonicMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

// A fixed chain of dependent multiplications, timed by the thread's own CPU clock: a few tens of
// microseconds on a CPU that runs at its speed. Much longer inside a long block means the CPU
// itself gave the thread less than it counted, whatever the code around it does.
volatile std::uint64_t probeSink = 0;

double probe()
{
    const auto start = threadCpuMicroseconds();
    std::uint64_t x = probeSink | 1u;
    for (int i = 0; i < 20000; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    probeSink = x;
    return threadCpuMicroseconds() - start;
}

// Probes taken between long blocks, for comparison.
std::atomic<int> baselineWanted { 0 };
std::atomic<double> baselineProbe { 0.0 }, fastestProbe { 1.0e9 };

void takeStack (int, siginfo_t*, void* context)
{
    if ((int) syscall (SYS_gettid) != wantedThread.load())
        return;
    if (baselineWanted.load() != 0)
    {
        const auto took = probe();
        baselineProbe.store (took);
        if (took < fastestProbe.load())
            fastestProbe.store (took);
        baselineWanted.store (0);
        return;
    }
    const auto slot = samplesTaken.load();
    if (slot >= maximumSamples)
        return;
    samples[slot].answerMicroseconds = monotonicMicroseconds() - signalSentAt.load();
    // Where the thread was, from the interrupted context: unwinding its stack here would take
    // milliseconds of the block it measures (the unwinder's search of every loaded object's tables).
   #if defined(REG_RIP)
    samples[slot].frames[0] = reinterpret_cast<void*> (static_cast<ucontext_t*> (context)->uc_mcontext.gregs[REG_RIP]);
    samples[slot].count = 1;
   #else
    (void) context; // the place is read on x86-64 only; the timings still count
    samples[slot].count = 0;
   #endif
    samples[slot].probeMicroseconds = probe();
    if (samples[slot].answerMicroseconds > lateAnswerMicroseconds || samples[slot].probeMicroseconds > slowProbeFactor * fastestProbe.load())
        heldUpBlock.store (signalBlock.load());
    samplesTaken.store (slot + 1);
}

int stackSignal() { return SIGRTMIN + 5; }

// The time the hypervisor gave each CPU to others (steal), in the kernel's ticks, and the CPU a thread last ran on.
std::vector<long long> stealPerCpu()
{
    std::vector<long long> steal;
    if (auto* f = std::fopen ("/proc/stat", "r"))
    {
        char line[512];
        while (std::fgets (line, sizeof line, f) != nullptr)
        {
            // "cpuN" lines only: the all-CPU line "cpu  <user> ..." would read its user time as N.
            if (std::strncmp (line, "cpu", 3) != 0 || ! std::isdigit ((unsigned char) line[3]))
                continue;
            int cpu = -1;
            long long v[8] {};
            if (std::sscanf (line, "cpu%d %lld %lld %lld %lld %lld %lld %lld %lld", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 9
                && cpu >= 0 && cpu < 4096)
            {
                if ((int) steal.size() <= cpu)
                    steal.resize ((size_t) cpu + 1, 0);
                steal[(size_t) cpu] = v[7];
            }
        }
        std::fclose (f);
    }
    return steal;
}

int cpuOfThread (int pid, int tid)
{
    char path[128];
    std::snprintf (path, sizeof path, "/proc/%d/task/%d/stat", pid, tid);
    int cpu = -1;
    if (auto* f = std::fopen (path, "r"))
    {
        char text[2048] {};
        const auto n = std::fread (text, 1, sizeof text - 1, f);
        std::fclose (f);
        text[n] = 0;
        // Field 39, counted after the command's closing parenthesis (field 2).
        if (const char* p = std::strrchr (text, ')'))
        {
            int field = 2;
            for (; *p != 0 && field < 39; ++p)
                if (*p == ' ')
                    ++field;
            cpu = std::atoi (p);
        }
    }
    return cpu;
}

std::string describe (void* address)
{
    Dl_info info {};
    char line[1024];
    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
    {
        std::snprintf (line, sizeof line, "%p", address);
        return line;
    }
    std::string symbol = "?";
    if (info.dli_sname != nullptr)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
        symbol = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
        std::free (demangled);
        if (symbol.size() > 160)
            symbol = symbol.substr (0, 160) + "…";
    }
    const auto offset = (std::uintptr_t) address - (std::uintptr_t) info.dli_fbase;
    std::string module = info.dli_fname;
    if (const auto slash = module.rfind ('/'); slash != std::string::npos)
        module = module.substr (slash + 1);
    std::snprintf (line, sizeof line, "%s+0x%lx %s", module.c_str(), (unsigned long) offset, symbol.c_str());
    return line;
}
} // namespace

BlockWatchdog::BlockWatchdog (double thresholdMicroseconds, double everyMicroseconds)
    : threshold (thresholdMicroseconds), every (everyMicroseconds)
{
}

BlockWatchdog::~BlockWatchdog() { stop(); }

void BlockWatchdog::nap (double microseconds)
{
    timed (microseconds, [microseconds] { std::this_thread::sleep_for (std::chrono::microseconds ((long) microseconds)); });
}

void BlockWatchdog::timed (double expectedMicroseconds, const std::function<void()>& work)
{
    const auto before = monotonicMicroseconds();
    wakeDue = before + expectedMicroseconds + heldUpMicroseconds;
    work();
    const auto after = monotonicMicroseconds();
    wakeDue = notWatching;
    if (after - before - expectedMicroseconds > heldUpMicroseconds)
    {
        const auto n = heldUpCount.load (std::memory_order_relaxed);
        auto& entry = heldUp[n % heldUpKept];
        entry.from = before + expectedMicroseconds;
        entry.to = after;
        heldUpCount.store (n + 1, std::memory_order_release);
    }
}

bool BlockWatchdog::machineHeldUpDuring (double fromMicroseconds, double toMicroseconds) const noexcept
{
    if (heldUpBlock.load() == fromMicroseconds || monotonicMicroseconds() > wakeDue.load())
        return true;
    const auto n = heldUpCount.load (std::memory_order_acquire);
    for (int i = n - 1; i >= 0 && i >= n - heldUpKept; --i)
    {
        const auto& entry = heldUp[i % heldUpKept];
        if (entry.to.load() < fromMicroseconds)
            break;
        if (entry.from.load() <= toMicroseconds)
            return true;
    }
    return false;
}

void BlockWatchdog::start (int audioThreadId)
{
    tid = audioThreadId;
    if (tid <= 0)
        return;
    wantedThread = tid;

    struct sigaction action {};
    action.sa_sigaction = takeStack;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset (&action.sa_mask);
    sigaction (stackSignal(), &action, nullptr);

    thread = std::thread ([this] { run(); });
}

void BlockWatchdog::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void BlockWatchdog::run()
{
    // Above the audio thread, so that a loaded machine delays the watching no more than the watched.
    sched_param parameters {};
    parameters.sched_priority = 80;
    pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters);

    const auto pid = getpid();
    double lastBaseline = 0.0;
    while (! stopping.load())
    {
        nap (1000.0);
        const auto started = blockStart.load();
        if (started <= 0.0 || monotonicMicroseconds() - started < threshold)
        {
            // Now and then the probe while blocks run as they should.
            if (started > 0.0 && monotonicMicroseconds() - lastBaseline > 2.0e6 && baselineWanted.load() == 0)
            {
                lastBaseline = monotonicMicroseconds();
                baselineWanted = 1;
                syscall (SYS_tgkill, pid, tid, stackSignal());
            }
            continue;
        }
        baselineWanted = 0;

        // A long block: where the thread is now and every millisecond while it lasts, then the hypervisor's
        // steal on the audio thread's CPU meanwhile (a virtual CPU not run may count as the thread's time).
        samplesTaken = 0;
        int sent = 0;
        std::vector<long long> stealBefore;
        int cpuBefore = -1;
        while (blockStart.load() == started && sent < maximumSamples && ! stopping.load())
        {
            const auto before = samplesTaken.load();
            signalBlock = started;
            signalSentAt = monotonicMicroseconds();
            if (syscall (SYS_tgkill, pid, tid, stackSignal()) != 0)
                break;
            ++sent;
            if (sent == 1)
                timed (0.0, [&] {
                    cpuBefore = cpuOfThread (pid, tid);
                    stealBefore = stealPerCpu();
                });
            // The handler runs as soon as the thread is scheduled; a block that ended meanwhile is let go.
            for (int i = 0; i < 200 && samplesTaken.load() == before && blockStart.load() == started; ++i)
                nap (50.0);
            nap (every);
        }
        while (blockStart.load() == started && ! stopping.load())
            nap (200.0);
        if (sent == 0)
            continue;
        const auto lasted = monotonicMicroseconds() - started;

        const auto cpuAfter = cpuOfThread (pid, tid);
        const auto stealAfter = stealPerCpu();
        long long stolenThere = -1, stolenAll = 0;
        for (size_t c = 0; c < stealAfter.size() && c < stealBefore.size(); ++c)
        {
            stolenAll += stealAfter[c] - stealBefore[c];
            if ((int) c == cpuBefore && cpuBefore == cpuAfter)
                stolenThere = stealAfter[c] - stealBefore[c];
        }
        if (! report (started, lasted, samplesTaken.load()))
            continue;
        std::fprintf (stderr, "  audio thread on CPU %d then %d; steal while sampled: %lld ticks on that CPU, %lld on all (%ld ticks a second)\n",
                          cpuBefore, cpuAfter, stolenThere, stolenAll, sysconf (_SC_CLK_TCK));
        std::fflush (stderr);
    }
}

bool BlockWatchdog::report (double startedAt, double lasted, int taken)
{
    if (reported >= maximumReports)
        return false;
    ++reported;

    // The same place taken again is written once, with its count.
    std::map<std::vector<void*>, int> stacks;
    for (int s = 0; s < (taken < maximumSamples ? taken : maximumSamples); ++s)
        ++stacks[std::vector<void*> (samples[s].frames, samples[s].frames + samples[s].count)];

    std::fprintf (stderr, "Long block at %.3f s of the monotonic clock, about %.0f µs: the audio thread interrupted %d time(s)\n",
                  startedAt * 1.0e-6, lasted, taken);
    std::fprintf (stderr, "  probe (a fixed loop, by the thread's CPU clock) in the block:");
    for (int s = 0; s < (taken < maximumSamples ? taken : maximumSamples); ++s)
        std::fprintf (stderr, " %.0f µs", samples[s].probeMicroseconds);
    std::fprintf (stderr, "; between long blocks, last: %.0f µs, fastest: %.0f µs\n", baselineProbe.load(), fastestProbe.load());
    std::fprintf (stderr, "  the signal answered after:");
    for (int s = 0; s < (taken < maximumSamples ? taken : maximumSamples); ++s)
        std::fprintf (stderr, " %.0f µs", samples[s].answerMicroseconds);
    std::fprintf (stderr, "\n");
    for (const auto& [frames, count] : stacks)
    {
        std::fprintf (stderr, "  where it was, %d time(s):\n", count);
        for (size_t f = 0; f < frames.size(); ++f)
            std::fprintf (stderr, "    %s\n", describe (frames[f]).c_str());
    }
    return true;
}

} // namespace soak
