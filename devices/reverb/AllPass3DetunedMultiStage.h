#pragma once

#include "devices/reverb/ChannelIndex.h"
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
        for (size_t j = 0; j < (size_t) numChannels; ++j)
        {
            auto d = (baseMs[j] + lfo.getOutput ((int) j) * depthMs[j]) * samplesPerMs;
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
        const auto r = readPos[(size_t) j];
        const auto newer = r == writePos[(size_t) j] ? x : ring[(size_t) r];
        auto o = r - numChannels;
        if (o < 0)
            o += ringLength;
        const auto older = ring[(size_t) o];
        const auto frac = fraction[(size_t) j];
        const auto d = nearest ? (frac < 0.5f ? newer : older) : newer - (newer - older) * frac;
        const auto g = gain[(size_t) j];
        auto v = x - g * d;
        if (std::abs (v) < 1.0e-30f)
            v = 0.0f;
        ring[(size_t) writePos[(size_t) j]] = v;
        return g * v + d;
    }

    void updateReadIndices() noexcept
    {
        for (auto& r : readPos)
            if ((r += numChannels) >= ringLength)
                r -= ringLength;
    }

    void updateWriteIndices() noexcept
    {
        for (auto& w : writePos)
            if ((w += numChannels) >= ringLength)
                w -= ringLength;
    }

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
