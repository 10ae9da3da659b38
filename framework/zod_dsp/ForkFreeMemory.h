#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

// Memory the audio thread writes: pages of mappings of their own, resident before the audio thread
// sees them and never shared copy-on-write with a child process. A host that forks while audio runs
// (to scan plug-ins or start a helper) would otherwise leave every page it shares with the child
// copy-on-write, and the audio thread's next write to each would take a page fault.
//
// A child forked without exec still finds this memory where it was: blocks of objects hold a copy
// made at the fork (so the parent's instances keep working there, and the child can make its own);
// blocks of numbers hold zeros (silence in the parent's buffers and rings). The copy is taken by the
// forking thread, not the audio thread. Each small-block pool unmaps its chunks once its last block
// is freed, so a library unloaded after its last instance leaves nothing mapped.
//
// allocate(), deallocate() and the mapping of objects lock: never on the audio thread (prepare,
// construction, destruction).
//
// AddressSanitizer and LeakSanitizer builds (ZOD_FORK_FREE_ON_HEAP) take every block, and every
// mapping, from the ordinary heap instead, aligned and written through as above: the sanitizers then
// check each block's edges, its use after free, and whether anything still points to it, as they do
// any heap block. Nothing is fork-free there: a child shares the pages and finds numbers as they were.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__)
 #define ZOD_FORK_FREE_ON_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  #define ZOD_FORK_FREE_ON_HEAP 1
 #endif
#endif
#if ! defined(ZOD_FORK_FREE_ON_HEAP)
 #define ZOD_FORK_FREE_ON_HEAP 0
#endif

namespace zod::dsp::fork_free
{
enum class Contents
{
    // Anything, pointers and objects with virtual functions included: copied into a forked child.
    objects,
    // Numbers only (samples, states, indices): zeroed in a forked child.
    numbers
};

// At least `bytes`, aligned to 64 bytes and more for larger sizes; throws std::bad_alloc where the
// system has no memory left. Blocks of up to 16 KiB come from shared pages of such mappings, larger
// ones from mappings of their own, which deallocate() unmaps. deallocate() takes the size and the
// contents allocate() was given.
void* allocate (size_t bytes, Contents contents = Contents::objects);
void deallocate (void* memory, size_t bytes, Contents contents = Contents::objects) noexcept;

// Whole pages mapped for one owner, written through once; null where the system refuses.
// unmapPages takes the size and the contents mapPages was given.
void* mapPages (size_t bytes, Contents contents) noexcept;
void unmapPages (void* memory, size_t bytes, Contents contents) noexcept;

// Registers the fork handlers, which the first mapping or allocation registers otherwise. Handlers
// registered after these run after them in a child, once the objects are back where they were (and
// before these in the parent, as a fork begins). Never while holding a lock that fork handlers take.
void watchForks() noexcept;

// What the process holds in this memory now: the blocks in use (each at its pool's block size) and
// the mappings of their own, whole pages. For measurements; a forked child's count is its parent's.
size_t bytesInUse() noexcept;

// Types that hold numbers only: the arithmetic ones, and structs of numbers that say so by
// specialising this (a forked child finds them zeroed; nothing copies them at a fork).
template <typename T>
struct HoldsNumbersOnly : std::is_arithmetic<T>
{
};

// A standard allocator on this memory, for containers the audio thread writes into.
template <typename T>
struct Allocator
{
    using value_type = T;
    // Anything but numbers may hold a pointer.
    static constexpr Contents contents = HoldsNumbersOnly<T>::value ? Contents::numbers : Contents::objects;

    Allocator() noexcept = default;
    template <typename U>
    Allocator (const Allocator<U>&) noexcept {}

    T* allocate (size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof (T))
            throw std::bad_alloc();
        return static_cast<T*> (fork_free::allocate (n * sizeof (T), contents));
    }
    void deallocate (T* memory, size_t n) noexcept { fork_free::deallocate (memory, n * sizeof (T), contents); }

    template <typename U>
    bool operator== (const Allocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!= (const Allocator<U>&) const noexcept { return false; }
};

template <typename T>
using Vector = std::vector<T, Allocator<T>>;

// An audio buffer whose samples lie in this memory: each channel starts on 64 bytes. setSize() maps
// anew and clears, off the audio thread; everything else is juce::AudioBuffer's.
template <typename T>
class AudioBuffer : public juce::AudioBuffer<T>
{
public:
    AudioBuffer() = default;
    AudioBuffer (int numChannels, int numSamples) { setSize (numChannels, numSamples); }
    AudioBuffer (const AudioBuffer&) = delete;
    AudioBuffer& operator= (const AudioBuffer&) = delete;
    // The samples stay where they are; only their owner changes.
    AudioBuffer (AudioBuffer&& other) noexcept
        : juce::AudioBuffer<T> (std::move (other)), samples (std::move (other.samples)), channels (std::move (other.channels))
    {
    }
    AudioBuffer& operator= (AudioBuffer&& other) noexcept
    {
        juce::AudioBuffer<T>::operator= (std::move (other));
        samples = std::move (other.samples);
        channels = std::move (other.channels);
        return *this;
    }

    void setSize (int numChannels, int numSamples)
    {
        numChannels = juce::jmax (0, numChannels);
        numSamples = juce::jmax (0, numSamples);
        constexpr auto perLine = (int) (64 / sizeof (T));
        const auto stride = (size_t) ((numSamples + perLine - 1) / perLine * perLine);
        samples.assign (stride * (size_t) numChannels, T());
        channels.assign ((size_t) numChannels, nullptr);
        for (size_t ch = 0; ch < channels.size(); ++ch)
            channels[ch] = samples.data() + ch * stride;
        this->setDataToReferTo (channels.data(), numChannels, numSamples);
    }

private:
    Vector<T> samples;
    std::vector<T*> channels;
};
} // namespace zod::dsp::fork_free

// In a class whose instances the audio thread writes: `new` places them in that memory (placement
// `new` still builds one where its caller says).
#define ZOD_FORK_FREE_NEW                                                                                       \
    static void* operator new (size_t bytes) { return zod::dsp::fork_free::allocate (bytes); }                   \
    static void operator delete (void* memory, size_t bytes) noexcept { zod::dsp::fork_free::deallocate (memory, bytes); } \
    static void* operator new (size_t, void* place) noexcept { return place; }                                    \
    static void operator delete (void*, void*) noexcept {}
