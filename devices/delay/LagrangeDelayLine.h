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

    // Takes effect at the next prepare().
    void setMaximumDelayInSamples (int maximumDelayInSamples) noexcept;

    // Allocates the line for the spec's channels and empties it.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Empties the line as reset() does (reads after it are the same), but leaves the samples where
    // they are in memory, so one read later by slot position still finds them until overwritten.
    void forget() noexcept;

    // One channel's write state, for a loop that only pushes and moves the read pointer on: take it
    // with getWriter(), use only it meanwhile, then hand it back with setWriter().
    struct Writer
    {
        float* data = nullptr;
        int write = 0;
        int read = 0;
        // Pushes since the last reset, at most the line's size: slots older than that hold stale audio.
        int written = 0;
        int size = 0;

        void push (float sample) noexcept
        {
            data[write] = sample;
            write = write > 0 ? write - 1 : size - 1;

            if (written < size)
                ++written;
        }

        void advance() noexcept { read = read > 0 ? read - 1 : size - 1; }
    };

    void pushSample (int channel, float sample) noexcept
    {
        if (isValidChannel (channel))
            channels[(size_t) channel].push (sample);
    }

    // The sample `delayInSamples` pushes back (fractions interpolated), the delay held in
    // 0 ... getMaximumDelayInSamples(). Moving the read pointer keeps it in step with the pushes.
    float popSample (int channel, float delayInSamples, bool updateReadPointer = true) noexcept;

    // A whole-sample delay needs no interpolation; the read pointer stays.
    float peekSample (int channel, int delayInSamples) const noexcept;

    // Moves the read pointer on as a pop would, without reading.
    void advanceReadPointer (int channel) noexcept
    {
        if (isValidChannel (channel))
            channels[(size_t) channel].advance();
    }

    // For a channel below getNumChannels().
    Writer getWriter (int channel) const noexcept { return channels[(size_t) channel]; }
    void setWriter (int channel, const Writer& writer) noexcept { channels[(size_t) channel] = writer; }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < numChannels; }
    float slot (const Writer& state, int index) const noexcept;

    juce::AudioBuffer<float> buffer;
    // Per channel; `data` addresses the channel in the buffer above.
    std::vector<Writer> channels;
    int numChannels = 0;
    int totalSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LagrangeDelayLine)
};
