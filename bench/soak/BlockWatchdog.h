#pragma once

// Catches the audio thread in the act when a block runs long: a thread of its own watches the block's
// start and, past a threshold, interrupts the audio thread with a signal whose handler notes the
// instruction it was at (every millisecond while the block lasts). These are written to the session's
// log once the block has ended, with module and offset and the symbol where one is known. The handler
// does not unwind the stack: that searches every loaded object's unwind tables, milliseconds that would
// land in the very block being measured (perf, with the soak's --profile, gives whole profiles).
//
// The machine holding a thread up shows three ways: the watching thread, at a real-time priority
// above the audio thread's, waking more than 2 ms later than it asked; the audio thread answering the
// stack signal more than 250 µs after it was sent (a running thread answers within tens of
// microseconds); or the fixed loop, timed by the audio thread's own CPU clock in the block, taking
// more than twice its fastest time (the CPU ran the thread for less than its clock counted). A block
// any of these happens in says more about the machine than about the code it ran.

#include <atomic>
#include <functional>
#include <cstdint>
#include <thread>

namespace soak
{

class BlockWatchdog
{
public:
    // Blocks longer than `thresholdMicroseconds` are sampled every `everyMicroseconds`.
    BlockWatchdog (double thresholdMicroseconds, double everyMicroseconds);
    ~BlockWatchdog();

    void start (int audioThreadId);
    void stop();

    // Audio thread, around each block.
    void blockStarted (double monotonicMicroseconds) noexcept { blockStart.store (monotonicMicroseconds); }
    void blockEnded() noexcept { blockStart.store (0.0); }
    // Audio thread, after a block: whether the machine held the watching thread up at any moment
    // between the two times (of the monotonic clock), or holds it up now.
    bool machineHeldUpDuring (double fromMicroseconds, double toMicroseconds) const noexcept;

private:
    void run();
    // Sleeps, or works, and notes a return later than it should be.
    void nap (double microseconds);
    void timed (double expectedMicroseconds, const std::function<void()>& work);
    bool report (double startedAt, double lasted, int samples);

    const double threshold, every;
    std::atomic<double> blockStart { 0.0 };
    std::atomic<bool> stopping { false };

    // The moments the machine held the watching thread up, in a ring; and the latest time by which the
    // thread should be back from its current nap or work (none between them).
    struct HeldUp
    {
        std::atomic<double> from { 0.0 }, to { 0.0 };
    };
    static constexpr int heldUpKept = 64;
    HeldUp heldUp[heldUpKept];
    std::atomic<int> heldUpCount { 0 };
    std::atomic<double> wakeDue { 1.0e300 };
    int tid = 0;
    int reported = 0;
    std::thread thread;
};

} // namespace soak
