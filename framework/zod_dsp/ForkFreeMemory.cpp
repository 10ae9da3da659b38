#include "framework/zod_dsp/ForkFreeMemory.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/mman.h>
#endif

namespace zod::dsp::fork_free
{
namespace
{
constexpr size_t pageBytes = 4096;
constexpr size_t smallestBlock = 64;
constexpr size_t largestBlock = 16384;
// 64, 128, ... 16384 bytes.
constexpr size_t numClasses = 9;
constexpr size_t chunkBytes = 65536;

size_t roundToPages (size_t bytes) noexcept { return (bytes + pageBytes - 1) / pageBytes * pageBytes; }

size_t classOf (size_t bytes) noexcept
{
    size_t c = 0;
    for (auto size = smallestBlock; size < bytes; size *= 2)
        ++c;
    return c;
}

// Blocks of one size each, carved from chunks that stay mapped: free blocks hold the next free one.
// Chunks are never given back; what one instance frees, the next prepare takes again.
struct Pool
{
    std::mutex lock;
    std::array<void*, numClasses> free {};

    static Pool& get()
    {
        static Pool pool;
        return pool;
    }
};
} // namespace

void* mapPages (size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
   #if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;
   #endif
    auto* mapped = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
   #if defined(MADV_DONTFORK)
    madvise (mapped, bytes, MADV_DONTFORK);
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

void unmapPages (void* memory, size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    munmap (memory, bytes);
#else
    juce::ignoreUnused (bytes);
    std::free (memory);
#endif
}

void* allocate (size_t bytes)
{
    if (bytes > largestBlock)
    {
        if (auto* memory = mapPages (roundToPages (bytes)))
            return memory;
        throw std::bad_alloc();
    }

    const auto c = classOf (bytes);
    const auto size = smallestBlock << c;
    auto& pool = Pool::get();
    const std::lock_guard<std::mutex> guard (pool.lock);
    if (pool.free[c] == nullptr)
    {
        auto* chunk = static_cast<char*> (mapPages (chunkBytes));
        if (chunk == nullptr)
            throw std::bad_alloc();
        for (auto offset = chunkBytes; offset >= size; offset -= size)
        {
            auto* block = chunk + offset - size;
            *reinterpret_cast<void**> (block) = pool.free[c];
            pool.free[c] = block;
        }
    }

    auto* block = pool.free[c];
    pool.free[c] = *static_cast<void**> (block);
    return block;
}

void deallocate (void* memory, size_t bytes) noexcept
{
    if (memory == nullptr)
        return;

    if (bytes > largestBlock)
    {
        unmapPages (memory, roundToPages (bytes));
        return;
    }

    const auto c = classOf (bytes);
    auto& pool = Pool::get();
    const std::lock_guard<std::mutex> guard (pool.lock);
    *static_cast<void**> (memory) = pool.free[c];
    pool.free[c] = memory;
}
} // namespace zod::dsp::fork_free
