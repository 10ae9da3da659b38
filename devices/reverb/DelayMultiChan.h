#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "devices/reverb/Lanes.h"
#include "devices/reverb/MixableEffectBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace RivedAre::ReverbAlgo
{
// K delay channels interleaved in one ring (frame m of channel j at m * K + j), each read with
// linear interpolation between two whole-sample taps.
template <int MaxMs, int K>
class DelayMultiChan : public MixableEffectBase
{
public:
    static_assert (MaxMs > 0 && K > 0);
    static constexpr int numChannels = K;

    DelayMultiChan()
    {
        for (int j = 0; j < K; ++j)
            writePos[(size_t) j] = readPos[(size_t) j] = j;
    }

    void initialize (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRateF = (float) spec.sampleRate;
        samplesPerMs = sampleRateF * 0.001f;
        auto length = (int) ((double) sampleRateF * (MaxMs / 1000.0) * K);
        length -= length % K; // keeps every channel on its own slots when positions wrap
        length = std::max (length, 2 * K);
        ring.assign ((size_t) length, 0.0f);
        ringLength = length;

        for (int j = 0; j < K; ++j)
        {
            writePos[(size_t) j] = j;
            setDelayMs (j, delayMs[(size_t) j]);
        }
    }

    // Records what passes through without producing output; writes channel 0 and 1 of the buffer.
    void processBuffer (juce::AudioBuffer<float>& buffer) override
    {
        if (ringLength == 0 || buffer.getNumChannels() == 0)
            return;
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (std::min (1, buffer.getNumChannels() - 1));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            ring[(size_t) writePos[0]] = left[i];
            if (K > 1)
                ring[(size_t) writePos[1]] = right[i];
            for (int j = 0; j < K; ++j)
                advance (j);
        }
    }

    // Delay of channel j in milliseconds; also stores it for the next initialize.
    void setDelayMs (int j, float ms) noexcept
    {
        if (! isChannel (j))
            return;
        delayMs[(size_t) j] = ms;
        setDelaySamples (j, ms * samplesPerMs);
    }

    // Places the read position of channel j `delay` samples (whole part) behind its write position.
    void setDelaySamples (int j, float delay) noexcept
    {
        if (! isChannel (j))
            return;
        const auto maxDelay = (float) std::max (0, ringLength / K - 1);
        if (! (delay > 0.0f))
            delay = 0.0f;
        delay = std::min (delay, maxDelay);
        const auto whole = (int) delay;
        fraction[(size_t) j] = delay - (float) whole;
        auto r = writePos[(size_t) j] - K * whole;
        if (r < 0)
            r += ringLength;
        readPos[(size_t) j] = r;
    }

    // One step of channel j: the delayed value out, x in. A whole delay of 0 blends x itself
    // with the previous sample. `nearest` takes the nearer of the two samples instead of
    // blending them, which keeps a recirculating signal free of interpolation loss.
    float process (int j, float x, bool nearest = false) noexcept
    {
        if (ringLength == 0 || ! isChannel (j))
            return x;
        const auto w = writePos[(size_t) j];
        const auto r = readPos[(size_t) j];
        const auto newer = r == w ? x : ring[(size_t) r];
        auto o = r - K;
        if (o < 0)
            o += ringLength;
        const auto older = ring[(size_t) o];
        const auto frac = (double) fraction[(size_t) j];
        const auto y = nearest ? (frac < 0.5 ? newer : older) : (float) (frac * older + (1.0 - frac) * newer);
        ring[(size_t) w] = x;
        advance (j);
        return y;
    }

    // process (j, x0, nearest), then process (j + 1, x1, nearest), on a prepared ring; j + 1 < K.
    template <bool nearest>
    void stepPair (int j, float& x0, float& x1) noexcept
    {
        const auto a = (size_t) j, b = a + 1;
        const auto w0 = writePos[a], w1 = writePos[b];
        const auto r0 = readPos[a], r1 = readPos[b];
        auto o0 = r0 - K, o1 = r1 - K;
        o0 += o0 < 0 ? ringLength : 0;
        o1 += o1 < 0 ? ringLength : 0;
        const auto newer = Pair::ofFloats (r0 == w0 ? x0 : ring[(size_t) r0], r1 == w1 ? x1 : ring[(size_t) r1]);
        const auto older = Pair::ofFloats (ring[(size_t) o0], ring[(size_t) o1]);
        const auto frac = Pair::ofFloats (fraction[a], fraction[b]);
        float y[2];
        if (nearest)
        {
            y[0] = (float) ((double) fraction[a] < 0.5 ? newer.left() : older.left());
            y[1] = (float) ((double) fraction[b] < 0.5 ? newer.right() : older.right());
        }
        else
        {
            (frac * older + (Pair::both (1.0) - frac) * newer).storeFloats (y);
        }
        ring[(size_t) w0] = x0;
        ring[(size_t) w1] = x1;
        advance (j);
        advance (j + 1);
        x0 = y[0];
        x1 = y[1];
    }

    void clear() noexcept { std::fill (ring.begin(), ring.end(), 0.0f); }

    int getRingLength() const noexcept { return ringLength; }
    float getSamplesPerMs() const noexcept { return samplesPerMs; }
    float getDelayMs (int j) const noexcept { return isChannel (j) ? delayMs[(size_t) j] : 0.0f; }
    float getFraction (int j) const noexcept { return isChannel (j) ? fraction[(size_t) j] : 0.0f; }
    int getWritePosition (int j) const noexcept { return isChannel (j) ? writePos[(size_t) j] : 0; }
    int getReadPosition (int j) const noexcept { return isChannel (j) ? readPos[(size_t) j] : 0; }

private:
    static bool isChannel (int j) noexcept { return isValidChannel (j, K); }

    void advance (int j) noexcept
    {
        auto& w = writePos[(size_t) j];
        auto& r = readPos[(size_t) j];
        w += K;
        w -= w >= ringLength ? ringLength : 0;
        r += K;
        r -= r >= ringLength ? ringLength : 0;
    }

    std::vector<float> ring;
    int ringLength = 0;
    std::array<int, (size_t) K> writePos {};
    std::array<int, (size_t) K> readPos {};
    float sampleRateF = 48000.0f;
    float samplesPerMs = 48.0f;
    std::array<float, (size_t) K> delayMs {};
    std::array<float, (size_t) K> fraction {};
};
} // namespace RivedAre::ReverbAlgo
