#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <semaphore.h>
#endif

// Memory for the delay lines: whole pages from the system, resident before the audio thread sees
// them (its first writes take no page faults), zeroed, and never shared with a child process, which
// finds them zeroed (see ForkFreeMemory.h).
class RingMemory
{
public:
    // `slots` slots of `slotBytes` bytes each; empty where the system refuses.
    RingMemory (size_t slots, size_t slotBytes);
    ~RingMemory();

    void* data() const noexcept { return memory; }
    size_t getNumSlots() const noexcept { return memory != nullptr ? slots : 0; }
    size_t getSizeInBytes() const noexcept { return bytes; }
    bool isEmpty() const noexcept { return memory == nullptr; }

private:
    void* memory = nullptr;
    size_t slots = 0;
    size_t bytes = 0;

    JUCE_DECLARE_NON_COPYABLE (RingMemory)
};

class RingMemoryWorker;

// One ring's memory between the audio thread and the worker that maps it: the audio thread asks for a
// number of slots, the worker maps them and leaves them ready, the audio thread takes them and hands
// back the memory they replace, which the worker frees. No step on the audio thread waits, locks or
// allocates.
class RingMemoryRequest
{
public:
    explicit RingMemoryRequest (size_t slotBytes);
    ~RingMemoryRequest();

    // Audio thread. Asks for `slots` slots; asking again for as many changes nothing until forget() or
    // memory is taken.
    void ask (size_t slots) noexcept;
    // Audio thread: the memory asked for is no longer wanted; the next ask, of any size, counts.
    void forget() noexcept;
    // Memory the worker has mapped since the last ask, or null.
    std::unique_ptr<RingMemory> take() noexcept;
    // Hands memory back to be freed off the audio thread. Memory that finds every slot of the hand-back
    // taken stays with the caller's `held` and goes at a later call.
    void retire (std::unique_ptr<RingMemory>& held) noexcept;
    bool hasRetirementsWaiting() const noexcept;
    // True while an ask waits for the worker, mapped memory waits to be taken, or retired memory waits
    // to be freed.
    bool isBusy() const noexcept;
    // True while the worker has not served the last ask.
    bool isAwaited() const noexcept;

    // Drops every ask, ready memory and retired memory; only while the audio thread does not use the
    // request (prepare, destruction).
    void reset();

    // Any thread but the audio thread: memory mapped there, for the ring to take as it takes what the
    // worker maps. It replaces memory still waiting to be taken.
    void provide (std::unique_ptr<RingMemory> memory);
    // Where waiting is allowed (an offline render): what the worker would do for this request, done
    // now, on this thread: the last ask mapped and waiting to be taken, retired memory freed.
    void serveNow();

private:
    friend class RingMemoryWorker;
    // Worker: maps what was asked for and frees what came back.
    void serve();

    const size_t slotBytes;
    // Each new ask has its own number; the worker serves the newest one it has not served.
    std::atomic<size_t> asked { 0 };
    std::atomic<unsigned int> askNumber { 0 };
    std::atomic<unsigned int> servedNumber { 0 }; // written by the worker only
    size_t lastAsked = 0; // audio thread only
    std::atomic<RingMemory*> ready { nullptr };
    std::array<std::atomic<RingMemory*>, 4> retired {};
    juce::SharedResourcePointer<RingMemoryWorker> worker;

    JUCE_DECLARE_NON_COPYABLE (RingMemoryRequest)
};

// The background thread, one per process, that maps and frees ring memory for every delay. It sleeps on
// a semaphore, which the audio thread posts without taking a lock.
//
// A fork waits until the worker serves no request (the forking thread holds its lock across the fork),
// so a child never finds the lock held or a request half served. A child forked without exec, where
// the worker's thread stayed in the parent, gets a fresh lock, semaphore and thread, which serves every
// request the child finds, the parent's instances' among them, asks made before the fork included.
class RingMemoryWorker
{
public:
    RingMemoryWorker();
    ~RingMemoryWorker();

    void add (RingMemoryRequest& request);
    void remove (RingMemoryRequest& request);
    // Any thread, the audio thread included.
    void wake() noexcept;
    // Runs `f` while the worker serves no request.
    template <typename Function>
    void whileIdle (Function&& f)
    {
        const std::lock_guard<std::mutex> guard (lock);
        f();
    }

private:
    void run();
    void startThread() noexcept;

    static void beforeFork() noexcept;
    static void afterForkInParent() noexcept;
    static void afterForkInChild() noexcept;

    std::mutex lock;
    // Held by a fork before it takes the lock; the thread passes through it before taking the lock.
    std::mutex forkGate;
    std::vector<RingMemoryRequest*> requests;
    std::atomic<bool> quitting { false };
#if JUCE_LINUX || JUCE_BSD
    sem_t semaphore;
#else
    juce::WaitableEvent event;
#endif
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (RingMemoryWorker)
};
