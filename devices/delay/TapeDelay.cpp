#include "devices/delay/TapeDelay.h"

#include <cmath>

void TapeDelay::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    const auto numChannels = (int) spec.numChannels;

    samples.setSize (numChannels, length);
    positions.setSize (numChannels, length);
    samples.clear();
    positions.clear();

    runningPosition.assign ((size_t) numChannels, 0.0);
    writeIndex.assign ((size_t) numChannels, 2);
    readIndex.assign ((size_t) numChannels, 0);

    clear();
}

void TapeDelay::clear() noexcept
{
    // Slots 0 and 1 frame the start of the tape: a read point before the first recorded sample falls
    // between them and reads silence. Everything a read can reach after this is recorded afresh.
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        auto* p = positions.getWritePointer (ch);
        auto* s = samples.getWritePointer (ch);
        p[0] = -1.0;
        p[1] = 0.0;
        s[0] = 0.0f;
        s[1] = 0.0f;

        runningPosition[(size_t) ch] = 0.0;
        writeIndex[(size_t) ch] = 2;
        readIndex[(size_t) ch] = 0;
    }
}

float TapeDelay::read (int channel, double delayInSamples) noexcept
{
    if (! isValidChannel (channel))
        return 0.0f;

    // NaN fails both comparisons and lands on the shortest delay.
    const auto delay = delayInSamples > minimumDelay ? (delayInSamples < maximumDelay ? delayInSamples : maximumDelay)
                                                     : minimumDelay;

    const auto ch = (size_t) channel;
    auto* p = positions.getWritePointer (channel);
    const auto* s = samples.getReadPointer (channel);
    const auto write = writeIndex[ch];

    runningPosition[ch] += 1.0 / delay;
    p[write] = runningPosition[ch];
    const auto target = runningPosition[ch] - 1.0;

    // The read point only ever moves forward; with the delay held inside the tape it stays behind the
    // slot being recorded, so the walk is bounded by the tape's length and never passes that slot.
    auto r = readIndex[ch];
    auto next = r + 1 < length ? r + 1 : 0;

    for (int steps = 0; steps < length && next != write && p[next] <= target; ++steps)
    {
        r = next;
        next = r + 1 < length ? r + 1 : 0;
    }

    readIndex[ch] = r;

    const auto span = p[next] - p[r];
    auto fraction = span > 0.0 ? (target - p[r]) / span : 0.0;
    fraction = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;

    return (float) ((double) s[r] + ((double) s[next] - (double) s[r]) * fraction);
}

void TapeDelay::write (int channel, float sample) noexcept
{
    if (! isValidChannel (channel))
        return;

    const auto ch = (size_t) channel;
    auto& write = writeIndex[ch];
    samples.setSample (channel, write, sample);
    write = write + 1 < length ? write + 1 : 0;
}
