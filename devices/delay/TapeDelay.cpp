#include "devices/delay/TapeDelay.h"

void TapeDelay::prepare (const juce::dsp::ProcessSpec& newSpec, int maximumDelayInSamples)
{
    spec = newSpec;
    numChannels = (int) spec.numChannels;
    length = juce::jmax ((int) minimumDelay, maximumDelayInSamples) + slotsBeyondLongestDelay;

    samples.setSize (numChannels, length);
    positions.setSize (numChannels, length);
    samples.clear();
    positions.clear();

    channels.assign ((size_t) numChannels, {});
    for (int ch = 0; ch < numChannels; ++ch)
    {
        channels[(size_t) ch].samples = samples.getWritePointer (ch);
        channels[(size_t) ch].positions = positions.getWritePointer (ch);
        channels[(size_t) ch].length = length;
        channels[(size_t) ch].maximumDelay = getMaximumDelay();
    }

    clear();
}

void TapeDelay::clear() noexcept
{
    // Slots 0 and 1 frame the start of the tape: a read point before the first recorded sample falls
    // between them and reads silence. Everything a read can reach after this is recorded afresh.
    for (auto& state : channels)
    {
        state.positions[0] = -1.0;
        state.positions[1] = 0.0;
        state.samples[0] = 0.0f;
        state.samples[1] = 0.0f;

        state.position = 0.0;
        state.write = 2;
        state.read = 0;
    }

    lockstep = numChannels >= 2;
}
