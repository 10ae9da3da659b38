/*
 * Moves one axis handle each block: the magnet pulls it toward the magnet's projection on the
 * axis, or pushes it to an end, by a step scaled by alignment, proximity and gravity and capped
 * per sample.
 */
#include "engine/movement/VirodudiAxisProcessor.h"

#include <cmath>

namespace
{
constexpr float maximumStep = 0.05f;

// Built when the library loads: a function-local static would be built, and its destructor
// registered with an allocation, on the audio thread's first call.
const juce::NormalisableRange<float> gravityRangeValues (0.00017f, 0.1f, 0.0f, 0.35f);

const juce::NormalisableRange<float>& gravityRange() noexcept { return gravityRangeValues; }
} // namespace

VirodudiAxisProcessor::VirodudiAxisProcessor (int axisIndex) : index (axisIndex)
{
    // Spokes are pi / 3 apart: index 0 points at -120 degrees, index 2 along +x.
    const auto angle = (float) axisIndex * 1.0471976f - 2.0943952f;
    direction = { std::cos (angle), std::sin (angle) };
}

void VirodudiAxisProcessor::attractionStep (juce::Point<float> magnet, juce::Point<float> handle, float distance,
                                           float proximity, int numSamples)
{
    samplesSinceAttraction = 0;

    const auto magnetLength = std::hypot (magnet.x, magnet.y);
    const auto handleLength = std::hypot (handle.x, handle.y);
    auto alignment = 1.0f;

    if (magnetLength > 0.0f && handleLength > 0.0f)
        alignment = std::abs (magnet.x * handle.x + magnet.y * handle.y) / (magnetLength * handleLength);

    if (! (strength == gravityStrength))
    {
        const auto s2 = strength * strength;
        // Strength to the fourth power through the skewed range: 0 gives 0.00017, 1 gives 0.1.
        gravity = gravityRange().convertFrom0to1 (s2 * s2);
        gravityStrength = strength;
    }
    const auto projection = magnet.x * direction.x + magnet.y * direction.y;
    const auto near = juce::jmax (distance, 0.04f);
    // The pull halves where near squared equals gravity; the 0.04 floor bounds k.
    const auto k = alignment * std::pow (proximity, 0.2f) * (1.0f / (near * near / gravity + 1.0f));

    float offset;
    if (attract)
        offset = projection - value;
    else
        offset = value < projection ? -value : 1.0f - value;

    // Example: 256 samples give share 0.5, so a step of at most 0.025.
    const auto share = (float) juce::jmax (0, numSamples) / samplesPerPull;
    const auto largest = maximumStep * share;
    const auto step = juce::jlimit (-largest, largest, offset * k * share);
    auto newValue = juce::jlimit (value - radius, value + radius, value + step);
    newValue = juce::jlimit (minimumHandle, 1.0f, newValue);

    // A non-finite result keeps the old value.
    if (std::isfinite (newValue))
        value = newValue;
}
