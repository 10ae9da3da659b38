#pragma once

#include "framework/zod_dsp/ForkFreeMemory.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Multi-channel delay read through a first-order Thiran all-pass, with the arithmetic of
// juce::dsp::DelayLine<float, Thiran> (push, then pop with a new delay in samples) but one delay
// setting per frame shared by all channels. The runs read the ring in stretches that do not wrap.
class ThiranDelay
{
public:
    // Room for maxDelaySamples; clears everything.
    void prepare (int numChannels, int maxDelaySamples)
    {
        size = std::max (4, maxDelaySamples + 1);
        channels = std::max (0, numChannels);
        ring.assign ((size_t) channels * (size_t) size, 0.0f);
        state.assign ((size_t) channels, 0.0f);
        writes.assign ((size_t) channels, 0);
        setDelay (0.0f);
    }

    // Silences the ring and the all-pass memory. Allocates nothing.
    void clear() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        std::fill (state.begin(), state.end(), 0.0f);
    }

    int getMaximumDelayInSamples() const noexcept { return size - 1; }
    int getNumChannels() const noexcept { return channels; }

    // Delay for the next frames, limited to 0 ... maximum.
    void setDelay (float newDelay) noexcept
    {
        if (newDelay == requested) // the same delay gives the same coefficients
            return;
        requested = newDelay;
        delay = std::clamp (newDelay, 0.0f, (float) getMaximumDelayInSamples());
        whole = static_cast<int> (std::floor (delay));
        fraction = delay - (float) whole;
        if (fraction < 0.618f && whole >= 1)
        {
            fraction++;
            whole--;
        }
        alpha = (1 - fraction) / (1 + fraction);
    }

    // Pushes x into channel ch (0 ... channels - 1) and returns the delayed sample.
    float process (int ch, float x) noexcept
    {
        auto* r = ring.data() + (size_t) ch * (size_t) size;
        auto& write = writes[(size_t) ch];
        r[write] = x;
        const auto older = olderReadIndex (write);
        const auto value1 = r[older + 1 < size ? older + 1 : 0];
        const auto value2 = r[older];
        auto& v = state[(size_t) ch];
        const auto out = fraction == 0 ? value1 : value2 + alpha * (value1 - v);
        v = out;
        if (++write >= size)
            write = 0;
        return out;
    }

    // process (ch, x[i]) for n samples in place, with the channel's state held in locals.
    void processRun (int ch, float* x, int n) noexcept
    {
        if (n <= 0)
            return;

        // A delay of 0 (the only one with no fraction) returns every sample as it came: the ring only
        // records them.
        if (fraction == 0.0f)
        {
            writeStretches (ch, x, n);
            state[(size_t) ch] = x[n - 1];
            return;
        }

        auto* r = ring.data() + (size_t) ch * (size_t) size;
        auto write = writes[(size_t) ch];
        auto v = state[(size_t) ch];
        const auto length = size;
        const auto a = alpha, f = fraction;

        // A stretch that writes no slot its own later reads still need (shorter than the ring less the
        // oldest age read), where neither the writes nor the reads wrap, can be recorded first; the
        // all-pass then reads its two ages from the ring as plain arrays.
        const auto longest = length - whole - 1;
        if (longest >= 16)
        {
            for (int done = 0; done < n;)
            {
                const auto older = olderReadIndex (write);
                auto* chunk = x + done;
                const auto m = std::min ({ n - done, longest, length - write, length - 1 - older });
                if (m == 0)
                {
                    // The two ages straddle the ring's end: one frame on its own.
                    r[write] = chunk[0];
                    v = r[older] + a * (r[0] - v);
                    chunk[0] = v;
                    ++done;
                    if (++write >= length)
                        write = 0;
                    continue;
                }
                std::copy (chunk, chunk + m, r + write);
                const auto* value2 = r + older;
                const auto* value1 = value2 + 1;
                for (int i = 0; i < m; ++i)
                {
                    v = value2[i] + a * (value1[i] - v);
                    chunk[i] = v;
                }
                done += m;
                write += m;
                if (write >= length)
                    write = 0;
            }
            writes[(size_t) ch] = write;
            state[(size_t) ch] = v;
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            r[write] = x[i];
            const auto older = olderReadIndex (write);
            const auto value1 = r[older + 1 < length ? older + 1 : 0];
            const auto value2 = r[older];
            v = f == 0 ? value1 : value2 + a * (value1 - v);
            x[i] = v;
            if (++write >= length)
                write = 0;
        }
        writes[(size_t) ch] = write;
        state[(size_t) ch] = v;
    }

    // processRun (0, left, n) then processRun (1, right, n), with the two channels' all-pass recursions
    // in one loop so that their latencies overlap.
    void processStereoRun (float* left, float* right, int n) noexcept
    {
        processStereoRun (left, right, n, [] (float, float) noexcept {});
    }

    // processStereoRun (left, right, n), handing each output frame to next (left, right) in order as it
    // is made, so that a recursion downstream can run in the same loop.
    template <typename Next>
    void processStereoRun (float* left, float* right, int n, Next&& next) noexcept
    {
        if (n <= 0)
            return;

        const auto length = size, w = whole;
        const auto longest = length - w - 1;
        if (channels < 2 || fraction == 0.0f || longest < 16 || writes[0] != writes[1])
        {
            processRun (0, left, n);
            if (channels >= 2)
                processRun (1, right, n);
            for (int i = 0; i < n; ++i)
                next (left[i], right[i]);
            return;
        }

        auto* r0 = ring.data();
        auto* r1 = r0 + length;
        auto write = writes[0];
        auto v0 = state[0], v1 = state[1];
        const auto a = alpha;

        for (int done = 0; done < n;)
        {
            const auto older = olderReadIndex (write);
            auto* chunk0 = left + done;
            auto* chunk1 = right + done;
            const auto m = std::min ({ n - done, longest, length - write, length - 1 - older });
            if (m == 0)
            {
                // The two ages straddle the ring's end: one frame on its own.
                r0[write] = chunk0[0];
                r1[write] = chunk1[0];
                v0 = r0[older] + a * (r0[0] - v0);
                v1 = r1[older] + a * (r1[0] - v1);
                chunk0[0] = v0;
                chunk1[0] = v1;
                next (v0, v1);
                ++done;
                if (++write >= length)
                    write = 0;
                continue;
            }
            std::copy (chunk0, chunk0 + m, r0 + write);
            std::copy (chunk1, chunk1 + m, r1 + write);
            const auto* value2 = r0 + older;
            const auto* value1 = value2 + 1;
            const auto* other2 = r1 + older;
            const auto* other1 = other2 + 1;
            for (int i = 0; i < m; ++i)
            {
                v0 = value2[i] + a * (value1[i] - v0);
                v1 = other2[i] + a * (other1[i] - v1);
                chunk0[i] = v0;
                chunk1[i] = v1;
                next (v0, v1);
            }
            done += m;
            write += m;
            if (write >= length)
                write = 0;
        }
        writes[0] = writes[1] = write;
        state[0] = v0;
        state[1] = v1;
    }

private:
    // Where the older of the two ages a frame recorded at `write` reads lies (the other follows it,
    // at index 0 past the ring's end).
    int olderReadIndex (int write) const noexcept
    {
        const auto older = write - whole - 1;
        return older < 0 ? older + size : older;
    }

    // Writes n samples into the channel's ring, advancing its write position.
    void writeStretches (int ch, const float* x, int n) noexcept
    {
        auto* r = ring.data() + (size_t) ch * (size_t) size;
        auto& write = writes[(size_t) ch];
        for (int done = 0; done < n;)
        {
            const auto m = std::min (n - done, size - write);
            std::copy (x + done, x + done + m, r + write);
            done += m;
            write += m;
            if (write >= size)
                write = 0;
        }
    }

    zod::dsp::fork_free::Vector<float> ring;
    zod::dsp::fork_free::Vector<float> state;
    zod::dsp::fork_free::Vector<int> writes;
    int size = 4;
    int channels = 0;
    float requested = -1.0f, delay = 0.0f, fraction = 0.0f, alpha = 1.0f;
    int whole = 0;
};
