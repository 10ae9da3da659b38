#pragma once

// What the kernel counts for a process and its threads, read from /proc: CPU time, page faults and
// wake-ups. JUCE-free.

#include <cstdint>
#include <string>
#include <vector>

namespace hostbench
{

struct TaskCounters
{
    std::uint64_t cpuNs = 0;             // time on a CPU (schedstat)
    std::uint64_t minorFaults = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t voluntarySwitches = 0; // times the thread went to sleep: its wake-ups
    bool valid = false;
};

TaskCounters readTask (int pid, int tid);

// CPU time of every live thread of a process, summed.
std::uint64_t processCpuNs (int pid);
// CPU time of this process, threads that have ended included.
std::uint64_t ownProcessCpuNs();
// CPU time of the calling thread.
std::uint64_t ownThreadCpuNs();
std::uint64_t residentBytes();
std::uint64_t availableMemoryBytes();

struct ThreadName
{
    int tid = 0;
    std::string name;
};
std::vector<ThreadName> listThreads (int pid);

int currentThreadId();
void nameCurrentThread (const char* name);

// The pid of the X server that serves `display` (":N"), found by its command line; 0 if none.
int findXServerPid (const std::string& display);

} // namespace hostbench
