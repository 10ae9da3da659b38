/*
 * Replaces the global operator new and new[] so that each allocation first calls count(), which
 * adds to a per-thread tally only while that thread's counting flag is set; with
 * KV_COUNT_C_ALLOCATIONS the C allocation functions are replaced the same way.
 * ScopedAllocationCounter records the tally and sets the flag when made, then puts the old flag
 * back when destroyed, so nested counters each see their own difference. Every delete goes to
 * std::free, which matches memory from either raw allocator.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if KV_COUNT_C_ALLOCATIONS
 #include <cerrno>

// glibc's own allocator, under the names it exports for replacements like the one below.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);
#endif

namespace
{
// Per thread, so allocations made by other threads while a counter lives are not counted.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void count() noexcept
{
    if (counting)
        ++allocations;
}

// Goes straight to glibc when malloc is replaced, so one operator new is counted once and not
// again through the replaced malloc.
void* rawAllocate (std::size_t size) noexcept
{
#if KV_COUNT_C_ALLOCATIONS
    return __libc_malloc (size);
#else
    return std::malloc (size);
#endif
}

void* rawAllocateAligned (std::size_t align, std::size_t size) noexcept
{
#if KV_COUNT_C_ALLOCATIONS
    return __libc_memalign (align, size);
#else
    return std::aligned_alloc (align, size);
#endif
}

void* allocate (std::size_t size)
{
    count();
    // operator new must return a distinct non-null pointer for size zero, while malloc (0) may
    // return null, which would be taken for failure.
    if (size == 0)
        size = 1;
    if (void* p = rawAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    count();
    auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 64
    // become (100 + 63) / 64 * 64 = 128.
    size = (size + align - 1) / align * align;
    // A zero size stays zero after rounding, so one alignment's worth is asked for instead.
    if (void* p = rawAllocateAligned (align, size == 0 ? align : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if KV_COUNT_C_ALLOCATIONS
// C allocations count too: the C library's own (an atexit registration, a stream buffer) and those of
// libraries that never go through operator new. Replacing these is how glibc is meant to be given
// another allocator; every other library, a loaded plug-in among them, binds to them first.
extern "C"
{
void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }

void* memalign (std::size_t align, std::size_t size)
{
    count();
    return __libc_memalign (align, size);
}

void* aligned_alloc (std::size_t align, std::size_t size)
{
    count();
    return __libc_memalign (align, size);
}

int posix_memalign (void** out, std::size_t align, std::size_t size)
{
    // Invalid alignments are rejected before counting, so they add nothing: 24 & 23 is 16, so an
    // alignment of 24 gives EINVAL.
    if (align < sizeof (void*) || (align & (align - 1)) != 0)
        return EINVAL;
    count();
    void* p = __libc_memalign (align, size);
    // A null result for a zero size counts as success and stores null in *out.
    if (p == nullptr && size != 0)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

// The tally is never reset; each counter measures from this snapshot.
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = wasCounting; }

std::size_t ScopedAllocationCounter::getAllocations() const { return allocations - startCount; }

bool ScopedAllocationCounter::countsCAllocations()
{
#if KV_COUNT_C_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms reuse allocate, so they are counted too, and turn its bad_alloc into null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
