#pragma once

// A host's audio thread for tests through the VST3 (tests/host/MinimalVst3Host): a -12 dBFS 440 Hz sine
// at 48 kHz through the plug-in, stereo, block after block, keeping the left output.
#include "host/MinimalVst3Host.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace host_test
{
// It plays up to the block the host allows, as fast as it can or, while paced, one block every
// `paceMicroseconds` (real time: the block's duration).
class SineAudioThread
{
public:
    SineAudioThread (minimal_vst3::Plugin& p, int samplesPerBlock, std::size_t totalBlocks) : plugin (p), blockSize (samplesPerBlock)
    {
        output.resize (totalBlocks * (std::size_t) blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~SineAudioThread()
    {
        quit = true;
        thread.join();
    }

    // Lets the thread play `blocks` more from the last allowed one; waits until it has, when asked.
    void allow (std::size_t blocks) { allowed = std::min (allowed.load() + blocks, output.size() / (std::size_t) blockSize); }
    void waitForAllowed() const
    {
        while (played.load() < allowed.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    void playAndWait (std::size_t blocks)
    {
        allow (blocks);
        waitForAllowed();
    }
    // Returns as soon as the block being played has ended.
    void waitForBlockEnd() const
    {
        for (const auto block = played.load(); played.load() == block && played.load() < allowed.load();)
            std::this_thread::yield();
    }
    std::size_t samplesPlayed() const { return played.load() * (std::size_t) blockSize; }
    bool full() const { return allowed.load() * (std::size_t) blockSize >= output.size(); }

    std::atomic<int> paceMicroseconds { 0 };
    std::vector<float> output;

private:
    void run()
    {
        const auto amplitude = std::pow (10.0, -12.0 / 20.0);
        const auto increment = juce::MathConstants<double>::twoPi * 440.0 / rate;
        std::vector<float> left ((std::size_t) blockSize), right ((std::size_t) blockSize);
        float* channels[] = { left.data(), right.data() };
        double phase = 0.0;
        auto due = std::chrono::steady_clock::now();
        while (! quit)
        {
            const auto block = played.load();
            if (block >= allowed.load())
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                due = std::chrono::steady_clock::now();
                continue;
            }
            for (int i = 0; i < blockSize; ++i)
            {
                left[(std::size_t) i] = right[(std::size_t) i] = (float) (amplitude * std::sin (phase));
                phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);
            }
            plugin.process (channels, blockSize);
            std::copy (left.begin(), left.end(), output.begin() + (std::ptrdiff_t) (block * (std::size_t) blockSize));
            played = block + 1;
            if (const auto pace = paceMicroseconds.load(); pace > 0)
            {
                due += std::chrono::microseconds (pace);
                std::this_thread::sleep_until (due);
            }
            else
            {
                due = std::chrono::steady_clock::now();
            }
        }
    }

    static constexpr double rate = 48000.0;
    minimal_vst3::Plugin& plugin;
    const int blockSize;
    std::atomic<std::size_t> allowed { 0 }, played { 0 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

} // namespace host_test
