#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "devices/reverb/Lanes.h"
#include "devices/reverb/MixableEffectBase.h"
#include "devices/reverb/SineMultiChan.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Tarsk
{
// Channels x Stages x PerStage Schroeder all-passes whose delays swing around their base times,
// all in one interleaved ring. The owner runs the network one sample at a time:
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
        for (int j = 0; j < numChannels; ++j)
            writePos[(size_t) j] = readPos[(size_t) j] = j;
    }

    void initialize (const juce::dsp::ProcessSpec& spec) override
    {
        const auto f = (float) spec.sampleRate;
        auto length = (int) (f * (MaxMs / 1000.0f) * numChannels);
        length -= length % numChannels;
        length = std::max (length, 2 * numChannels);
        ring.assign ((size_t) length, 0.0f);
        ringLength = length;
        samplesPerMs = f * 0.001f;
        lfo.setSampleRate (f);
        lfo.calcPhaseInc();
        for (int j = 0; j < numChannels; ++j)
            writePos[(size_t) j] = readPos[(size_t) j] = j;
    }

    void processBuffer (juce::AudioBuffer<float>& buffer) override { buffer.setNotClear(); }

    void calcDetunedReadIndices() noexcept
    {
        const auto maxDelay = (float) std::max (0, ringLength / numChannels - 1);
        const auto* lfoOut = lfo.getOutputs();
#if KV_REVERB_SSE2
        if constexpr (numChannels == 16)
        {
            const auto vMax = _mm_set1_ps (maxDelay);
            const auto vSamplesPerMs = _mm_set1_ps (samplesPerMs);
            const auto vLength = _mm_set1_epi32 (ringLength);
            for (size_t j = 0; j < (size_t) numChannels; j += 4)
            {
                auto d = _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (&baseMs[j]), _mm_mul_ps (_mm_loadu_ps (lfoOut + j), _mm_loadu_ps (&depthMs[j]))),
                                     vSamplesPerMs);
                d = _mm_and_ps (d, _mm_cmpgt_ps (d, _mm_setzero_ps())); // not above 0 (or NaN): 0
                d = _mm_min_ps (d, vMax);
                const auto whole = _mm_cvttps_epi32 (d);
                _mm_storeu_ps (&fraction[j], _mm_sub_ps (d, _mm_cvtepi32_ps (whole)));
                auto r = _mm_sub_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&writePos[j])),
                                        _mm_slli_epi32 (whole, 4 /* x numChannels */));
                r = _mm_add_epi32 (r, _mm_and_si128 (_mm_cmplt_epi32 (r, _mm_setzero_si128()), vLength));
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
            auto r = writePos[j] - numChannels * whole;
            if (r < 0)
                r += ringLength;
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
        const auto r = readPos[j];
        const auto w = writePos[j];
        const auto newer = r == w ? x : ring[(size_t) r];
        auto o = r - numChannels;
        o += o < 0 ? ringLength : 0;
        const auto older = ring[(size_t) o];
        const auto frac = fraction[j];
        const auto d = nearest ? (frac < 0.5f ? newer : older) : newer - (newer - older) * frac;
        const auto g = gain[j];
        auto v = x - g * d;
        v = std::abs (v) < 1.0e-30f ? 0.0f : v;
        ring[(size_t) w] = v;
        return g * v + d;
    }

    void updateReadIndices() noexcept { advance (readPos); }
    void updateWriteIndices() noexcept { advance (writePos); }

    void clear() noexcept { std::fill (ring.begin(), ring.end(), 0.0f); }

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
    float getSamplesPerMs() const noexcept { return samplesPerMs; }

private:
    void advance (std::array<int, (size_t) numChannels>& positions) noexcept
    {
#if KV_REVERB_SSE2
        const auto step = _mm_set1_epi32 (numChannels);
        const auto lastIndex = _mm_set1_epi32 (ringLength - 1);
        const auto length = _mm_set1_epi32 (ringLength);
        for (size_t j = 0; j < (size_t) numChannels; j += 4)
        {
            auto* q = reinterpret_cast<__m128i*> (&positions[j]);
            auto p = _mm_add_epi32 (_mm_loadu_si128 (q), step);
            p = _mm_sub_epi32 (p, _mm_and_si128 (_mm_cmpgt_epi32 (p, lastIndex), length));
            _mm_storeu_si128 (q, p);
        }
        return;
#endif
        for (auto& p : positions)
        {
            p += numChannels;
            p -= p >= ringLength ? ringLength : 0;
        }
    }

    static bool valid (int j) noexcept { return RivedAre::ReverbAlgo::isValidChannel (j, numChannels); }

    std::vector<float> ring;
    int ringLength = 0;
    std::array<int, (size_t) numChannels> writePos {};
    std::array<int, (size_t) numChannels> readPos {};
    std::array<float, (size_t) numChannels> gain {};
    std::array<float, (size_t) numChannels> baseMs {};
    std::array<float, (size_t) numChannels> depthMs {};
    std::array<float, (size_t) numChannels> fraction {};
    float samplesPerMs = 48.0f;
    RivedAre::ReverbAlgo::SineMultiChan<numChannels> lfo;
};
} // namespace Tarsk
