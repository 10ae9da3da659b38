/*
 * Tests the multi-channel delay line: how its ring length scales with rate and template arguments,
 * and how each channel's write position wraps inside its own slice. The positions are checked
 * through single-sample process, stepPair and processBuffer. The tests also cover linear and
 * nearest fractional reads, re-preparing at a new rate, clamping of unusable delays, the mono
 * recording pass, and clear(). Outputs are checked against impulses, ramps or a second ring kept
 * silent.
 */
#include "devices/reverb/DelayMultiChan.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

using RivedAre::ReverbAlgo::DelayMultiChan;

// Each channel has a ring of its own: its slots follow one another, written one after the other.
TEST (DelayMultiChan, RingHoldsItsMillisecondsPerChannelEachInARingOfItsOwn)
{
    struct Case
    {
        double rate;
        int shortRing, longRing;
    };
    // Worked lengths: 44100 × 0.1 s × 2 = 8820; 44100 × 0.25 × 8 = 88200; 96000 × 0.1 × 2 = 19200;
    // 96000 × 0.25 × 8 = 192000.
    for (const auto& c : { Case { 44100.0, 8820, 88200 }, Case { 48000.0, 9600, 96000 }, Case { 96000.0, 19200, 192000 } })
    {
        DelayMultiChan<100, 2> shortRing;
        DelayMultiChan<250, 8> longRing;
        shortRing.prepare ({ c.rate, 512, 2 });
        longRing.prepare ({ c.rate, 512, 2 });
        EXPECT_EQ (shortRing.getRingLength(), c.shortRing) << c.rate;
        EXPECT_EQ (longRing.getRingLength(), c.longRing) << c.rate;
        // 88200 / 8 = 11025 frames per channel at 44.1 kHz.
        const auto frames = c.longRing / 8;
        EXPECT_EQ (longRing.getChannelLength(), frames);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (longRing.getWritePosition (j), j * frames);

        // Through the single steps, the pairs and the recording pass, past the end of the ring.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        for (int i = 0; i < frames + 100; ++i)
        {
            // Every seventh iteration records a 64-sample buffer. Skipping i ahead by 63 lets the
            // loop's ++i total 64 frames, so the check below expects write slot (i + 1) mod
            // frames.
            if (i % 7 == 0)
            {
                longRing.processBuffer (buffer);
                i += 63;
            }
            else
            {
                // Channels 0 to 3 step one at a time and 4 to 7 in the pairs (4, 5) and (6, 7), so
                // both stepping paths advance in the same frame.
                for (int j = 0; j < 4; ++j)
                    longRing.process (j, 0.0f);
                for (int j = 4; j < 8; j += 2)
                {
                    float x0 = 0.0f, x1 = 0.0f;
                    longRing.stepPair<false> (j, x0, x1);
                }
            }
            // processBuffer steps channels 0 and 1 with the rest.
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ (longRing.getWritePosition (j), j * frames + (i + 1) % frames) << c.rate << " channel " << j << " frame " << i;
        }
    }
}

// An impulse comes out n samples later weighted (1 - frac) and at n + 1 weighted frac.
TEST (DelayMultiChan, ReadsAFractionalDelayWithLinearInterpolation)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        DelayMultiChan<250, 8> ring;
        ring.prepare ({ rate, 512, 2 });
        // Zero, sub-sample, whole and fractional delays up to 1000.9 samples, all shorter than a
        // channel's slice.
        const float delays[8] = { 0.0f, 0.25f, 1.0f, 3.75f, 10.5f, 100.0f, 400.5f, 1000.9f };
        for (int j = 0; j < 8; ++j)
            ring.setDelaySamples (j, delays[j]);

        std::vector<std::vector<float>> out (8);
        // Every channel steps once per sample, so output index i lines up with input index i.
        for (int i = 0; i < 1100; ++i)
            for (int j = 0; j < 8; ++j)
                out[(size_t) j].push_back (ring.process (j, i == 0 ? 1.0f : 0.0f));

        for (int j = 0; j < 8; ++j)
        {
            const auto whole = (int) delays[j];
            const auto frac = delays[j] - (float) whole;
            for (int i = 0; i < 1100; ++i)
            {
                // For 3.75 samples: whole is 3 and frac is 0.75, so sample 3 carries 0.25 and
                // sample 4 carries 0.75.
                const float expected = i == whole ? 1.0f - frac : (i == whole + 1 ? frac : 0.0f);
                ASSERT_NEAR (out[(size_t) j][(size_t) i], expected, 1.0e-6f) << "channel " << j << " sample " << i;
            }
        }
    }
}

TEST (DelayMultiChan, WholeDelayZeroBlendsTheCurrentAndThePreviousSample)
{
    DelayMultiChan<100, 2> ring;
    ring.prepare ({ 44100.0, 512, 2 });
    // A 0.3-sample delay blends the current input at weight 0.7 with the previous one at 0.3. A
    // 0.0 delay returns the input itself, which means the sample is written before it is read.
    ring.setDelaySamples (0, 0.3f);
    ring.setDelaySamples (1, 0.0f);
    float previous = 0.0f;
    // Starting at 1 lets previous = 0 stand for the fresh ring's empty history.
    for (int i = 1; i < 50; ++i)
    {
        const auto x = (float) i;
        EXPECT_NEAR (ring.process (0, x), 0.7f * x + 0.3f * previous, 1.0e-4f);
        EXPECT_EQ (ring.process (1, x), x);
        previous = x;
    }
}

TEST (DelayMultiChan, NearestReadTakesTheCloserWholeSample)
{
    DelayMultiChan<100, 2> ring;
    ring.prepare ({ 48000.0, 512, 2 });
    ring.setDelaySamples (0, 5.4f);
    ring.setDelaySamples (1, 5.6f);
    for (int i = 0; i < 20; ++i)
    {
        const auto x = i == 0 ? 1.0f : 0.0f;
        // 5.4 rounds to 5 and 5.6 rounds to 6, so the impulse appears once, at exactly that
        // sample.
        EXPECT_EQ (ring.process (0, x, true), i == 5 ? 1.0f : 0.0f) << i;
        EXPECT_EQ (ring.process (1, x, true), i == 6 ? 1.0f : 0.0f) << i;
    }
}

TEST (DelayMultiChan, ReinitialisingClearsTheRingAndKeepsTheDelays)
{
    DelayMultiChan<100, 2> ring;
    ring.prepare ({ 44100.0, 512, 2 });
    ring.setDelayMs (0, 2.0f);
    for (int i = 0; i < 500; ++i)
        ring.process (0, 1.0f);
    // Preparing at 48 kHz resizes the ring to 100 ms × 2 × 48 = 9600 and must empty it. The 2 ms
    // setting is kept, which is now 96 samples.
    ring.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (ring.getRingLength(), 9600);
    EXPECT_FLOAT_EQ (ring.getDelayMs (0), 2.0f);
    // Ninety-six silent outputs show that none of the 500 ones written before survive.
    for (int i = 0; i < 96; ++i)
        ASSERT_EQ (ring.process (0, 0.0f), 0.0f) << i; // old material is gone
    // This impulse is step 0 of the count; after 95 more silent outputs it appears on the 96th
    // step.
    ring.process (0, 1.0f);
    for (int i = 1; i < 96; ++i)
        EXPECT_EQ (ring.process (0, 0.0f), 0.0f);
    EXPECT_NEAR (ring.process (0, 0.0f), 1.0f, 1.0e-4f); // 2 ms at 48 kHz
}

TEST (DelayMultiChan, UnusableDelaysStayInsideTheRing)
{
    DelayMultiChan<100, 2> ring;
    ring.prepare ({ 44100.0, 512, 2 });
    // Negative, NaN, huge and infinite delays must each leave channel 0's read position inside its
    // slice, and its output finite.
    for (float d : { -5.0f, std::nanf (""), 1.0e9f, std::numeric_limits<float>::infinity() })
    {
        ring.setDelaySamples (0, d);
        EXPECT_GE (ring.getReadPosition (0), 0);
        EXPECT_LT (ring.getReadPosition (0), ring.getChannelLength()); // inside channel 0's ring
        EXPECT_TRUE (std::isfinite (ring.process (0, 1.0f)));
    }
}

TEST (DelayMultiChan, BufferPassWritesBothSidesAndProducesNoOutput)
{
    DelayMultiChan<100, 2> ring;
    ring.prepare ({ 44100.0, 64, 2 });
    ring.setDelaySamples (0, 4.0f);
    ring.setDelaySamples (1, 4.0f);
    juce::AudioBuffer<float> buffer (1, 4);
    for (int i = 0; i < 4; ++i)
        buffer.setSample (0, i, (float) (i + 1));
    // The buffer holds 1, 2, 3, 4 on its single channel.
    ring.processBuffer (buffer); // mono: channel 0 feeds both sides
    // The recording pass leaves the buffer untouched: sample 2 still holds 3.
    EXPECT_EQ (buffer.getSample (0, 2), 3.0f);
    // With a 4-sample delay the next step reads the first recorded value, 1, on both sides. So the
    // pass wrote channel 0's data into channel 1 as well and advanced both by four.
    EXPECT_EQ (ring.process (0, 0.0f), 1.0f);
    EXPECT_EQ (ring.process (1, 0.0f), 1.0f);
}

// After a clear every read must give what a zeroed ring gives, through single steps, pairs and
// the recording path alike.
TEST (DelayMultiChan, ClearReadsLikeAZeroedRing)
{
    using Ring = DelayMultiChan<100, 4>;
    Ring cleared, zeroed;
    for (auto* ring : { &cleared, &zeroed })
    {
        ring->prepare ({ 48000.0, 64, 2 });
        for (int j = 0; j < 4; ++j)
            ring->setDelayMs (j, 0.01f + 23.3f * (float) j);
    }
    juce::AudioBuffer<float> buffer (2, 64);
    auto run = [&] (Ring& ring, int frames, int seed, bool silent, std::vector<float>* out)
    {
        juce::Random random (seed);
        for (int i = 0; i < frames; i += 64)
        {
            // Every fourth block only records (channels 0 and 1), the others step every channel.
            if ((i / 64) % 4 == 3)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < 64; ++k)
                        buffer.setSample (ch, k, silent ? 0.0f : random.nextFloat() - 0.5f);
                // Recording blocks add nothing to out; only stepped blocks produce compared
                // values.
                ring.processBuffer (buffer);
                continue;
            }
            for (int k = 0; k < 64; ++k)
            {
                float x[4];
                for (auto& v : x)
                    v = silent ? 0.0f : random.nextFloat() - 0.5f;
                // Even blocks read the nearest sample and odd blocks interpolate.
                const bool nearest = (i / 64) % 2 == 0;
                const auto y0 = ring.process (0, x[0], nearest);
                const auto y1 = ring.process (1, x[1], nearest);
                // stepPair overwrites x[2] and x[3] with channel 2's and 3's outputs, which is why
                // those go into out.
                nearest ? ring.stepPair<true> (2, x[2], x[3]) : ring.stepPair<false> (2, x[2], x[3]);
                if (out != nullptr)
                    out->insert (out->end(), { y0, y1, x[2], x[3] });
            }
        }
    };
    // Both rings run the same 9600 frames, one with noise followed by clear(), the other silent,
    // so only their contents differ.
    run (cleared, 9600, 1, false, nullptr);
    cleared.clear();
    run (zeroed, 9600, 1, true, nullptr);
    EXPECT_TRUE (cleared.isFresh());
    std::vector<float> got, want;
    run (cleared, 12800, 2, false, &got);
    run (zeroed, 12800, 2, false, &want);
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i], want[i]) << "value " << i;
    EXPECT_FALSE (cleared.isFresh());
}
