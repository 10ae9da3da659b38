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

    void pushSample (int channel, float sample) noexcept;

    // The sample `delayInSamples` pushes back (fractions interpolated), the delay held in
    // 0 ... getMaximumDelayInSamples(). Moving the read pointer keeps it in step with the pushes.
    float popSample (int channel, float delayInSamples, bool updateReadPointer = true) noexcept;

    // A whole-sample delay needs no interpolation; the read pointer stays.
    float peekSample (int channel, int delayInSamples) const noexcept;

    // Moves the read pointer on as a pop would, without reading.
    void advanceReadPointer (int channel) noexcept;

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }
    int getNumChannels() const noexcept { return buffer.getNumChannels(); }

private:
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < buffer.getNumChannels(); }
    float slot (int channel, int index) const noexcept;

    juce::AudioBuffer<float> buffer;
    std::vector<int> writePosition;
    std::vector<int> readPosition;
    // Pushes since the last reset, at most the line's size: slots older than that hold stale audio.
    std::vector<int> written;
    int totalSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LagrangeDelayLine)
};
