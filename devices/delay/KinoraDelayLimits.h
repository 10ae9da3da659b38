#pragma once

#include <JuceHeader.h>

#include <cmath>

// The longest times the delay device reads, shared by its files (KinoraDelay*.cpp).
namespace kinora_delay_limits
{
// The longest time a control reaches: a synced 1/1 at the slowest tempo that still syncs (20 bpm),
// above the 5 s of the free times. The right channel's offset adds up to 40 ms, the tape's
// modulation up to 50 ms (at full depth), and ping-pong reads two times added together.
constexpr double longestTimeSeconds = 12.0;
constexpr double longestOffsetSeconds = 0.04;
constexpr double longestModulationSeconds = 0.05;
constexpr double longestReadSeconds = 2.0 * (longestTimeSeconds + longestOffsetSeconds + longestModulationSeconds);
// No buffer holds more than the lines do at 192 kHz: longer times land at this many samples.
constexpr int sampleLimit = 1920000;

inline int samplesFor (double seconds, double sampleRate) noexcept
{
    return (int) juce::jlimit (4.0, (double) sampleLimit, std::ceil (seconds * sampleRate));
}
} // namespace kinora_delay_limits
