/*
 * Tests the all-pass delay ring in five ways. It checks that each channel gets its own slice whose
 * write position wraps inside it, and that a fixed delay behaves as a Schroeder all-pass. It also
 * checks that a negative modulated delay is held at zero, that the LFO swings the delay between
 * base minus and plus depth, and that clear() leaves the ring reading like a zeroed one. Every
 * test drives the same per-sample order: generate the LFOs, compute the detuned read indices,
 * process the channels, then advance the read indices and then the write indices.
 */
#include "devices/reverb/AllPass3DetunedMultiStage.h"

#include <gtest/gtest.h>
#include <vector>

using Ring = Tarsk::AllPass3DetunedMultiStage<250, 2, 4, 2>;

namespace
{
// Runs the ring's per-sample sequence on channel j only, with an impulse at sample 0.
std::vector<float> impulseResponse (Ring& ring, int j, int length)
{
    std::vector<float> out;
    for (int i = 0; i < length; ++i)
    {
        // Read indices are computed from the LFO values of this sample before process reads them,
        // and the indices move only after process, so each sample sees one consistent set of
        // positions.
        ring.getLfo().generateLfos();
        ring.calcDetunedReadIndices();
        // The input is 1 at sample 0 and silent afterwards, so out[k] is the response at lag k.
        out.push_back (ring.process (j, i == 0 ? 1.0f : 0.0f));
        ring.updateReadIndices();
        ring.updateWriteIndices();
    }
    return out;
}
} // namespace

TEST (AllPassRing, RingHoldsQuarterSecondForEachOfSixteenChannelsInARingOfItsOwn)
{
    // Worked sizes: 44100 × 0.25 s × 16 channels = 176400, and 48000 × 0.25 × 16 = 192000.
    for (auto [rate, expected] : { std::pair { 44100.0, 176400 }, std::pair { 48000.0, 192000 } })
    {
        Ring ring;
        ring.prepare ({ rate, 512, 2 });
        EXPECT_EQ (ring.getRingLength(), expected);
        EXPECT_FLOAT_EQ (ring.getLfo().getSampleRate(), (float) rate);
        // 176400 / 16 gives 11025 frames per channel at 44.1 kHz, and 12000 at 48 kHz.
        const auto frames = expected / Ring::numChannels;
        EXPECT_EQ (ring.getChannelLength(), frames);
        // Each channel's read position starts at the base of its own slice, j × frames.
        for (int j = 0; j < Ring::numChannels; ++j)
            EXPECT_EQ (ring.getReadPosition (j), j * frames);

        // Each channel has a ring of its own: a frame writes the next slot of each, past the end.
        for (int i = 0; i < frames + 100; ++i)
        {
            ring.getLfo().generateLfos();
            ring.calcDetunedReadIndices();
            for (int j = 0; j < Ring::numChannels; ++j)
                ring.process (j, 0.0f);
            ring.updateReadIndices();
            ring.updateWriteIndices();
            // After frame i, each channel writes at slot (i + 1) mod frames of its own slice.
            // Running 100 frames past the end shows the wrap returns to j × frames rather than
            // running into the next slice.
            for (int j = 0; j < Ring::numChannels; ++j)
                ASSERT_EQ (ring.getWritePosition (j), j * frames + (i + 1) % frames) << rate << " channel " << j << " frame " << i;
        }
    }
}

// A Schroeder all-pass passes every frequency at unit gain: its impulse response carries
// exactly the impulse's energy and starts with g, then 1 - g^2 one delay later.
TEST (AllPassRing, FixedDelayIsAnAllPass)
{
    struct Case
    {
        double rate;
        float gain, delayMs;
    };
    // Gains of both signs and delays of 10 ms and 2.5 ms; only channel 5 is configured and run.
    for (const auto& c : { Case { 44100.0, 0.6f, 10.0f }, Case { 48000.0, -0.71f, 2.5f }, Case { 48000.0, 0.3f, 10.0f } })
    {
        Ring ring;
        ring.prepare ({ c.rate, 512, 2 });
        ring.setGain (5, c.gain);
        ring.setBaseDelay (5, c.delayMs);
        // d is the delay truncated to whole samples, which is the lag at which the impulse
        // returns.
        const auto d = (int) (c.delayMs * ring.getSamplesPerMs());
        // 200 delays of tail let the echoes, which shrink by g² in energy per delay, fall far
        // below the 1e-3 tolerance. For example, 0.71^400 is negligible.
        const auto out = impulseResponse (ring, 5, 200 * d);

        // The sum is accumulated in double so the many tiny tail values still count.
        double energy = 0.0;
        for (auto v : out)
            energy += (double) v * v;
        EXPECT_NEAR (energy, 1.0, 1.0e-3) << c.rate;
        // At sample 0 nothing has left the delay yet, so only the direct path g × 1 appears.
        EXPECT_NEAR (out[0], c.gain, 1.0e-6f);
        // At lag d the delayed impulse returns as 1 − g²; for g = 0.6 that is 0.64.
        EXPECT_NEAR (out[(size_t) d], 1.0f - c.gain * c.gain, 1.0e-3f);
        // At 2d it has circulated once more: g(g² − 1), for g = 0.6 that is 0.6 × (0.36 − 1) =
        // −0.384.
        EXPECT_NEAR (out[(size_t) (2 * d)], c.gain * (c.gain * c.gain - 1.0f), 1.0e-3f);
    }
}

TEST (AllPassRing, NegativeModulatedDelayIsHeldAtZeroAndUsesTheCurrentInput)
{
    Ring ring;
    ring.prepare ({ 44100.0, 512, 2 });
    ring.setBaseDelay (0, 0.5f);
    ring.setDetuneDepth (0, 2.0f);
    // A 0.5 ms base with 2 ms depth and the LFO at its trough asks for a negative delay.
    ring.getLfo().setPhaseOffset (0, -RivedAre::ReverbAlgo::pi / 2.0f); // LFO at its trough
    ring.getLfo().generateLfos();
    ring.calcDetunedReadIndices();
    // A clamped zero delay reads the very slot being written this sample, with no fraction.
    EXPECT_EQ (ring.getReadPosition (0), ring.getWritePosition (0));
    EXPECT_EQ (ring.getFraction (0), 0.0f);
    // The gain is the ring's prepared default; the expected value below holds for any g.
    const auto g = ring.getGain (0);
    // d = x, v = x - g x, out = g v + x
    EXPECT_NEAR (ring.process (0, 1.0f), g * (1.0f - g) + 1.0f, 1.0e-6f);
}

TEST (AllPassRing, DelaySwingsWithTheGroupLfo)
{
    Ring ring;
    ring.prepare ({ 48000.0, 512, 2 });
    for (int j = 0; j < Ring::numChannels; ++j)
    {
        ring.setBaseDelay (j, 10.0f);
        ring.setDetuneDepth (j, 2.0f);
        ring.getLfo().setRate (j, 10.0f);
    }
    // Recomputes the phase increments from the rates just set, before any LFO values are
    // generated.
    ring.getLfo().calcPhaseInc();
    float lowest = 1.0e9f, highest = 0.0f;
    // 4800 samples at 48 kHz is 0.1 s, one full period of the 10 Hz LFO, so both extremes are
    // reached.
    for (int i = 0; i < 4800; ++i)
    {
        ring.getLfo().generateLfos();
        ring.calcDetunedReadIndices();
        // The lag of the read behind the write inside channel 3's slice. A negative difference
        // means the write has wrapped past the slice end, so one channel length is added back.
        auto behind = ring.getWritePosition (3) - ring.getReadPosition (3);
        if (behind < 0)
            behind += ring.getChannelLength();
        const auto delay = (float) behind + ring.getFraction (3);
        lowest = std::min (lowest, delay);
        highest = std::max (highest, delay);
        ring.updateReadIndices();
        ring.updateWriteIndices();
    }
    // 8 ms and 12 ms at 48 samples per millisecond are 384 and 576 samples.
    EXPECT_NEAR (lowest, 8.0f * 48.0f, 1.0f);  // base - depth
    EXPECT_NEAR (highest, 12.0f * 48.0f, 1.0f); // base + depth
}

// Only some channels run, so slots of the others are never written after the clear; a swept
// read must still see exactly what a zeroed ring gives.
TEST (AllPassRing, ClearReadsLikeAZeroedRing)
{
    // Both read modes are checked, linear interpolation first and nearest sample second.
    for (const bool nearest : { false, true })
    {
        Ring cleared, zeroed;
        for (auto* ring : { &cleared, &zeroed })
        {
            ring->prepare ({ 48000.0, 512, 2 });
            for (int j = 0; j < Ring::numChannels; ++j)
            {
                // Delays run 3, 10, 17, … up to 108 ms, so every channel reads at a different
                // distance.
                ring->setBaseDelay (j, 3.0f + 7.0f * (float) j);
                ring->setDetuneDepth (j, 2.0f);
                ring->setGain (j, 0.5f);
            }
        }
        // Channels 0, 5, 14 and 15 are processed; the twelve other slices keep whatever clear()
        // left in them.
        const int used[] = { 0, 5, 14, 15 };
        auto run = [&] (Ring& ring, int frames, int seed, bool silent, std::vector<float>* out)
        {
            juce::Random random (seed);
            for (int i = 0; i < frames; ++i)
            {
                ring.getLfo().generateLfos();
                ring.calcDetunedReadIndices();
                for (int j : used)
                {
                    const auto x = silent ? 0.0f : random.nextFloat() - 0.5f;
                    // Channels 14 and 15 receive input only every fourth frame, so their slices
                    // hold sparse material.
                    const auto y = ring.process (j, (i % 4 == 0 || j < 14) ? x : 0.0f, nearest);
                    if (out != nullptr)
                        out->push_back (y);
                }
                ring.updateReadIndices();
                ring.updateWriteIndices();
            }
        };
        // Both rings advance the same 20000 frames: one with noise followed by clear(), the other
        // silent. Their indices and LFO phases therefore match, and they differ only in contents
        // that clear() must erase.
        run (cleared, 20000, 1, false, nullptr);
        cleared.clear();
        run (zeroed, 20000, 1, true, nullptr);
        // The test expects isFresh() to report true right after clear(), before any further
        // processing.
        EXPECT_TRUE (cleared.isFresh());
        std::vector<float> got, want;
        // The same seed feeds identical input to both rings.
        run (cleared, 30000, 2, false, &got);
        run (zeroed, 30000, 2, false, &want);
        ASSERT_EQ (got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], want[i]) << "nearest " << nearest << ", value " << i;
        // After 30000 more frames have been processed, the ring no longer reports itself fresh.
        EXPECT_FALSE (cleared.isFresh());
    }
}
