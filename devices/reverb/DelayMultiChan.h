#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "devices/reverb/Lanes.h"
#include "devices/reverb/MixableEffectBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Tarsk
{
template <int, int, int>
class HallVerb;
}

namespace RivedAre::ReverbAlgo
{
// K delay channels in one allocation, each in a ring of its own (channel j's slots at
// j * frames ... (j + 1) * frames - 1), each read with linear interpolation between two whole-sample
// taps. Positions are indices into the allocation.
template <int MaxMs, int K>
class DelayMultiChan : public MixableEffectBase
{
public:
    static_assert (MaxMs > 0 && K > 0);
    static constexpr int numChannels = K;

    DelayMultiChan() = default;

    void initialize (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRateF = (float) spec.sampleRate;
        samplesPerMs = sampleRateF * 0.001f;
        const auto ms = longestMs > 0.0 && longestMs < (double) MaxMs ? longestMs : (double) MaxMs;
        auto length = (int) ((double) sampleRateF * (ms / 1000.0) * K);
        length -= length % K;
        length = std::max (length, 2 * K);
        ring.assign ((size_t) length, 0.0f);
        ringLength = length;
        ringFrames = length / K;
        writtenSinceClear.fill (ringFrames); // a new ring is silent throughout
        freshChannels = 0;

        for (int j = 0; j < K; ++j)
        {
            channelStart[(size_t) j] = j * ringFrames;
            channelLast[(size_t) j] = (j + 1) * ringFrames - 1;
            writePos[(size_t) j] = readPos[(size_t) j] = channelStart[(size_t) j];
            setDelayMs (j, delayMs[(size_t) j]);
        }
    }

    // Each channel's ring holds `ms` (at most MaxMs; 0: MaxMs) from the next initialize on. Longer
    // delays then read at the ring's length.
    void setLongestMs (double ms) noexcept { longestMs = std::isfinite (ms) ? std::max (0.0, ms) : 0.0; }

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
        const auto maxDelay = (float) std::max (0, ringFrames - 1);
        if (! (delay > 0.0f))
            delay = 0.0f;
        delay = std::min (delay, maxDelay);
        const auto whole = (int) delay;
        fraction[(size_t) j] = delay - (float) whole;
        auto r = writePos[(size_t) j] - whole;
        if (r < channelStart[(size_t) j])
            r += ringFrames;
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
        auto newer = r == w ? x : ring[(size_t) r];
        auto older = ring[(size_t) olderSlot (j, r)];
        if (freshChannels > 0)
            maskStale (j, r, w, newer, older);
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
        if (freshChannels > 0)
            stepPair<nearest, true> (j, x0, x1);
        else
            stepPair<nearest, false> (j, x0, x1);
    }

    // `fresh`: some channel was cleared less than a ring length ago.
    template <bool nearest, bool fresh>
    void stepPair (int j, float& x0, float& x1) noexcept
    {
        const auto a = (size_t) j, b = a + 1;
        const auto w0 = writePos[a], w1 = writePos[b];
        const auto r0 = readPos[a], r1 = readPos[b];
        const auto o0 = olderSlot (j, r0), o1 = olderSlot (j + 1, r1);
        auto n0 = r0 == w0 ? x0 : ring[(size_t) r0], n1 = r1 == w1 ? x1 : ring[(size_t) r1];
        auto d0 = ring[(size_t) o0], d1 = ring[(size_t) o1];
        if constexpr (fresh)
        {
            maskStale (j, r0, w0, n0, d0);
            maskStale (j + 1, r1, w1, n1, d1);
        }
        const auto newer = Pair::ofFloats (n0, n1);
        const auto older = Pair::ofFloats (d0, d1);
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

#if KV_REVERB_SSE2
    // stepPair on lanes 0 and 1 of x, the result in lanes 0 and 1 (2 and 3 are 0).
    template <bool nearest>
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    __m128 stepLanes (int j, __m128 x) noexcept
    {
        if (freshChannels > 0)
        {
            alignas (16) float v[4];
            _mm_store_ps (v, x);
            stepPair<nearest, true> (j, v[0], v[1]);
            return _mm_setr_ps (v[0], v[1], 0.0f, 0.0f);
        }
        const auto a = (size_t) j, b = a + 1;
        const auto r0 = readPos[a], r1 = readPos[b];
        const auto o0 = olderSlot (j, r0), o1 = olderSlot (j + 1, r1);
        auto newer = _mm_unpacklo_ps (_mm_load_ss (&ring[(size_t) r0]), _mm_load_ss (&ring[(size_t) r1]));
        const auto older = _mm_unpacklo_ps (_mm_load_ss (&ring[(size_t) o0]), _mm_load_ss (&ring[(size_t) o1]));
        const auto same = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&readPos[a])),
                                                              _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&writePos[a]))));
        newer = _mm_or_ps (_mm_and_ps (same, x), _mm_andnot_ps (same, newer));
        const auto fracF = loadTwoFloats (&fraction[a]);
        __m128 y;
        if (nearest)
        {
            const auto takeNewer = _mm_cmplt_ps (fracF, _mm_set1_ps (0.5f));
            y = _mm_or_ps (_mm_and_ps (takeNewer, newer), _mm_andnot_ps (takeNewer, older));
        }
        else
        {
            const auto frac = _mm_cvtps_pd (fracF);
            y = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (frac, _mm_cvtps_pd (older)),
                                          _mm_mul_pd (_mm_sub_pd (_mm_set1_pd (1.0), frac), _mm_cvtps_pd (newer))));
        }
        _mm_store_ss (&ring[(size_t) writePos[a]], x);
        _mm_store_ss (&ring[(size_t) writePos[b]], _mm_shuffle_ps (x, x, 1));
        // advance (j) and advance (j + 1); no channel is fresh here.
        const auto step = _mm_set1_epi32 (1);
        const auto lastIndex = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&channelLast[a]));
        const auto length = _mm_set1_epi32 (ringFrames);
        for (auto* positions : { &writePos, &readPos })
        {
            auto* q = reinterpret_cast<__m128i*> (&(*positions)[a]);
            auto p = _mm_add_epi32 (_mm_loadl_epi64 (q), step);
            p = _mm_sub_epi32 (p, _mm_and_si128 (_mm_cmpgt_epi32 (p, lastIndex), length));
            _mm_storel_epi64 (q, p);
        }
        return _mm_and_ps (y, _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0)));
    }
#endif

    // Constant time: reads of slots a channel has not written since return 0 until it has
    // rewritten them all, which gives the output of zeroing the whole ring.
    void clear() noexcept
    {
        if (ringFrames == 0)
            return;
        for (size_t j = 0; j < (size_t) K; ++j)
        {
            writtenSinceClear[j] = 0;
            ring[(size_t) writePos[j]] = 0.0f;
        }
        freshChannels = K;
    }

    bool isFresh() const noexcept { return freshChannels > 0; }

    int getRingLength() const noexcept { return ringLength; }
    // Slots of each channel's ring.
    int getChannelLength() const noexcept { return ringFrames; }
    float getSamplesPerMs() const noexcept { return samplesPerMs; }
    float getDelayMs (int j) const noexcept { return isChannel (j) ? delayMs[(size_t) j] : 0.0f; }
    float getFraction (int j) const noexcept { return isChannel (j) ? fraction[(size_t) j] : 0.0f; }
    int getWritePosition (int j) const noexcept { return isChannel (j) ? writePos[(size_t) j] : 0; }
    int getReadPosition (int j) const noexcept { return isChannel (j) ? readPos[(size_t) j] : 0; }

private:
    template <int, int, int>
    friend class Tarsk::HallVerb; // runs whole frames on the ring directly

    static bool isChannel (int j) noexcept { return isValidChannel (j, K); }

    void advance (int j) noexcept
    {
        auto& w = writePos[(size_t) j];
        auto& r = readPos[(size_t) j];
        const auto last = channelLast[(size_t) j];
        ++w;
        w -= w > last ? ringFrames : 0;
        ++r;
        r -= r > last ? ringFrames : 0;
        if (freshChannels > 0 && writtenSinceClear[(size_t) j] < ringFrames)
        {
            if (++writtenSinceClear[(size_t) j] < ringFrames)
                ring[(size_t) w] = 0.0f; // first visit since the clear: the slot must read 0
            else
                --freshChannels;
        }
    }

    // The slot before r in channel j's ring.
    int olderSlot (int j, int r) const noexcept
    {
        const auto o = r - 1;
        return o < channelStart[(size_t) j] ? o + ringFrames : o;
    }

    // Zeroes what channel j's reads took from slots it last wrote before the clear.
    void maskStale (int j, int r, int w, float& newer, float& older) const noexcept
    {
        auto frames = w - r;
        frames += frames < 0 ? ringFrames : 0;
        const auto written = writtenSinceClear[(size_t) j];
        if (frames > written)
            newer = 0.0f;
        if (frames + 1 > written)
            older = 0.0f;
    }

    zod::dsp::fork_free::Vector<float> ring;
    double longestMs = 0.0;
    int ringLength = 0;
    int ringFrames = 0; // slots per channel
    std::array<int, (size_t) K> channelStart {};
    std::array<int, (size_t) K> channelLast {};
    std::array<int, (size_t) K> writtenSinceClear {}; // saturates at ringFrames
    int freshChannels = 0;                            // channels below ringFrames
    std::array<int, (size_t) K> writePos {};
    std::array<int, (size_t) K> readPos {};
    float sampleRateF = 48000.0f;
    float samplesPerMs = 48.0f;
    std::array<float, (size_t) K> delayMs {};
    std::array<float, (size_t) K> fraction {};
};
} // namespace RivedAre::ReverbAlgo
