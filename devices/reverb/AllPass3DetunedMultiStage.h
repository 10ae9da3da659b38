#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "devices/reverb/Lanes.h"
#include "devices/reverb/MixableEffectBase.h"
#include "devices/reverb/SineMultiChan.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Tarsk
{
// Channels x Stages x PerStage Schroeder all-passes whose delays swing around their base times,
// in one allocation, each channel in a ring of its own (channel j's slots at j * frames ...
// (j + 1) * frames - 1; positions are indices into the allocation), all written at the same frame. The owner runs the network one sample at a time:
// generateLfos() on getLfo(), calcDetunedReadIndices(), process() per channel,
// then updateReadIndices() and updateWriteIndices().
template <int MaxMs, int Channels, int Stages, int PerStage>
class AllPass3DetunedMultiStage : public MixableEffectBase
{
public:
    static constexpr int numChannels = Channels * Stages * PerStage;
    static_assert (numChannels % 4 == 0);

    AllPass3DetunedMultiStage()
    {
        gain.fill (0.6f);
    }

    void initialize (const juce::dsp::ProcessSpec& spec) override
    {
        const auto f = (float) spec.sampleRate;
        auto length = longestMs > 0.0 && longestMs < (double) MaxMs ? (int) ((double) f * (longestMs / 1000.0) * numChannels)
                                                                    : (int) (f * (MaxMs / 1000.0f) * numChannels);
        length -= length % numChannels;
        length = std::max (length, 2 * numChannels);
        ring.assign ((size_t) length, 0.0f);
        ringLength = length;
        ringFrames = length / numChannels;
        framesSinceClear = ringFrames; // a new ring is silent throughout
        samplesPerMs = f * 0.001f;
        lfo.setSampleRate (f);
        lfo.calcPhaseInc();
        for (int j = 0; j < numChannels; ++j)
        {
            channelStart[(size_t) j] = j * ringFrames;
            channelLast[(size_t) j] = (j + 1) * ringFrames - 1;
            writePos[(size_t) j] = readPos[(size_t) j] = channelStart[(size_t) j];
        }
    }

    // Each channel's ring holds `ms` (at most MaxMs; 0: MaxMs) from the next initialize on. Longer
    // delays then read at the ring's length.
    void setLongestMs (double ms) noexcept { longestMs = std::isfinite (ms) ? std::max (0.0, ms) : 0.0; }

    void processBuffer (juce::AudioBuffer<float>& buffer) override { buffer.setNotClear(); }

    void calcDetunedReadIndices() noexcept
    {
        const auto maxDelay = (float) std::max (0, ringFrames - 1);
        const auto* lfoOut = lfo.getOutputs();
#if KV_REVERB_SSE2
        if constexpr (numChannels == 16)
        {
            const auto vMax = _mm_set1_ps (maxDelay);
            const auto vSamplesPerMs = _mm_set1_ps (samplesPerMs);
            const auto vLength = _mm_set1_epi32 (ringFrames);
            for (size_t j = 0; j < (size_t) numChannels; j += 4)
            {
                auto d = _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (&baseMs[j]), _mm_mul_ps (_mm_loadu_ps (lfoOut + j), _mm_loadu_ps (&depthMs[j]))),
                                     vSamplesPerMs);
                d = _mm_and_ps (d, _mm_cmpgt_ps (d, _mm_setzero_ps())); // not above 0 (or NaN): 0
                d = _mm_min_ps (d, vMax);
                const auto whole = _mm_cvttps_epi32 (d);
                _mm_storeu_ps (&fraction[j], _mm_sub_ps (d, _mm_cvtepi32_ps (whole)));
                auto r = _mm_sub_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&writePos[j])), whole);
                const auto start = _mm_load_si128 (reinterpret_cast<const __m128i*> (&channelStart[j]));
                r = _mm_add_epi32 (r, _mm_and_si128 (_mm_cmplt_epi32 (r, start), vLength));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (&readPos[j]), r);
            }
            return;
        }
#endif
        for (size_t j = 0; j < (size_t) numChannels; ++j)
        {
            auto d = (baseMs[j] + lfoOut[j] * depthMs[j]) * samplesPerMs;
            if (! (d > 0.0f))
                d = 0.0f;
            d = std::min (d, maxDelay);
            const auto whole = (int) d;
            fraction[j] = d - (float) whole;
            auto r = writePos[j] - whole;
            if (r < channelStart[j])
                r += ringFrames;
            readPos[j] = r;
        }
    }

    // All-pass step of channel j; `nearest` reads the nearer whole sample instead of interpolating.
    float process (int j, float x, bool nearest = false) noexcept
    {
        if (ringLength == 0 || ! RivedAre::ReverbAlgo::isValidChannel (j, numChannels))
            return x;
        return nearest ? step<true> ((size_t) j, x) : step<false> ((size_t) j, x);
    }

    // process() for a prepared ring and a valid channel.
    template <bool nearest>
    float step (size_t j, float x) noexcept
    {
        if (isFresh())
            return step<nearest, true> (j, x);
        return step<nearest, false> (j, x);
    }

    // `fresh`: the ring was cleared less than a ring length ago, so slots not written since read 0.
    template <bool nearest, bool fresh>
    float step (size_t j, float x) noexcept
    {
        const auto r = readPos[j];
        const auto w = writePos[j];
        const auto o = olderSlot (j, r);
        auto newer = r == w ? x : ring[(size_t) r];
        auto older = ring[(size_t) o];
        if constexpr (fresh)
            maskStale (r, w, newer, older);
        const auto frac = fraction[j];
        const auto d = nearest ? (frac < 0.5f ? newer : older) : newer - (newer - older) * frac;
        const auto g = gain[j];
        auto v = x - g * d;
        v = std::abs (v) < 1.0e-30f ? 0.0f : v;
        ring[(size_t) w] = v;
        return g * v + d;
    }

    // step (j, x0) then step (j + 1, x1) for an even j: both lanes at once, the same float
    // operations per lane.
#if KV_REVERB_SSE2
    // Channels j and j + 1 in lanes 0 and 1: the delayed sample d between the newer and older ring
    // slots, and what goes into the ring, x - g * d with magnitudes below 1e-30 flushed to zero.
    template <bool nearest>
    __m128 feedForward (size_t j, __m128 newer, __m128 older, __m128 x, __m128 g, __m128& d) const noexcept
    {
        const auto frac = RivedAre::ReverbAlgo::loadTwoFloats (&fraction[j]);
        if (nearest)
        {
            const auto takeNewer = _mm_cmplt_ps (frac, _mm_set1_ps (0.5f));
            d = _mm_or_ps (_mm_and_ps (takeNewer, newer), _mm_andnot_ps (takeNewer, older));
        }
        else
        {
            d = _mm_sub_ps (newer, _mm_mul_ps (_mm_sub_ps (newer, older), frac));
        }
        const auto v = _mm_sub_ps (x, _mm_mul_ps (g, d));
        const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-30f)), v);
    }
#endif

    template <bool nearest, bool fresh>
    void stepPair (size_t j, float& x0, float& x1) noexcept
    {
#if KV_REVERB_SSE2
        const auto r0 = readPos[j], r1 = readPos[j + 1];
        const auto w0 = writePos[j], w1 = writePos[j + 1];
        const auto o0 = olderSlot (j, r0), o1 = olderSlot (j + 1, r1);
        auto n0 = r0 == w0 ? x0 : ring[(size_t) r0];
        auto n1 = r1 == w1 ? x1 : ring[(size_t) r1];
        auto d0 = ring[(size_t) o0], d1 = ring[(size_t) o1];
        if constexpr (fresh)
        {
            maskStale (r0, w0, n0, d0);
            maskStale (r1, w1, n1, d1);
        }
        const auto newer = _mm_setr_ps (n0, n1, 0.0f, 0.0f);
        const auto older = _mm_setr_ps (d0, d1, 0.0f, 0.0f);
        const auto x = _mm_setr_ps (x0, x1, 0.0f, 0.0f);
        const auto g = RivedAre::ReverbAlgo::loadTwoFloats (&gain[j]);
        __m128 d;
        const auto v = feedForward<nearest> (j, newer, older, x, g, d);
        ring[(size_t) w0] = _mm_cvtss_f32 (v);
        ring[(size_t) w1] = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1));
        alignas (16) float y[4];
        _mm_store_ps (y, _mm_add_ps (_mm_mul_ps (g, v), d));
        x0 = y[0];
        x1 = y[1];
#else
        x0 = step<nearest, fresh> (j, x0);
        x1 = step<nearest, fresh> (j + 1, x1);
#endif
    }

#if KV_REVERB_SSE2
    // stepPair on lanes 0 and 1 of x (channels j and j + 1, j even), the result in the same lanes;
    // lanes 2 and 3 must hold finite values.
    template <bool nearest, bool fresh>
    __m128 stepLanes (size_t j, __m128 x) noexcept
    {
        if constexpr (fresh)
        {
            alignas (16) float v[4];
            _mm_store_ps (v, x);
            stepPair<nearest, true> (j, v[0], v[1]);
            return _mm_load_ps (v);
        }
        const auto r0 = readPos[j], r1 = readPos[j + 1];
        const auto o0 = olderSlot (j, r0), o1 = olderSlot (j + 1, r1);
        auto newer = _mm_unpacklo_ps (_mm_load_ss (&ring[(size_t) r0]), _mm_load_ss (&ring[(size_t) r1]));
        const auto older = _mm_unpacklo_ps (_mm_load_ss (&ring[(size_t) o0]), _mm_load_ss (&ring[(size_t) o1]));
        // A read at the write slot takes the input itself.
        const auto same = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&readPos[j])),
                                                              _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&writePos[j]))));
        newer = _mm_or_ps (_mm_and_ps (same, x), _mm_andnot_ps (same, newer));
        const auto g = RivedAre::ReverbAlgo::loadTwoFloats (&gain[j]);
        __m128 d;
        const auto v = feedForward<nearest> (j, newer, older, x, g, d);
        _mm_store_ss (&ring[(size_t) writePos[j]], v);
        _mm_store_ss (&ring[(size_t) writePos[j + 1]], _mm_shuffle_ps (v, v, 1));
        return _mm_add_ps (_mm_mul_ps (g, v), d);
    }
#endif

    void updateReadIndices() noexcept { advance (readPos); }
    void updateWriteIndices() noexcept
    {
        advance (writePos);
        if (isFresh() && ++framesSinceClear < ringFrames)
            silenceWriteFrame(); // first visit since the clear: the slots must read 0
    }

    // Constant time: reads of slots not written since return 0 until every slot has been
    // rewritten, which gives the output of zeroing the whole ring.
    void clear() noexcept
    {
        if (ringFrames == 0)
            return;
        framesSinceClear = 0;
        silenceWriteFrame();
    }

    // True until a whole ring length has been written since the last clear.
    bool isFresh() const noexcept { return framesSinceClear < ringFrames; }

    void setGain (int j, float g) noexcept
    {
        if (valid (j) && std::abs (g) < 1.0f) // an all-pass needs |g| < 1
            gain[(size_t) j] = g;
    }
    void setBaseDelay (int j, float ms) noexcept
    {
        if (valid (j) && std::isfinite (ms))
            baseMs[(size_t) j] = ms;
    }
    void setDetuneDepth (int j, float ms) noexcept
    {
        if (valid (j) && std::isfinite (ms))
            depthMs[(size_t) j] = ms;
    }

    RivedAre::ReverbAlgo::SineMultiChan<numChannels>& getLfo() noexcept { return lfo; }
    float getGain (int j) const noexcept { return valid (j) ? gain[(size_t) j] : 0.0f; }
    float getBaseDelay (int j) const noexcept { return valid (j) ? baseMs[(size_t) j] : 0.0f; }
    float getDetuneDepth (int j) const noexcept { return valid (j) ? depthMs[(size_t) j] : 0.0f; }
    float getFraction (int j) const noexcept { return valid (j) ? fraction[(size_t) j] : 0.0f; }
    int getReadPosition (int j) const noexcept { return valid (j) ? readPos[(size_t) j] : 0; }
    int getWritePosition (int j) const noexcept { return valid (j) ? writePos[(size_t) j] : 0; }
    int getRingLength() const noexcept { return ringLength; }
    // Slots of each channel's ring.
    int getChannelLength() const noexcept { return ringFrames; }
    float getSamplesPerMs() const noexcept { return samplesPerMs; }

private:
    template <int, int, int>
    friend class HallVerb; // runs whole frames on the ring directly

    void advance (std::array<int, (size_t) numChannels>& positions) noexcept
    {
#if KV_REVERB_SSE2
        const auto step = _mm_set1_epi32 (1);
        const auto length = _mm_set1_epi32 (ringFrames);
        for (size_t j = 0; j < (size_t) numChannels; j += 4)
        {
            auto* q = reinterpret_cast<__m128i*> (&positions[j]);
            const auto lastIndex = _mm_load_si128 (reinterpret_cast<const __m128i*> (&channelLast[j]));
            auto p = _mm_add_epi32 (_mm_loadu_si128 (q), step);
            p = _mm_sub_epi32 (p, _mm_and_si128 (_mm_cmpgt_epi32 (p, lastIndex), length));
            _mm_storeu_si128 (q, p);
        }
        return;
#endif
        for (size_t j = 0; j < (size_t) numChannels; ++j)
        {
            auto& p = positions[j];
            ++p;
            p -= p > channelLast[j] ? ringFrames : 0;
        }
    }

    static bool valid (int j) noexcept { return RivedAre::ReverbAlgo::isValidChannel (j, numChannels); }

    void silenceWriteFrame() noexcept
    {
        for (auto w : writePos)
            ring[(size_t) w] = 0.0f;
    }

    // The slot before r in channel j's ring.
    int olderSlot (size_t j, int r) const noexcept
    {
        const auto o = r - 1;
        return o < channelStart[j] ? o + ringFrames : o;
    }

    // Zeroes what a read `r` (newer) and one frame before it (older) took from slots last written
    // before the clear.
    void maskStale (int r, int w, float& newer, float& older) const noexcept
    {
        auto frames = w - r;
        frames += frames < 0 ? ringFrames : 0;
        if (frames > framesSinceClear)
            newer = 0.0f;
        if (frames + 1 > framesSinceClear)
            older = 0.0f;
    }

    zod::dsp::fork_free::Vector<float> ring;
    double longestMs = 0.0;
    int ringLength = 0;
    int ringFrames = 0;       // slots per channel
    int framesSinceClear = 0; // saturates at ringFrames
    alignas (16) std::array<int, (size_t) numChannels> channelStart {};
    alignas (16) std::array<int, (size_t) numChannels> channelLast {};
    std::array<int, (size_t) numChannels> writePos {};
    std::array<int, (size_t) numChannels> readPos {};
    alignas (16) std::array<float, (size_t) numChannels> gain {};
    std::array<float, (size_t) numChannels> baseMs {};
    std::array<float, (size_t) numChannels> depthMs {};
    alignas (16) std::array<float, (size_t) numChannels> fraction {};
    float samplesPerMs = 48.0f;
    RivedAre::ReverbAlgo::SineMultiChan<numChannels> lfo;
};
} // namespace Tarsk
