#include "framework/zod_dsp/ForkFreeMemory.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <pthread.h>
 #include <sys/mman.h>
#endif

namespace zod::dsp::fork_free
{
namespace
{
constexpr size_t pageBytes = 4096;
constexpr size_t smallestBlock = 64;
constexpr size_t largestBlock = 16384;

size_t roundToPages (size_t bytes) noexcept { return (bytes + pageBytes - 1) / pageBytes * pageBytes; }

size_t classOf (size_t bytes) noexcept
{
    size_t c = 0;
    for (auto size = smallestBlock; size < bytes; size *= 2)
        ++c;
    return c;
}

// Blocks in use and mappings of their own, in bytes (bytesInUse()).
std::atomic<size_t> inUse { 0 };
} // namespace

size_t bytesInUse() noexcept { return inUse.load (std::memory_order_relaxed); }

#if ZOD_FORK_FREE_ON_HEAP
// Sanitizer builds: heap blocks aligned as the pools' would be (a block on its size, up to a page),
// counted at the size the pools would hold, written through once.
namespace
{
void* heapBlock (size_t bytes, size_t alignment) noexcept
{
    void* memory = nullptr;
    if (posix_memalign (&memory, alignment, juce::jmax ((size_t) 1, bytes)) != 0)
        return nullptr;
    for (size_t offset = 0; offset < bytes; offset += pageBytes)
        static_cast<volatile char*> (memory)[offset] = 0;
    return memory;
}
} // namespace

void* mapPages (size_t bytes, Contents) noexcept
{
    if (bytes == 0)
        return nullptr;
    auto* memory = heapBlock (bytes, pageBytes);
    if (memory == nullptr)
        return nullptr;
    // As fresh pages: zeros.
    std::memset (memory, 0, bytes);
    inUse.fetch_add (roundToPages (bytes), std::memory_order_relaxed);
    return memory;
}

void unmapPages (void* memory, size_t bytes, Contents) noexcept
{
    if (memory == nullptr)
        return;
    std::free (memory);
    inUse.fetch_sub (roundToPages (bytes), std::memory_order_relaxed);
}

void* allocate (size_t bytes, Contents)
{
    const auto held = bytes > largestBlock ? roundToPages (bytes) : smallestBlock << classOf (bytes);
    auto* memory = heapBlock (bytes, juce::jmin (held, pageBytes));
    if (memory == nullptr)
        throw std::bad_alloc();
    inUse.fetch_add (held, std::memory_order_relaxed);
    return memory;
}

void deallocate (void* memory, size_t bytes, Contents) noexcept
{
    if (memory == nullptr)
        return;
    std::free (memory);
    inUse.fetch_sub (bytes > largestBlock ? roundToPages (bytes) : smallestBlock << classOf (bytes), std::memory_order_relaxed);
}

// Heap blocks need no fork handlers: a child's copy of them is the ordinary heap's.
void watchForks() noexcept {}
#else
namespace
{
// 64, 128, ... 16384 bytes.
constexpr size_t numClasses = 9;
constexpr size_t chunkBytes = 65536;

// A mapping the pools keep track of; the list's nodes live on the ordinary heap, which a child shares.
struct Region
{
    char* start;
    size_t bytes;
    Region* next;
};

// Blocks of one size each, carved from chunks: free blocks hold the next free one. A pool's chunks
// stay mapped while any of its blocks is in use, and are all unmapped when the last one is freed.
struct Pool
{
    std::array<void*, numClasses> free {};
    Region* chunks = nullptr;
    size_t blocksInUse = 0;
};

// Constant-initialised and never torn down: blocks may be freed from static destructors, in any order.
struct State
{
    std::mutex lock;
    std::array<Pool, 2> pools {};
    // Blocks of objects larger than a chunk's blocks, each on a mapping of its own.
    Region* objectMappings = nullptr;
    // While a fork is under way: the objects' memory as it was when the fork began.
    char* copy = nullptr;
    size_t copyBytes = 0;
};
static_assert (std::is_trivially_destructible_v<State>);
State state;

Pool& poolOf (Contents contents) noexcept { return state.pools[contents == Contents::objects ? 0 : 1]; }

void* mapResident (size_t bytes) noexcept
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
   #if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;
   #endif
    auto* mapped = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
   #if defined(MADV_WIPEONFORK)
    // The child gets zeroed pages of its own at the same addresses; the parent's stay writable, never
    // marked copy-on-write. (A kernel older than 4.14 refuses: the pages are then shared as usual.)
    madvise (mapped, bytes, MADV_WIPEONFORK);
   #endif
    // A write to every page here: under a hypervisor with shadow page tables a populated page still
    // costs microseconds at its first write, which would otherwise land on the audio thread.
    for (size_t offset = 0; offset < bytes; offset += pageBytes)
        static_cast<volatile char*> (mapped)[offset] = 0;
    return mapped;
#else
    auto* memory = std::aligned_alloc (pageBytes, roundToPages (bytes));
    if (memory != nullptr)
        std::memset (memory, 0, roundToPages (bytes));
    return memory;
#endif
}

void unmap (void* memory, size_t bytes) noexcept
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    munmap (memory, bytes);
#else
    juce::ignoreUnused (bytes);
    std::free (memory);
#endif
}

// Under the lock. False where there is no memory for the node.
bool track (Region*& list, void* start, size_t bytes) noexcept
{
    auto* region = new (std::nothrow) Region { static_cast<char*> (start), bytes, list };
    if (region == nullptr)
        return false;
    list = region;
    return true;
}

// Under the lock.
void forget (Region*& list, void* start) noexcept
{
    for (auto** link = &list; *link != nullptr; link = &(*link)->next)
        if ((*link)->start == start)
        {
            auto* region = *link;
            *link = region->next;
            delete region;
            return;
        }
}

// Under the lock: the pool's last block was freed.
void releaseChunks (Pool& pool) noexcept
{
    while (pool.chunks != nullptr)
    {
        auto* region = pool.chunks;
        unmap (region->start, region->bytes);
        pool.chunks = region->next;
        delete region;
    }
    pool.free = {};
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
// Every mapping of objects, in one order: the chunks, then the mappings of their own.
template <typename Visit>
void forEachObjectRegion (Visit&& visit) noexcept
{
    for (auto* region = poolOf (Contents::objects).chunks; region != nullptr; region = region->next)
        visit (*region);
    for (auto* region = state.objectMappings; region != nullptr; region = region->next)
        visit (*region);
}

// Before a fork, on the forking thread: no other thread is inside the pools while the fork copies the
// process, and the objects' memory is copied where the child will find it.
void beforeFork() noexcept
{
    state.lock.lock();
    size_t total = 0;
    forEachObjectRegion ([&] (const Region& region) { total += region.bytes; });
    if (total == 0)
        return;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
   #if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;
   #endif
    auto* copy = mmap (nullptr, total, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (copy == MAP_FAILED)
        return;
    state.copy = static_cast<char*> (copy);
    state.copyBytes = total;
    size_t offset = 0;
    forEachObjectRegion ([&] (const Region& region)
    {
        std::memcpy (state.copy + offset, region.start, region.bytes);
        offset += region.bytes;
    });
}

void dropCopy() noexcept
{
    if (state.copy != nullptr)
        munmap (state.copy, state.copyBytes);
    state.copy = nullptr;
    state.copyBytes = 0;
}

void afterForkInParent() noexcept
{
    dropCopy();
    state.lock.unlock();
}

// The child's mappings are all there, zeroed: the objects get their copy back; the free blocks of
// numbers, whose links were zeroed, are forgotten (their chunks go when the last block in use does).
void afterForkInChild() noexcept
{
    if (state.copy != nullptr)
    {
        size_t offset = 0;
        forEachObjectRegion ([&] (const Region& region)
        {
            std::memcpy (region.start, state.copy + offset, region.bytes);
            offset += region.bytes;
        });
    }
    dropCopy();
    poolOf (Contents::numbers).free = {};
    state.lock.unlock();
}
#endif
} // namespace

// Before the first mapping; never with the lock held (fork runs the handlers under a lock of its own).
void watchForks() noexcept
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    [[maybe_unused]] static const bool watching = pthread_atfork (beforeFork, afterForkInParent, afterForkInChild) == 0;
#endif
}

void* mapPages (size_t bytes, Contents contents) noexcept
{
    if (bytes == 0)
        return nullptr;
    watchForks();
    auto* mapped = mapResident (bytes);
    if (mapped == nullptr)
        return nullptr;
    if (contents == Contents::objects)
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        if (! track (state.objectMappings, mapped, bytes))
        {
            unmap (mapped, bytes);
            return nullptr;
        }
    }
    inUse.fetch_add (roundToPages (bytes), std::memory_order_relaxed);
    return mapped;
}

void unmapPages (void* memory, size_t bytes, Contents contents) noexcept
{
    if (memory == nullptr)
        return;
    if (contents == Contents::objects)
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        forget (state.objectMappings, memory);
    }
    unmap (memory, bytes);
    inUse.fetch_sub (roundToPages (bytes), std::memory_order_relaxed);
}

void* allocate (size_t bytes, Contents contents)
{
    if (bytes > largestBlock)
    {
        if (auto* memory = mapPages (roundToPages (bytes), contents))
            return memory;
        throw std::bad_alloc();
    }

    watchForks();
    const auto c = classOf (bytes);
    const auto size = smallestBlock << c;
    const std::lock_guard<std::mutex> guard (state.lock);
    auto& pool = poolOf (contents);
    if (pool.free[c] == nullptr)
    {
        auto* chunk = static_cast<char*> (mapResident (chunkBytes));
        if (chunk == nullptr)
            throw std::bad_alloc();
        if (! track (pool.chunks, chunk, chunkBytes))
        {
            unmap (chunk, chunkBytes);
            throw std::bad_alloc();
        }
        for (auto offset = chunkBytes; offset >= size; offset -= size)
        {
            auto* block = chunk + offset - size;
            *reinterpret_cast<void**> (block) = pool.free[c];
            pool.free[c] = block;
        }
    }

    auto* block = pool.free[c];
    pool.free[c] = *static_cast<void**> (block);
    ++pool.blocksInUse;
    inUse.fetch_add (size, std::memory_order_relaxed);
    return block;
}

void deallocate (void* memory, size_t bytes, Contents contents) noexcept
{
    if (memory == nullptr)
        return;

    if (bytes > largestBlock)
    {
        unmapPages (memory, roundToPages (bytes), contents);
        return;
    }

    const auto c = classOf (bytes);
    const std::lock_guard<std::mutex> guard (state.lock);
    inUse.fetch_sub (smallestBlock << c, std::memory_order_relaxed);
    auto& pool = poolOf (contents);
    *static_cast<void**> (memory) = pool.free[c];
    pool.free[c] = memory;
    if (--pool.blocksInUse == 0)
        releaseChunks (pool);
}
#endif
} // namespace zod::dsp::fork_free
