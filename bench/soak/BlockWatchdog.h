#pragma once

// Catches the audio thread in the act when a block runs long: a thread of its own watches the block's
// start and, past a threshold, interrupts the audio thread with a signal whose handler takes its stack
// (a few times, a few milliseconds apart). The stacks are written to the session's log once the block
// has ended, with the module and offset of each frame and the symbol where one is known.

#include <atomic>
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

private:
    void run();
    bool report (double startedAt, double lasted, int samples);

    const double threshold, every;
    std::atomic<double> blockStart { 0.0 };
    std::atomic<bool> stopping { false };
    int tid = 0;
    int reported = 0;
    std::thread thread;
};

} // namespace soak
