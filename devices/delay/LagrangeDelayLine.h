#pragma once

#include <JuceHeader.h>

#include "devices/delay/RingMemory.h"

#include <memory>
#include <vector>

// A multi-channel delay line with third-order Lagrange interpolation, read and written like
// juce::dsp::DelayLine (push writes, pop reads at a delay and may move its own read pointer), with
// two differences that matter on the audio thread: reset() takes constant time (slots written before
// the last reset read as silence until they are written again, exactly as if the memory had been
// cleared), and the line can move into longer memory while it runs, its history following a piece per
// block, so it grows without a pause and without allocating. History that did not fit in the memory
// it moved from reads as silence, and the oldest history that did fades in from it.
class LagrangeDelayLine
{
public:
    // Bytes per slot of one channel, for a RingMemoryRequest.
    static constexpr size_t slotBytes = sizeof (float);

    explicit LagrangeDelayLine (int maximumDelayInSamples);

    // Takes effect at the next prepare().
    void setMaximumDelayInSamples (int maximumDelayInSamples) noexcept;
    // The oldest slots kept across a move into longer memory, over which reads fade in from the
    // silence of what was lost; at least one.
    void setLostHistoryFade (int samples) noexcept;

    // Maps the line for the spec's channels and empties it. Without memory it has no channel: it reads
    // silence and ignores writes.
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
        // The slots older than `written` held audio that shorter memory could not keep: the oldest
        // slots kept fade in from that silence.
        bool lost = false;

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

    //==============================================================================
    // Growth, on the audio thread at block boundaries. beginGrowth() hands the line memory for a longer
    // maximum delay (from a RingMemoryRequest of slotBytes per slot and channel); each continueGrowth()
    // copies up to `slots` slots of history per channel into it, oldest first, faster than pushes
    // overwrite them; once all of it is there, finishGrowth() moves the line over and returns the
    // memory it leaves. Reads and writes go to the old memory until then.
    // Takes the memory from `memory` when it holds more than the line has; otherwise leaves it there.
    // With `shorter`, memory that holds less is taken instead: only the newest history it has room for
    // moves over, and the line gives the rest of its memory back.
    void beginGrowth (std::unique_ptr<RingMemory>& memory, bool shorter = false) noexcept;
    bool isGrowing() const noexcept { return growth != nullptr; }
    // The maximum delay the line grows to, or its own while it is not growing.
    int getGrowthMaximumDelay() const noexcept;
    // True once the history is all copied and finishGrowth() may be called.
    bool continueGrowth (int slots) noexcept;
    std::unique_ptr<RingMemory> finishGrowth() noexcept;
    // Stops a growth; returns the memory it was moving into.
    std::unique_ptr<RingMemory> abandonGrowth() noexcept;

    // The age of a slot index of a channel (0: the newest push), and the index of an age: a position
    // kept across finishGrowth() as an age comes back as the index of the same sample.
    int ageOfIndex (int channel, int index) const noexcept;
    int indexOfAge (int channel, int age) const noexcept;
    // Pushes since a channel's write index was `writeIndex`, as long as they were fewer than the size.
    int pushesSince (int channel, int writeIndex) const noexcept;

private:
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < numChannels; }
    float slot (const Writer& state, int index) const noexcept;
    // slot() where the history beyond `written` was lost.
    float fadedSlot (const Writer& state, int index) const noexcept;

    std::unique_ptr<RingMemory> memory;
    // Per channel, at most two; `data` addresses the channel in the memory above.
    std::array<Writer, 2> channels {};
    int numChannels = 0;
    int totalSize;
    int lostHistoryFade = 1;
    float inverseLostHistoryFade = 1.0f;
    // Counts reset() and forget(): a growth that sees it change knows the history it copied is gone.
    unsigned int clears = 0;

    struct ChannelGrowth
    {
        int newWrite = 0;  // the new memory's write index for the line's write index
        int uncopied = 0;  // the newest ages not copied yet
        int lastWrite = 0; // the write index at the last step
        int written = 0;   // pushes the new memory holds, counted up to its size
        bool lost = false; // history beyond `written` did not fit
    };
    struct Growth
    {
        std::unique_ptr<RingMemory> memory;
        int size = 0;
        unsigned int clears = 0;
        std::array<ChannelGrowth, 2> channels {};
    };
    // Made when the line is prepared, so that starting a growth allocates nothing.
    std::unique_ptr<Growth> growth, spareGrowth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LagrangeDelayLine)
};
