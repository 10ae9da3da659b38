/*
 * Reads per-thread and per-process counters, memory figures and thread names from Linux's /proc
 * and the POSIX CPU clocks, and finds an Xvfb server by its command line. Per-thread readers build
 * paths under /proc/<pid>/task/<tid>. A thread that has ended leaves an empty read, so readTask
 * returns zeroes with valid false. Process CPU comes two ways: processCpuNs sums the live threads,
 * while ownProcessCpuNs uses the kernel's process clock, which keeps ended threads.
 */
#include "ProcStats.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hostbench
{

namespace
{
// A file that cannot be opened gives an empty string.
std::string readWhole (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Seconds and nanoseconds combined into one count. clock_gettime's result is not checked, so a
// failure reads as zero.
std::uint64_t clockNs (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (std::uint64_t) t.tv_sec * 1000000000ull + (std::uint64_t) t.tv_nsec;
}

// Only entries starting with a digit are thread IDs, which skips "." and "..". A process that has
// gone gives an empty list.
std::vector<int> taskIds (int pid)
{
    std::vector<int> ids;
    const auto folder = "/proc/" + std::to_string (pid) + "/task";
    if (auto* dir = opendir (folder.c_str()))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                ids.push_back (std::atoi (entry->d_name));
        closedir (dir);
    }
    return ids;
}
} // namespace

TaskCounters readTask (int pid, int tid)
{
    TaskCounters counters;
    const auto base = "/proc/" + std::to_string (pid) + "/task/" + std::to_string (tid) + "/";

    // schedstat's first field is time on a CPU in nanoseconds. If it can't be read, the counters
    // stay invalid.
    std::istringstream schedstat (readWhole (base + "schedstat"));
    if (! (schedstat >> counters.cpuNs))
        return counters;

    // The fields after the command name, which may hold spaces, start after its closing parenthesis:
    // state is field 3, minflt field 10, majflt field 12.
    const auto stat = readWhole (base + "stat");
    const auto close = stat.rfind (')');
    if (close == std::string::npos)
        return counters;
    // Skips ") ", so values[0] is field 3. Field n is then values[n - 3]: minflt is index 7,
    // majflt index 9, and at least 10 values are needed.
    std::istringstream fields (stat.substr (close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back (value);
    if (values.size() < 10)
        return counters;
    counters.minorFaults = std::strtoull (values[7].c_str(), nullptr, 10);
    counters.majorFaults = std::strtoull (values[9].c_str(), nullptr, 10);

    std::istringstream status (readWhole (base + "status"));
    // voluntarySwitches stays 0 if the line is absent.
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            counters.voluntarySwitches = std::strtoull (line.c_str() + std::strlen ("voluntary_ctxt_switches:"), nullptr, 10);

    counters.valid = true;
    return counters;
}

// Threads that have already ended are lost from this sum.
std::uint64_t processCpuNs (int pid)
{
    std::uint64_t total = 0;
    for (const auto tid : taskIds (pid))
        total += readTask (pid, tid).cpuNs;
    return total;
}

std::uint64_t ownProcessCpuNs() { return clockNs (CLOCK_PROCESS_CPUTIME_ID); }
std::uint64_t ownThreadCpuNs() { return clockNs (CLOCK_THREAD_CPUTIME_ID); }

// statm's second field is resident pages. For example, 25600 pages × 4096 bytes is 100 MiB.
std::uint64_t residentBytes()
{
    std::istringstream statm (readWhole ("/proc/self/statm"));
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (std::uint64_t) sysconf (_SC_PAGESIZE);
}

// MemAvailable is in kB, hence × 1024. When the line is absent the result is 0, which makes
// MemoryCost stop loading at once.
std::uint64_t availableMemoryBytes()
{
    std::istringstream info (readWhole ("/proc/meminfo"));
    for (std::string line; std::getline (info, line);)
        if (line.rfind ("MemAvailable:", 0) == 0)
            return std::strtoull (line.c_str() + std::strlen ("MemAvailable:"), nullptr, 10) * 1024ull;
    return 0;
}

std::vector<ThreadName> listThreads (int pid)
{
    std::vector<ThreadName> threads;
    for (const auto tid : taskIds (pid))
    {
        auto name = readWhole ("/proc/" + std::to_string (pid) + "/task/" + std::to_string (tid) + "/comm");
        // comm ends with a newline.
        while (! name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        threads.push_back ({ tid, name });
    }
    return threads;
}

// The kernel's thread ID, which is not the pthread_t.
int currentThreadId() { return (int) syscall (SYS_gettid); }

// Linux limits names to 15 characters. The call's result is ignored.
void nameCurrentThread (const char* name) { pthread_setname_np (pthread_self(), name); }

int findXServerPid (const std::string& display)
{
    if (auto* dir = opendir ("/proc"))
    {
        int found = 0;
        while (auto* entry = readdir (dir))
        {
            if (! (entry->d_name[0] >= '0' && entry->d_name[0] <= '9'))
                continue;

            // The command line's arguments are separated by NULs: the program, then its display.
            const auto command = readWhole (std::string ("/proc/") + entry->d_name + "/cmdline");
            std::vector<std::string> arguments;
            for (size_t start = 0; start < command.size();)
            {
                const auto end = command.find ('\0', start);
                arguments.push_back (command.substr (start, end == std::string::npos ? std::string::npos : end - start));
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }

            // A substring match, so a full path to Xvfb matches too. When several processes match,
            // the last one read wins.
            if (arguments.size() >= 2 && arguments[0].find ("Xvfb") != std::string::npos && arguments[1] == display)
                found = std::atoi (entry->d_name);
        }
        closedir (dir);
        return found;
    }
    return 0;
}

} // namespace hostbench
