#pragma once

// Writes random values into random parameters from its own thread until destroyed, as an automation
// lane or a control surface would while the audio thread runs.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class ParameterWriter
{
public:
    ParameterWriter (const std::vector<juce::AudioProcessorParameter*>& targetsIn, int seed)
        : targets (targetsIn), random (seed)
    {
        thread = std::thread ([this] { run(); });
        // On a loaded machine the thread may start late: make sure it races the blocks.
        for (int wait = 0; wait < 10000 && writes.load() < 16; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~ParameterWriter()
    {
        stop = true;
        thread.join();
    }

    int getWrites() const { return writes.load(); }

private:
    void run()
    {
        while (! stop && ! targets.empty())
        {
            targets[(size_t) random.nextInt ((int) targets.size())]->setValueNotifyingHost (random.nextFloat());
            if ((++writes & 63) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    }

    std::vector<juce::AudioProcessorParameter*> targets;
    juce::Random random;
    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::thread thread;
};
