#include "devices/delay/RingMemory.h"

#include "framework/zod_dsp/ForkFreeMemory.h"

#include <cerrno>
#include <new>
#include <system_error>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
#endif

RingMemory::RingMemory (size_t slotsToMap, size_t slotBytes)
    : slots (slotsToMap)
{
    if (slotsToMap == 0 || slotBytes == 0 || slotsToMap > std::numeric_limits<size_t>::max() / slotBytes)
        return;

    bytes = slotsToMap * slotBytes;
    memory = zod::dsp::fork_free::mapPages (bytes, zod::dsp::fork_free::Contents::numbers);
    if (memory == nullptr)
        bytes = 0;
}

RingMemory::~RingMemory()
{
    zod::dsp::fork_free::unmapPages (memory, bytes, zod::dsp::fork_free::Contents::numbers);
}

//==============================================================================
RingMemoryRequest::RingMemoryRequest (size_t slotBytesToUse)
    : slotBytes (slotBytesToUse)
{
    worker->add (*this);
}

RingMemoryRequest::~RingMemoryRequest()
{
    worker->remove (*this);
    reset();
}

void RingMemoryRequest::ask (size_t slots) noexcept
{
    if (slots == lastAsked)
        return;

    lastAsked = slots;
    asked.store (slots, std::memory_order_relaxed);
    askNumber.fetch_add (1, std::memory_order_release);
    worker->wake();
}

void RingMemoryRequest::forget() noexcept
{
    lastAsked = 0;
}

std::unique_ptr<RingMemory> RingMemoryRequest::take() noexcept
{
    std::unique_ptr<RingMemory> memory (ready.exchange (nullptr, std::memory_order_acq_rel));
    if (memory == nullptr)
        return memory;
    // Taken memory may have been provided rather than asked for: the next ask counts, whatever its size.
    lastAsked = 0;
    // An ask made while this memory waited to be taken is served now.
    if (askNumber.load (std::memory_order_acquire) != servedNumber.load (std::memory_order_acquire))
        worker->wake();
    return memory;
}

void RingMemoryRequest::retire (std::unique_ptr<RingMemory>& held) noexcept
{
    if (held == nullptr)
        return;

    for (auto& slot : retired)
    {
        RingMemory* empty = nullptr;
        if (slot.compare_exchange_strong (empty, held.get(), std::memory_order_acq_rel))
        {
            held.release();
            worker->wake();
            return;
        }
    }
}

bool RingMemoryRequest::hasRetirementsWaiting() const noexcept
{
    for (const auto& slot : retired)
        if (slot.load (std::memory_order_acquire) != nullptr)
            return true;
    return false;
}

bool RingMemoryRequest::isAwaited() const noexcept
{
    return askNumber.load (std::memory_order_acquire) != servedNumber.load (std::memory_order_acquire);
}

bool RingMemoryRequest::isBusy() const noexcept
{
    return askNumber.load (std::memory_order_acquire) != servedNumber.load (std::memory_order_acquire)
        || ready.load (std::memory_order_acquire) != nullptr || hasRetirementsWaiting();
}

void RingMemoryRequest::reset()
{
    worker->whileIdle ([this]
    {
        asked.store (0);
        askNumber.store (0);
        servedNumber.store (0);
        lastAsked = 0;
        delete ready.exchange (nullptr);
        for (auto& slot : retired)
            delete slot.exchange (nullptr);
    });
}

void RingMemoryRequest::serve()
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr, std::memory_order_acq_rel);

    const auto number = askNumber.load (std::memory_order_acquire);
    if (number == servedNumber.load() || ready.load (std::memory_order_acquire) != nullptr)
        return;

    auto memory = std::make_unique<RingMemory> (asked.load (std::memory_order_relaxed), slotBytes);
    // A refusal is served too: the ring keeps what it has, and a later, different ask tries again.
    // Memory provided meanwhile stays; this goes back.
    RingMemory* empty = nullptr;
    if (! memory->isEmpty() && ready.compare_exchange_strong (empty, memory.get(), std::memory_order_acq_rel))
        memory.release();
    servedNumber.store (number, std::memory_order_release);
}

void RingMemoryRequest::provide (std::unique_ptr<RingMemory> memory)
{
    if (memory == nullptr || memory->isEmpty())
        return;
    // Memory still waiting here was never taken: nobody else holds it.
    delete ready.exchange (memory.release(), std::memory_order_acq_rel);
}

void RingMemoryRequest::serveNow()
{
    worker->whileIdle ([this] { serve(); });
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The process's worker, for the fork handlers. Constant-initialised and never torn down.
std::mutex workerLock;
RingMemoryWorker* currentWorker = nullptr;
} // namespace
#endif

RingMemoryWorker::RingMemoryWorker()
{
#if JUCE_LINUX || JUCE_BSD
    sem_init (&semaphore, 0, 0);
#endif
    thread = std::thread ([this] { run(); });
#if JUCE_LINUX || JUCE_BSD
    // The pools' handlers first: in a child theirs run before these, so the requests (objects in those
    // pools) are back where they were before the fresh thread reads them. Registered without a lock
    // held: fork runs the handlers under a lock of its own, which registering takes.
    zod::dsp::fork_free::watchForks();
    [[maybe_unused]] static const bool watching = pthread_atfork (beforeFork, afterForkInParent, afterForkInChild) == 0;
    const std::lock_guard<std::mutex> guard (workerLock);
    currentWorker = this;
#endif
}

RingMemoryWorker::~RingMemoryWorker()
{
#if JUCE_LINUX || JUCE_BSD
    {
        const std::lock_guard<std::mutex> guard (workerLock);
        currentWorker = nullptr;
    }
#endif
    quitting.store (true);
    wake();
    if (thread.joinable())
        thread.join();
#if JUCE_LINUX || JUCE_BSD
    sem_destroy (&semaphore);
#endif
}

#if JUCE_LINUX || JUCE_BSD
// On the forking thread: waits until the worker serves no request (for one round of serving at most),
// and keeps it from starting one until the fork is done.
void RingMemoryWorker::beforeFork() noexcept
{
    workerLock.lock();
    if (currentWorker != nullptr)
    {
        currentWorker->forkGate.lock();
        currentWorker->lock.lock();
    }
}

void RingMemoryWorker::afterForkInParent() noexcept
{
    if (currentWorker != nullptr)
    {
        currentWorker->lock.unlock();
        currentWorker->forkGate.unlock();
    }
    workerLock.unlock();
}

// In the child, whose only thread is the forking one: the parent's worker thread can be neither joined
// nor detached here, so its handle is dropped as it is (the storage is reused without the destructor,
// which would end the process for a joinable thread). The fresh thread serves at once whatever the
// child's requests wait for.
void RingMemoryWorker::afterForkInChild() noexcept
{
    new (&workerLock) std::mutex();
    auto* worker = currentWorker;
    if (worker == nullptr)
        return;
    new (&worker->forkGate) std::mutex();
    new (&worker->lock) std::mutex();
    sem_init (&worker->semaphore, 0, 0);
    new (&worker->thread) std::thread();
    worker->startThread();
    worker->wake();
}

void RingMemoryWorker::startThread() noexcept
{
    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // No thread: the child's delays keep the memory they have.
    }
}
#endif

void RingMemoryWorker::add (RingMemoryRequest& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    requests.push_back (&request);
}

void RingMemoryWorker::remove (RingMemoryRequest& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    requests.erase (std::remove (requests.begin(), requests.end(), &request), requests.end());
}

void RingMemoryWorker::wake() noexcept
{
#if JUCE_LINUX || JUCE_BSD
    sem_post (&semaphore);
#else
    event.signal();
#endif
}

void RingMemoryWorker::run()
{
#if JUCE_LINUX
    pthread_setname_np (pthread_self(), "Delay memory");
#endif
    while (! quitting.load())
    {
#if JUCE_LINUX || JUCE_BSD
        while (sem_wait (&semaphore) != 0 && errno == EINTR) {}
#else
        event.wait (-1);
#endif
#if JUCE_LINUX || JUCE_BSD
        // A fork waiting for the lock goes first: woken again at once, this thread would otherwise take
        // the lock back before the fork did, round after round.
        {
            const std::lock_guard<std::mutex> gate (forkGate);
        }
#endif
        const std::lock_guard<std::mutex> guard (lock);
        for (auto* request : requests)
            request->serve();
    }
}
