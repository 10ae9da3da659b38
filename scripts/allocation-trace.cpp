// A preloaded shim that logs every allocation of 1 MiB or more, with its backtrace, and its release,
// so that a step in a long run's heap can be traced to the code that made it.
//
//   g++ -O2 -shared -fPIC -o allocation-trace.so scripts/allocation-trace.cpp -ldl
//   KV_ALLOCATION_TRACE=/tmp/trace LD_PRELOAD=./allocation-trace.so program ...
//   scripts/allocation-trace.py /tmp/trace.<pid>     (what is still held at the end, by backtrace)
//
// Allocations go to glibc's own functions, so the allocator's behaviour is unchanged; small ones cost
// one comparison more. A process without KV_ALLOCATION_TRACE logs nothing. Each line is
//   A <seconds> <address> <bytes> <kind>      then the backtrace's frames, one per line, "  " first
//   F <seconds> <address> <bytes> <kind>
// and the process's memory map goes to <file>.maps when it ends and after the first allocations.

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
constexpr size_t big = 1u << 20;
int logFd = -1;
char path[512];
pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;
thread_local bool inside = false;
timespec started {};
int eventsLogged = 0;

using MmapFn = void* (*) (void*, size_t, int, int, int, off_t);
using MunmapFn = int (*) (void*, size_t);
MmapFn realMmap = nullptr;
MunmapFn realMunmap = nullptr;

double seconds()
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) (now.tv_sec - started.tv_sec) + 1e-9 * (double) (now.tv_nsec - started.tv_nsec);
}

void copyMaps()
{
    char mapsPath[600];
    snprintf (mapsPath, sizeof mapsPath, "%s.maps", path);
    const int in = open ("/proc/self/maps", O_RDONLY);
    const int out = open (mapsPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[8192];
    ssize_t n = 0;
    while (in >= 0 && out >= 0 && (n = read (in, buffer, sizeof buffer)) > 0)
        if (write (out, buffer, (size_t) n) != n)
            break;
    if (in >= 0)
        close (in);
    if (out >= 0)
        close (out);
}

void logEvent (char what, void* address, size_t bytes, const char* kind)
{
    if (logFd < 0 || inside || address == nullptr)
        return;
    inside = true;
    pthread_mutex_lock (&logLock);
    char line[160];
    const int n = snprintf (line, sizeof line, "%c %.3f %p %zu %s\n", what, seconds(), address, bytes, kind);
    if (write (logFd, line, (size_t) n) != n)
        logFd = -1;
    if (what == 'A' && logFd >= 0)
    {
        void* frames[40];
        const int count = backtrace (frames, 40);
        // Frame 0 is this function and 1 the interposed call.
        for (int i = 2; i < count; ++i)
        {
            const int m = snprintf (line, sizeof line, "  %p\n", frames[i]);
            if (write (logFd, line, (size_t) m) != m)
                break;
        }
    }
    ++eventsLogged;
    if (eventsLogged == 50 || eventsLogged == 500 || eventsLogged == 5000)
        copyMaps();
    pthread_mutex_unlock (&logLock);
    inside = false;
}

__attribute__ ((constructor)) void startTrace()
{
    clock_gettime (CLOCK_MONOTONIC, &started);
    realMmap = (MmapFn) dlsym (RTLD_NEXT, "mmap");
    realMunmap = (MunmapFn) dlsym (RTLD_NEXT, "munmap");
    const char* stem = getenv ("KV_ALLOCATION_TRACE");
    if (stem == nullptr || *stem == 0)
        return;
    // backtrace() loads its unwinder on first use, which allocates: done once here, untraced.
    void* frames[4];
    inside = true;
    backtrace (frames, 4);
    inside = false;
    snprintf (path, sizeof path, "%s.%d", stem, (int) getpid());
    logFd = open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

__attribute__ ((destructor)) void endTrace()
{
    if (logFd >= 0)
        copyMaps();
}
} // namespace

extern "C"
{
void* malloc (size_t bytes)
{
    void* p = __libc_malloc (bytes);
    if (bytes >= big)
        logEvent ('A', p, bytes, "malloc");
    return p;
}

void* calloc (size_t count, size_t size)
{
    void* p = __libc_calloc (count, size);
    if (count * size >= big)
        logEvent ('A', p, count * size, "calloc");
    return p;
}

void free (void* p)
{
    if (p != nullptr && logFd >= 0)
    {
        const size_t usable = malloc_usable_size (p);
        if (usable >= big)
            logEvent ('F', p, usable, "free");
    }
    __libc_free (p);
}

void* realloc (void* p, size_t bytes)
{
    const size_t before = (p != nullptr && logFd >= 0) ? malloc_usable_size (p) : 0;
    void* q = __libc_realloc (p, bytes);
    if (q == nullptr && bytes != 0)
        return q;
    if (before >= big)
        logEvent ('F', p, before, "realloc");
    if (bytes >= big)
        logEvent ('A', q, bytes, "realloc");
    return q;
}

void* memalign (size_t alignment, size_t bytes)
{
    void* p = __libc_memalign (alignment, bytes);
    if (bytes >= big)
        logEvent ('A', p, bytes, "memalign");
    return p;
}

void* aligned_alloc (size_t alignment, size_t bytes) { return memalign (alignment, bytes); }

int posix_memalign (void** out, size_t alignment, size_t bytes)
{
    void* p = memalign (alignment, bytes);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void* valloc (size_t bytes) { return memalign ((size_t) sysconf (_SC_PAGESIZE), bytes); }

void* mmap (void* address, size_t bytes, int protection, int flags, int fd, off_t offset)
{
    if (realMmap == nullptr)
        realMmap = (MmapFn) dlsym (RTLD_NEXT, "mmap");
    void* p = realMmap (address, bytes, protection, flags, fd, offset);
    if (p != MAP_FAILED && bytes >= big)
        logEvent ('A', p, bytes, fd < 0 ? "mmap-anonymous" : "mmap-file");
    return p;
}

void* mmap64 (void* address, size_t bytes, int protection, int flags, int fd, off_t offset)
{
    return mmap (address, bytes, protection, flags, fd, offset);
}

int munmap (void* address, size_t bytes)
{
    if (realMunmap == nullptr)
        realMunmap = (MunmapFn) dlsym (RTLD_NEXT, "munmap");
    if (bytes >= big)
        logEvent ('F', address, bytes, "munmap");
    return realMunmap (address, bytes);
}
}
