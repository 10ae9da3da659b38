#pragma once

#include <JuceHeader.h>

#include <vector>

// A re-pitching delay line that works like a tape loop: every recorded sample keeps the tape position
// it was recorded at, and a read looks for the point exactly one delay length behind the running
// position. Changing the delay changes how fast the tape runs, not where it is read, so the echo
// bends in pitch instead of jumping.
//
// Per channel and sample: read() first (it also stamps the position of the slot about to be
// recorded), then write().
class TapeDelay
{
public:
    // Samples per channel.
    static constexpr int length = 960000;
    // Delays handed to read() are held in this range: below two samples the read point would reach the
    // slot not yet recorded, beyond the tape's length the point would have been overwritten already.
    static constexpr double minimumDelay = 2.0;
    static constexpr double maximumDelay = (double) (length - 4);

    TapeDelay() = default;

    // Allocates the tape for the spec's channels and leaves it empty.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Empties the tape in constant time: the indices and the running position start again, and no read
    // reaches a slot recorded before, so the old content need not be overwritten.
    void clear() noexcept;

    // The tape's output for one sample of a channel at a delay in samples.
    float read (int channel, double delayInSamples) noexcept;
    void write (int channel, float sample) noexcept;

    int getNumChannels() const noexcept { return samples.getNumChannels(); }
    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }

private:
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < samples.getNumChannels(); }

    juce::AudioBuffer<float> samples;
    juce::AudioBuffer<double> positions;
    std::vector<double> runningPosition;
    std::vector<int> writeIndex;
    std::vector<int> readIndex;
    juce::dsp::ProcessSpec spec { 44100.0, 0, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeDelay)
};
