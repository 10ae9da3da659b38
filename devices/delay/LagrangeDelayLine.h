#pragma once

#include <JuceHeader.h>

#include <vector>

// A multi-channel delay line with third-order Lagrange interpolation, read and written like
// juce::dsp::DelayLine (push writes, pop reads at a delay and may move its own read pointer), with
// one difference that matters on the audio thread: reset() takes constant time. Slots written before
// the last reset read as silence until they are written again, exactly as if the memory had been
// cleared, so a line of millions of samples can be emptied inside one short block.
class LagrangeDelayLine
{
public:
    explicit LagrangeDelayLine (int maximumDelayInSamples);

    // Allocates the line for the spec's channels and empties it.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void pushSample (int channel, float sample) noexcept
    {
        if (! isValidChannel (channel))
            return;

        auto& state = channels[(size_t) channel];
        state.data[state.write] = sample;
        state.write = state.write > 0 ? state.write - 1 : totalSize - 1;

        if (state.written < totalSize)
            ++state.written;
    }

    // The sample `delayInSamples` pushes back (fractions interpolated), the delay held in
    // 0 ... getMaximumDelayInSamples(). Moving the read pointer keeps it in step with the pushes.
    float popSample (int channel, float delayInSamples, bool updateReadPointer = true) noexcept;

    // A whole-sample delay needs no interpolation; the read pointer stays.
    float peekSample (int channel, int delayInSamples) const noexcept;

    // Moves the read pointer on as a pop would, without reading.
    void advanceReadPointer (int channel) noexcept
    {
        if (! isValidChannel (channel))
            return;

        auto& position = channels[(size_t) channel].read;
        position = position > 0 ? position - 1 : totalSize - 1;
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    // The hot per-channel state in one place; `data` addresses the channel in the buffer below.
    struct Channel
    {
        float* data = nullptr;
        int write = 0;
        int read = 0;
        // Pushes since the last reset, at most the line's size: slots older than that hold stale audio.
        int written = 0;
    };

    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < numChannels; }
    float slot (const Channel& state, int index) const noexcept;

    juce::AudioBuffer<float> buffer;
    std::vector<Channel> channels;
    int numChannels = 0;
    int totalSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LagrangeDelayLine)
};
