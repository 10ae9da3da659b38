#pragma once

#include <JuceHeader.h>

#include "devices/delay/RingMemory.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// A re-pitching delay line that works like a tape loop: every recorded sample keeps the tape position
// it was recorded at, and a read looks for the point exactly one delay length behind the running
// position. Changing the delay changes how fast the tape runs, not where it is read, so the echo
// bends in pitch instead of jumping.
//
// Per channel and sample: read() first (it also stamps the position of the slot about to be
// recorded), then write().
//
// A tape can move onto a longer one while it runs: the slots a read can still reach follow a piece
// per block, and the running state moves over once they are all there.
//
// The positions stay doubles: they grow without bound while the tape runs, and a read's fraction is
// their difference, so any shorter form would change the output as the tape plays on.
class TapeDelay
{
public:
    // Bytes per slot of one channel (a sample and its position), for a RingMemoryRequest.
    static constexpr size_t slotBytes = sizeof (float) + sizeof (double);

    // Delays handed to read() are held in minimumDelay ... getMaximumDelay(): below two samples the read
    // point would reach the slot not yet recorded, beyond the tape's length the point would have been
    // overwritten already. The tape holds four samples more than its longest delay.
    static constexpr double minimumDelay = 2.0;
    static constexpr int slotsBeyondLongestDelay = 4;

    TapeDelay() = default;
    // With `channelsShareSamples`, the channels keep one array of samples, for a tape whose writes
    // hand every channel the same sample; each channel still has positions of its own.
    explicit TapeDelay (bool channelsShareSamples) noexcept : shareSamples (channelsShareSamples) {}

    // Maps a tape for the spec's channels (two at most) that holds delays up to maximumDelayInSamples,
    // and leaves it empty. Without memory it has no channel: reads give silence, writes are ignored.
    void prepare (const juce::dsp::ProcessSpec& spec, int maximumDelayInSamples);

    // Samples per channel.
    int getLength() const noexcept { return length; }
    double getMaximumDelay() const noexcept { return (double) (length - slotsBeyondLongestDelay); }

    // Empties the tape in constant time: the indices and the running position start again, and no read
    // reaches a slot recorded before, so the old content need not be overwritten.
    void clear() noexcept;

    // One channel's read and write state, for a loop that keeps it in registers: take it with
    // getCursor(), read and write through it only, then hand it back with setCursor().
    struct Cursor
    {
        float* samples = nullptr;
        double* positions = nullptr;
        double position = 0.0;
        int write = 2;
        int read = 0;
        int length = 0; // of the tape
        double maximumDelay = 0.0;

        // Where a read landed: a channel whose state equals this one's lands in the same place.
        struct Point
        {
            double position;
            double fraction;
            int read, next;
        };

        // The tape's output for this sample at a delay in samples (see TapeDelay::read).
        float readAt (double delayInSamples) noexcept
        {
            Point point;
            return readAt (delayInSamples, point);
        }

        float readAt (double delayInSamples, Point& point) noexcept
        {
            point = locate (delayInSamples);
            return interpolate (point.read, point.next, point.fraction);
        }

        // The delay a read at delayInSamples uses. NaN fails both comparisons and lands on the shortest.
        double heldDelay (double delayInSamples) const noexcept
        {
            return delayInSamples > minimumDelay ? (delayInSamples < maximumDelay ? delayInSamples : maximumDelay)
                                                 : minimumDelay;
        }

        // The state change of a read, and where it lands, without the interpolation.
        Point locate (double delayInSamples) noexcept { return advance (1.0 / heldDelay (delayInSamples)); }

        // locate() with its step, 1 / heldDelay (delay), worked out already: tapes of one length read
        // at one delay share the division.
        Point advance (double step) noexcept
        {
            auto* p = positions;

            position += step;
            p[write] = position;
            const auto target = position - 1.0;

            // The read point only ever moves forward. The slot being recorded holds the running
            // position, above the target, so it stops there at the latest, within one lap. It moves a
            // slot or two a sample; further than that it is searched for.
            auto r = read;
            auto next = r + 1 < length ? r + 1 : 0;

            if (p[next] <= target)
            {
                r = next;
                next = r + 1 < length ? r + 1 : 0;

                if (__builtin_expect (p[next] <= target, 0))
                {
                    r = lastSlotUpTo (p, length, write, next, target);
                    next = r + 1 < length ? r + 1 : 0;
                }
            }

            read = r;

            const auto span = p[next] - p[r];
            auto fraction = span > 0.0 ? (target - p[r]) / span : 0.0;
            fraction = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;

            return { position, fraction, r, next };
        }

        // The last slot from `from` (at or below the target) to the one being recorded (above it) at or
        // below the target. Positions only grow along that stretch, so a search finds the slot a
        // slot-by-slot walk stops at, in steps that double and then halve: a delay that drops from
        // seconds to a few samples at once costs a few dozen looks instead of a walk over the tape.
        // It takes the cursor's fields by value, so that a loop holding the cursor in registers need not
        // keep a copy of it in memory for the call.
        __attribute__ ((noinline, cold)) static int lastSlotUpTo (const double* positions, int length, int write, int from,
                                                                  double target) noexcept
        {
            const auto slot = [length, from] (int k) { return from + k < length ? from + k : from + k - length; };
            const auto span = write >= from ? write - from : write + length - from;
            int low = 0, high = 1;
            while (high < span && positions[slot (high)] <= target)
            {
                low = high;
                high = high < span - high ? 2 * high : span;
            }
            while (high - low > 1)
            {
                const auto middle = low + (high - low) / 2;
                (positions[slot (middle)] <= target ? low : high) = middle;
            }
            return slot (low);
        }

        // The same read as a channel in lockstep with this one (same state, same delay) just made.
        float readAt (const Point& point) noexcept
        {
            follow (point);
            return interpolate (point.read, point.next, point.fraction);
        }

        void follow (const Point& point) noexcept
        {
            position = point.position;
            positions[write] = position;
            read = point.read;
        }

        float interpolate (int r, int next, double fraction) const noexcept
        {
            return (float) ((double) samples[r] + ((double) samples[next] - (double) samples[r]) * fraction);
        }

        // interpolate() of two channels at one point, both in one register where SSE2 is there.
        static void interpolatePair (const Cursor& a, const Cursor& b, const Point& point, float& outA, float& outB) noexcept
        {
#if defined(__SSE2__)
            const auto here = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a.samples + point.read), _mm_load_ss (b.samples + point.read)));
            const auto there = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (a.samples + point.next), _mm_load_ss (b.samples + point.next)));
            const auto both = _mm_cvtpd_ps (_mm_add_pd (here, _mm_mul_pd (_mm_sub_pd (there, here), _mm_set1_pd (point.fraction))));
            outA = _mm_cvtss_f32 (both);
            outB = _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
#else
            outA = a.interpolate (point.read, point.next, point.fraction);
            outB = b.interpolate (point.read, point.next, point.fraction);
#endif
        }

        void writeSample (float sample) noexcept
        {
            samples[write] = sample;
            write = write + 1 < length ? write + 1 : 0;
        }

        // writeSample without the wrap, for a loop that stops where the write index reaches the end
        // of the tape and calls wrapWrite() before the next read.
        void appendSample (float sample) noexcept { samples[write++] = sample; }
        void wrapWrite() noexcept { write = write < length ? write : 0; }
    };

    // The tape's output for one sample of a channel at a delay in samples.
    float read (int channel, double delayInSamples) noexcept
    {
        lockstep = false;
        ++moves;
        return isValidChannel (channel) ? channels[(size_t) channel].readAt (delayInSamples) : 0.0f;
    }

    void write (int channel, float sample) noexcept
    {
        lockstep = false;
        ++moves;
        if (isValidChannel (channel))
            channels[(size_t) channel].writeSample (sample);
    }

    // For a channel below getNumChannels().
    Cursor getCursor (int channel) const noexcept { return channels[(size_t) channel]; }
    void setCursor (int channel, const Cursor& cursor) noexcept
    {
        channels[(size_t) channel] = cursor;
        ++moves;
    }

    // True while channels 0 and 1 have been read at the same delays and written alike ever since the
    // tape was cleared: their recorded positions, indices and running positions are then equal, so a
    // read of one tells where the read of the other lands. Whoever moves cursors says whether they
    // kept it so.
    bool isLockstep() const noexcept { return lockstep; }
    void setLockstep (bool stillInStep) noexcept { lockstep = lockstep && stillInStep; }

    // True while this tape's channel 1 has been read and recorded at the positions of `leader`'s channel 0
    // ever since a loop that moved both said so, and neither tape's cursors moved otherwise since: its
    // recorded positions and indices are then those of the leader's channel, and a read of the leader
    // tells where its own lands.
    bool followsLeader (const TapeDelay& leader) const noexcept
    {
        return following.valid && following.own == moves && following.leader == leader.moves;
    }
    // Called after the loop's last setCursor() on either tape.
    void setFollowsLeader (const TapeDelay& leader, bool follows) noexcept { following = { moves, leader.moves, follows }; }

    // What following rests on: channel 1 stands where `leader`'s channel 0 does, and the positions both
    // recorded from the read index up to the write index are the same. Returns the slots there whose
    // positions differ, or -1 where the indices, lengths or running positions do. Reads every slot.
    __attribute__ ((noinline, cold)) int followingFaults (const TapeDelay& leader) const noexcept;

    // Tests: told of a following tape whose positions differ from its leader's (followingFaults, not 0).
    // Null, the default, leaves the comparison out; checkFollowing() then costs one load.
    using FollowingFault = void (*) (int faults);
    static void setFollowingCheck (FollowingFault check) noexcept { followingCheck.store (check, std::memory_order_relaxed); }
    static FollowingFault getFollowingCheck() noexcept { return followingCheck.load (std::memory_order_relaxed); }
    // Called where a loop is about to follow `leader`.
    void checkFollowing (const TapeDelay& leader) const noexcept
    {
        if (auto* check = getFollowingCheck(); check != nullptr)
            if (const auto faults = followingFaults (leader); faults != 0)
                check (faults);
    }

    int getNumChannels() const noexcept { return numChannels; }
    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }
    // The bytes one slot of every channel takes: a tape of n slots needs n times this much memory.
    size_t bytesPerSlot() const noexcept
    {
        return (size_t) numChannels * sizeof (double) + (size_t) (shareSamples ? 1 : numChannels) * sizeof (float);
    }

    //==============================================================================
    // Growth, on the audio thread at block boundaries, between the cursors' uses. beginGrowth() takes
    // memory for a longer tape (bytesPerSlot() per slot) when it holds more; each continueGrowth() copies up to `slots` of the slots that reads can still reach
    // per channel, oldest first; once they are all there, finishGrowth() moves the tape over and
    // returns the memory it leaves. Reads and writes go to the old tape until then.
    // With `shorter`, memory for a shorter tape is taken instead: it holds the slots reads still reach,
    // and the change waits until they are no more than the shorter tape's longest delay.
    void beginGrowth (std::unique_ptr<RingMemory>& memory, bool shorter = false) noexcept;
    bool isGrowing() const noexcept { return growth != nullptr; }
    // The longest delay the tape grows to, or its own while it is not growing.
    double getGrowthMaximumDelay() const noexcept;
    bool continueGrowth (int slots) noexcept;
    std::unique_ptr<RingMemory> finishGrowth() noexcept;
    // Stops a growth; returns the memory it was moving into.
    std::unique_ptr<RingMemory> abandonGrowth() noexcept;

private:
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < numChannels; }
    // Points the cursors at memory laid out for tapes of `tapeLength` slots.
    static void layOut (RingMemory& memory, int channels, int tapeLength, double*& positions, float*& samples) noexcept;
    // A channel's samples in memory laid out for tapes of `tapeLength` slots.
    float* samplesOf (float* samples, int channel, int tapeLength) const noexcept
    {
        return shareSamples ? samples : samples + (size_t) channel * (size_t) tapeLength;
    }

    int length = 0;
    // Every channel's positions, then every channel's samples (one array where they share it).
    std::unique_ptr<RingMemory> memory;
    // Per channel; the pointers address the memory above.
    std::array<Cursor, 2> channels {};
    int numChannels = 0;
    bool lockstep = false;
    bool shareSamples = false;
    juce::dsp::ProcessSpec spec { 44100.0, 0, 0 };
    // Counts clear(): a growth that sees it change knows the slots it copied are no longer read.
    unsigned int clears = 0;
    // Counts whatever moves the cursors: clear(), read(), write(), setCursor() and a growth's end. Wide
    // enough never to come round to a count it had.
    std::uint64_t moves = 0;
    struct Following
    {
        std::uint64_t own = 0, leader = 0;
        bool valid = false;
    };
    Following following;
    static inline std::atomic<FollowingFault> followingCheck { nullptr };

    struct ChannelGrowth
    {
        int newWrite = 0;  // the new tape's write index for the tape's write index
        int uncopied = 0;  // the newest slots not copied yet
        int lastWrite = 0; // the write index at the last step
    };
    struct Growth
    {
        std::unique_ptr<RingMemory> memory;
        int length = 0;
        unsigned int clears = 0;
        std::array<ChannelGrowth, 2> channels {};
    };
    // Made when the tape is prepared, so that starting a growth allocates nothing.
    std::unique_ptr<Growth> growth, spareGrowth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeDelay)
};
