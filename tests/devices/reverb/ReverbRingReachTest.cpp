// The tails' rings hold what their delays can reach over the reverb's whole "Size" range, not a
// fixed maximum: the same output as rings of the full length, in far less memory.
#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

using Hall = Tarsk::HallVerb<2, 4, 2>;
using Tarsk::ReverbFDN8;

namespace
{
constexpr float topTailSize = 0.72f; // the reverb's "Size" at its top
constexpr double hallSweepMs = 2.5;

// Noise in, the size swept from 0 to the top and back over n samples, in blocks of 512.
std::vector<float> renderHall (Hall& hall, int n)
{
    juce::Random random (7);
    std::vector<float> out;
    for (int start = 0; start < n; start += 512)
    {
        const int m = std::min (512, n - start);
        juce::AudioBuffer<float> buffer (2, m);
        std::vector<float> size ((size_t) m), length ((size_t) m, 4000.0f), low ((size_t) m, 20.0f), high ((size_t) m, 18000.0f);
        for (int i = 0; i < m; ++i)
        {
            const auto phase = (double) (start + i) / n;
            size[(size_t) i] = (float) (topTailSize * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase));
            buffer.setSample (0, i, random.nextFloat() - 0.5f);
            buffer.setSample (1, i, random.nextFloat() - 0.5f);
        }
        juce::dsp::AudioBlock<float> block (buffer);
        float* p[] = { size.data(), length.data(), low.data(), high.data() };
        hall.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (p, 1, (size_t) m),
                      juce::dsp::AudioBlock<float> (p + 1, 1, (size_t) m), juce::dsp::AudioBlock<float> (p + 2, 1, (size_t) m),
                      juce::dsp::AudioBlock<float> (p + 3, 1, (size_t) m));
        for (int i = 0; i < m; ++i)
            out.push_back (buffer.getSample (0, i)), out.push_back (buffer.getSample (1, i));
    }
    return out;
}

// The device's own settings per 16 samples, as KinoraReverb::runNetwork makes them, with the size swept.
std::vector<float> renderNetwork (ReverbFDN8& fdn, int n)
{
    juce::Random random (11);
    std::vector<float> out;
    for (int start = 0; start < n; start += 16)
    {
        const auto phase = (double) start / n;
        const auto s = topTailSize * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
        fdn.setLengthMs (4000.0);
        fdn.setRoomScale (std::pow (25.0, s) * 0.2);
        fdn.requestUpdate();
        fdn.setDetuneDepth (std::min (s * 2.0, 1.0) * 4.8 + 0.3);
        float left[16], right[16];
        for (int i = 0; i < 16; ++i)
        {
            left[i] = random.nextFloat() - 0.5f;
            right[i] = random.nextFloat() - 0.5f;
        }
        fdn.process (left, right, 16);
        for (int i = 0; i < 16; ++i)
            out.push_back (left[i]), out.push_back (right[i]);
    }
    return out;
}
} // namespace

TEST (ReverbRingReach, HallRingsHoldTheTopSizesReachAndRenderAsFullLengthRings)
{
    for (double rate : { 22050.0, 44100.0, 96000.0 })
    {
        Hall full, bounded;
        bounded.setLongestRoomValue (Hall::roomValueOf (topTailSize), hallSweepMs);
        for (auto* hall : { &full, &bounded })
        {
            hall->setDetuneDepth (hallSweepMs);
            hall->prepare ({ rate, 4096, 2 });
        }

        // The longest delay and all-pass at the top size, in samples, and what the rings hold.
        const auto scale = std::pow (25.0, Hall::roomValueOf (topTailSize) / 100.0) * 0.2;
        const auto perMs = rate / 1000.0;
        EXPECT_GE (bounded.getDelays().getChannelLength(), 73.7 * scale * perMs + 2.0);
        EXPECT_GE (bounded.getAllPasses().getChannelLength(), (37.3 * scale + hallSweepMs) * perMs + 2.0);
        EXPECT_LT (bounded.getDelays().getChannelLength(), full.getDelays().getChannelLength());
        EXPECT_LT (bounded.getAllPasses().getChannelLength(), full.getAllPasses().getChannelLength() / 2);

        const auto n = (int) rate * 3;
        EXPECT_EQ (renderHall (bounded, n), renderHall (full, n)) << rate;
    }
}

TEST (ReverbRingReach, NetworkDetuneRingsHoldTheDeepestSweepAndRenderAsFullLengthRings)
{
    for (double rate : { 22050.0, 44100.0, 96000.0 })
    {
        ReverbFDN8 full, bounded;
        const auto deepest = std::min (topTailSize * 2.0, 1.0) * 4.8 + 0.3;
        bounded.setLongestDetuneDepth (deepest);
        for (auto* fdn : { &full, &bounded })
        {
            fdn->setLongestRoomScale (std::pow (25.0, (double) topTailSize) * 0.2);
            fdn->MixableEffectBase::prepare ({ rate, 4096, 2 });
        }
        EXPECT_GE (bounded.getDetuneRingFrames(), deepest * rate / 1000.0 + 2.0);
        EXPECT_LT (bounded.getDetuneRingFrames(), full.getDetuneRingFrames() / 4);
        const auto n = (int) rate * 3;
        EXPECT_EQ (renderNetwork (bounded, n), renderNetwork (full, n)) << rate;
    }
}

// Bounds that make no sense leave the rings at their full length.
TEST (ReverbRingReach, NoBoundOrABadOneKeepsTheFullLength)
{
    for (double room : { std::nan (""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        Hall hall;
        hall.setLongestRoomValue (room, hallSweepMs);
        hall.prepare ({ 48000.0, 4096, 2 });
        EXPECT_EQ (hall.getDelays().getChannelLength(), 12000) << room;
        EXPECT_EQ (hall.getAllPasses().getChannelLength(), 12000) << room;
    }
}
