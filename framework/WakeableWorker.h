#pragma once

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <utility>

#include <pthread.h>
#include <semaphore.h>

namespace zod
{
// A thread that sleeps until it is woken, then runs its job once for the wakes that came while it
// slept. wake() may be called on the audio thread: it neither locks nor allocates, and posts to a
// semaphore only when the job is not due already. The destructor wakes the thread and joins it at once.
class WakeableWorker
{
public:
    WakeableWorker (const char* threadName, std::function<void()> jobToRun)
        : name (threadName), job (std::move (jobToRun))
    {
        sem_init (&semaphore, 0, 0);
        thread = std::thread ([this] { run(); });
    }

    ~WakeableWorker()
    {
        quitting.store (true);
        sem_post (&semaphore);
        thread.join();
        sem_destroy (&semaphore);
    }

    void wake() noexcept
    {
        if (! due.exchange (true))
            sem_post (&semaphore);
    }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), name);

        for (;;)
        {
            while (sem_wait (&semaphore) != 0 && errno == EINTR) {}

            if (quitting.load())
                return;

            // Cleared first: a wake during the job runs it again.
            if (due.exchange (false))
                job();
        }
    }

    const char* name;
    std::function<void()> job;
    std::atomic<bool> due { false }, quitting { false };
    sem_t semaphore;
    std::thread thread;

    WakeableWorker (const WakeableWorker&) = delete;
    WakeableWorker& operator= (const WakeableWorker&) = delete;
};
} // namespace zod
