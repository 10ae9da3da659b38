#pragma once

// Blocks of a sine at the block rate on a thread of their own, each processed in a real-time
// context, counting what that thread allocates and posts to the message thread. For tests that run
// the audio path while something else happens on the message thread. What a host does on the audio
// thread before a block (its automation) can run in the same context.

#include "support/AllocationCounter.h"
#include "support/MessagePosts.h"
#include "support/RealtimeContext.h"

#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace test_support
{

class RealtimeAudioBlocks
{
public:
    RealtimeAudioBlocks (juce::AudioProcessor& p, int samplesPerBlock, double rate,
                         std::function<void (int block)> beforeEachBlock = {})
        : processor (p), blockLength (samplesPerBlock), blockRate (rate), beforeBlock (std::move (beforeEachBlock)),
          thread ([this] { run(); })
    {
    }

    ~RealtimeAudioBlocks() { stop(); }

    void stop()
    {
        if (! thread.joinable())
            return;
        running = false;
        thread.join();
        // Times are reported, not asserted: a loaded machine delays threads for reasons of its own.
        std::printf ("%d blocks of %.2f ms, longest %.3f ms, %d longer than their duration\n", blocks.load(),
                     1000.0 * blockLength / blockRate, longest.load() * 1000.0, lateBlocks.load());
    }

    std::atomic<std::size_t> allocations { 0 }, posts { 0 };
    std::atomic<int> blocks { 0 }, lateBlocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockLength);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockLength / blockRate);
        auto next = std::chrono::steady_clock::now();
        const ScopedAllocationCounter counter;
        const ScopedMessagePostCounter postCounter;

        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockLength; ++s)
                    buffer.setSample (c, s, 0.1f * std::sin (0.05f * float (s + c)));

            const auto start = std::chrono::steady_clock::now();
            runRealtime ([&]
            {
                if (beforeBlock)
                    beforeBlock (blocks.load());
                processor.processBlock (buffer, midi);
            });
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

            longest = std::max (longest.load(), took.count());
            if (took > period)
                ++lateBlocks;
            ++blocks;

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
        allocations = counter.getAllocations();
        posts = postCounter.getPosts();
    }

    juce::AudioProcessor& processor;
    const int blockLength;
    const double blockRate;
    const std::function<void (int)> beforeBlock;
    std::atomic<bool> running { true };
    std::atomic<double> longest { 0.0 };
    std::thread thread;
};

} // namespace test_support
