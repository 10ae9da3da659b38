#include "devices/delay/LagrangeDelayLine.h"

#include <cmath>

LagrangeDelayLine::LagrangeDelayLine (int maximumDelayInSamples)
    : totalSize (juce::jmax (4, maximumDelayInSamples + 1))
{
}

void LagrangeDelayLine::setMaximumDelayInSamples (int maximumDelayInSamples) noexcept
{
    totalSize = juce::jmax (4, maximumDelayInSamples + 1);
}

void LagrangeDelayLine::prepare (const juce::dsp::ProcessSpec& spec)
{
    numChannels = (int) spec.numChannels;
    buffer.setSize (numChannels, totalSize);
    buffer.clear();
    channels.assign ((size_t) numChannels, {});
    for (int ch = 0; ch < numChannels; ++ch)
    {
        channels[(size_t) ch].data = buffer.getWritePointer (ch);
        channels[(size_t) ch].size = totalSize;
    }
}

void LagrangeDelayLine::reset() noexcept
{
    for (auto& state : channels)
    {
        state.write = 0;
        state.read = 0;
        state.written = 0;
    }
}

void LagrangeDelayLine::forget() noexcept
{
    // A read pointer level with the write position, as after reset().
    for (auto& state : channels)
    {
        state.read = state.write;
        state.written = 0;
    }
}

float LagrangeDelayLine::slot (const Writer& state, int index) const noexcept
{
    // Age 0 is the newest push; the write position sits one slot below it.
    auto age = index - state.write - 1;
    if (age < 0)
        age += totalSize;

    return age < state.written ? state.data[index] : 0.0f;
}

float LagrangeDelayLine::popSample (int channel, float delayInSamples, bool updateReadPointer) noexcept
{
    if (! isValidChannel (channel))
        return 0.0f;

    const auto& state = channels[(size_t) channel];
    const auto upper = (float) getMaximumDelayInSamples();
    // NaN fails both comparisons and reads at delay 0.
    const auto delay = delayInSamples > 0.0f ? (delayInSamples < upper ? delayInSamples : upper) : 0.0f;

    auto delayInt = (int) std::floor (delay);
    auto delayFrac = delay - (float) delayInt;

    // Keep the fraction in 1 ... 2, where third-order Lagrange interpolation is best behaved.
    if (delayInt >= 1)
    {
        delayFrac += 1.0f;
        --delayInt;
    }

    auto index1 = state.read + delayInt;
    auto index2 = index1 + 1;
    auto index3 = index2 + 1;
    auto index4 = index3 + 1;

    if (index4 >= totalSize)
    {
        index1 %= totalSize;
        index2 %= totalSize;
        index3 %= totalSize;
        index4 %= totalSize;
    }

    const auto value1 = slot (state, index1);
    const auto value2 = slot (state, index2);
    const auto value3 = slot (state, index3);
    const auto value4 = slot (state, index4);

    const auto d1 = delayFrac - 1.0f;
    const auto d2 = delayFrac - 2.0f;
    const auto d3 = delayFrac - 3.0f;

    const auto c1 = -d1 * d2 * d3 / 6.0f;
    const auto c2 = d2 * d3 * 0.5f;
    const auto c3 = -d1 * d3 * 0.5f;
    const auto c4 = d1 * d2 / 6.0f;

    if (updateReadPointer)
        channels[(size_t) channel].advance();

    return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
}

float LagrangeDelayLine::peekSample (int channel, int delayInSamples) const noexcept
{
    if (! isValidChannel (channel))
        return 0.0f;

    const auto& state = channels[(size_t) channel];
    const auto delay = juce::jlimit (0, getMaximumDelayInSamples(), delayInSamples);
    // The slot an interpolated pop at this whole delay weighs by exactly 1.
    auto index = state.read + delay;
    if (index >= totalSize)
        index -= totalSize;

    return slot (state, index);
}
