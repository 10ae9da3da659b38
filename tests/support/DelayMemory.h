#pragma once

// Renders that compare two sessions sample for sample wait, between blocks, for the memory a delay
// asked for: in a session the worker maps it within a block's time, and renders run faster than real
// time, so without the wait what a block reads would depend on how soon the worker ran.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

#include <chrono>
#include <thread>

namespace test_support
{
inline void waitForDelayMemory (PluginAudioProcessor& processor)
{
    const auto waiting = [&processor] { return processor.delayA.isWaitingForMemory() || processor.delayB.isWaitingForMemory(); };
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (waiting() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    ASSERT_FALSE (waiting()) << "the memory worker never served the delay";
}
} // namespace test_support
