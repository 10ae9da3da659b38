#pragma once

#include <JuceHeader.h>

#include "engine/movement/SampleCounter.h"
#include "framework/zod_dsp/ForkFreeMemory.h"

#include <cmath>
#include <limits>

// One spoke of the hexagon: a handle at some distance from the centre that the magnet attracts or repels and that
// returns to its rest value once the magnet has left it alone for the hold time.
class VirodudiAxisProcessor
{
public:
    // The engine keeps its axes in an array of their own; the audio thread runs them at every block.
    ZOD_FORK_FREE_NEW

    explicit VirodudiAxisProcessor (int axisIndex);

    // Advances the handle by numSamples and returns the channel value (value - 0.1) / 0.9.
    float update (juce::Point<float> magnet, int numSamples, bool magnetOn);

    bool held = false;          // the hexagon's own sliders drive the channel: no attraction
    float value = 0.0f;         // distance of the handle from the centre, 0.1..1 once attracted
    bool attract = false;       // false: the magnet repels
    float strength = 0.0f;
    float hold = 0.0f;          // samples after the last attraction before the handle returns
    float release = 0.0f;       // time constant of the return, in samples
    float rest = 0.5f;
    juce::Point<float> direction;
    float radius = 1.0f;        // attraction radius in normalised coordinates
    int samplesSinceAttraction = 0;
    int index = 0;

private:
    static constexpr float minimumHandle = 0.1f;
    // The magnet's pull moves a handle at most maximumStep in this many samples, and in a shorter time as
    // far in proportion.
    static constexpr float samplesPerPull = 512.0f;

    // The gravity of the strength it was last computed for: the strength rarely moves between blocks.
    float gravityStrength = std::numeric_limits<float>::quiet_NaN();
    float gravity = 0.0f;

    void attractionStep (juce::Point<float> magnet, juce::Point<float> handle, float distance, float proximity,
                         int numSamples);
};

// Defined here: the engine runs it for every axis in every block.
inline float VirodudiAxisProcessor::update (juce::Point<float> magnet, int numSamples, bool magnetOn)
{
    auto handle = direction * value;
    auto distance = std::hypot (magnet.x - handle.x, magnet.y - handle.y);
    bool returnToRest = true;

    if (distance < radius && magnetOn)
    {
        const auto proximity = 1.0f - distance / radius;
        samplesSinceAttraction = movement::addSaturating (samplesSinceAttraction, numSamples);

        if (! held)
        {
            attractionStep (magnet, handle, distance, proximity, numSamples);
            returnToRest = false;
        }
        else if ((float) samplesSinceAttraction < hold)
        {
            returnToRest = false;
        }
    }
    else
    {
        samplesSinceAttraction = movement::addSaturating (samplesSinceAttraction, numSamples);

        if ((float) samplesSinceAttraction < hold)
            returnToRest = false;
    }

    if (returnToRest && numSamples > 0)
    {
        value = release > 0.0f ? rest + (value - rest) * std::exp (-(float) numSamples / release) : rest;

        handle = direction * value;
        distance = std::hypot (magnet.x - handle.x, magnet.y - handle.y);

        if (distance < radius && magnetOn && ! held)
            attractionStep (magnet, handle, distance, 1.0f - distance / radius, numSamples);
    }

    return (value - minimumHandle) / (1.0f - minimumHandle);
}
