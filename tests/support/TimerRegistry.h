#pragma once

// Every juce::Timer started from outside JUCE's events module (the product's timers and those of
// JUCE's GUI classes), with the rate it runs at. The test and benchmark binaries link with
// --wrap on juce::Timer's start functions and destructor (see their CMakeLists), which routes
// them through this registry. Message thread only, like the timers themselves.

#include <JuceHeader.h>

#include <string>
#include <vector>

namespace test_support::timers
{
struct Running
{
    const juce::Timer* timer = nullptr;
    std::string type;    // the class of the object the timer belongs to
    int intervalMs = 0;
};

// The timers running now.
std::vector<Running> running();

// Callbacks a second that the running timers ask for.
double callbacksPerSecond (const std::vector<Running>& timers);

// Running timers grouped by type: "Type x count at N Hz", one per line.
std::string describe (const std::vector<Running>& timers);
} // namespace test_support::timers
