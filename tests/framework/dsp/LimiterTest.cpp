#include "framework/zod_dsp/Limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

using zod::dsp::Limiter;

namespace
{
void runLimiter (Limiter<float>& l, juce::AudioBuffer<float>& b)
{
    juce::dsp::AudioBlock<float> block (b);
    l.process (juce::dsp::ProcessContextReplacing<float> (block));
}

Limiter<float> prepared (double rate, int block, int channels)
{
    Limiter<float> l;
    l.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
    return l;
}
} // namespace

TEST (Limiter, SignalAtOrBelowFullScalePassesUnchanged)
{
    auto l = prepared (48000.0, 512, 2);
    juce::AudioBuffer<float> b (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        b.setSample (0, i, std::sin ((float) i * 0.05f));
        b.setSample (1, i, i % 7 == 0 ? -1.0f : 0.3f);
    }
    juce::AudioBuffer<float> original (b);
    runLimiter (l, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (ch, i), original.getSample (ch, i));
}

TEST (Limiter, LonePeakIsScaledToFullScaleThenReleasesOver300ms)
{
    const double fs = 48000.0;
    auto l = prepared (fs, 4096, 1);
    juce::AudioBuffer<float> b (1, 4096);
    b.clear();
    for (int i = 1; i < 4096; ++i)
        b.setSample (0, i, 0.5f);
    b.setSample (0, 0, 2.0f);
    runLimiter (l, b);

    EXPECT_FLOAT_EQ (b.getSample (0, 0), 1.0f);
    // The excess (6.02 dB) decays with the release constant of 300 ms.
    const double excess = 20.0 * std::log10 (2.0);
    const double cte = std::exp (-2.0 * 3.141592653589793 * 1000.0 / (300.0 * fs));
    for (int k : { 1, 10, 480, 4095 })
    {
        const double expected = 0.5 * std::pow (10.0, -excess * std::pow (cte, k) / 20.0);
        EXPECT_NEAR (b.getSample (0, k), expected, 2.0e-6) << k;
    }
    EXPECT_LT (b.getSample (0, 1), 0.26f);
}

TEST (Limiter, PeakInOneChannelReducesBothEqually)
{
    auto l = prepared (44100.0, 64, 2);
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        b.setSample (0, i, 0.25f);
        b.setSample (1, i, i == 8 ? 4.0f : 0.25f);
    }
    runLimiter (l, b);
    EXPECT_FLOAT_EQ (b.getSample (1, 8), 1.0f);
    EXPECT_FLOAT_EQ (b.getSample (0, 8), 0.0625f);
    // The same gain on both channels at every sample.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (b.getSample (0, i) / 0.25f, b.getSample (1, i) / (i == 8 ? 4.0f : 0.25f)) << i;
}

// A mono block after a stereo one must not be limited by what the second channel held before.
TEST (Limiter, NarrowerBlockIgnoresTheOtherChannelsOfEarlierBlocks)
{
    auto l = prepared (48000.0, 64, 2);
    juce::AudioBuffer<float> stereo (2, 64);
    stereo.clear();
    stereo.setSample (1, 0, 4.0f);
    runLimiter (l, stereo);

    juce::AudioBuffer<float> mono (1, 64);
    for (int i = 0; i < 64; ++i)
        mono.setSample (0, i, 0.1f);
    runLimiter (l, mono);
    // Envelope released for 64 samples from 12.04 dB: about 11.7 dB, not a fresh 12.04 dB peak.
    EXPECT_GT (mono.getSample (0, 0), 0.0255f);
    EXPECT_LT (mono.getSample (0, 0), 0.0265f);
}

TEST (Limiter, BlockLongerThanPreparedIsLimitedThroughout)
{
    auto l = prepared (48000.0, 64, 1);
    juce::AudioBuffer<float> b (1, 300);
    b.clear();
    b.setSample (0, 250, 3.0f);
    runLimiter (l, b);
    EXPECT_FLOAT_EQ (b.getSample (0, 250), 1.0f);
}

TEST (Limiter, NonFiniteInputNeitherEscapesNorPoisonsLaterBlocks)
{
    auto l = prepared (48000.0, 64, 2);
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        b.setSample (0, i, 0.5f);
        b.setSample (1, i, 0.5f);
    }
    b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 5, std::numeric_limits<float>::infinity());
    runLimiter (l, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << ch << " " << i;

    // Ten seconds later the gain is back at unity.
    juce::AudioBuffer<float> later (2, 64);
    for (int n = 0; n < 48000 * 10 / 64; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (later.getWritePointer (ch), 0.5f, 64);
        runLimiter (l, later);
    }
    EXPECT_FLOAT_EQ (later.getSample (0, 63), 0.5f);
}

// The limiter's block step written out with JUCE's ballistics filter and a logarithm and a power for
// every sample, and the ceiling at full scale, gives the very same output: over, under and at full
// scale, silence and NaN.
TEST (Limiter, MatchesThePlainComputationBitForBit)
{
    auto l = prepared (48000.0, 256, 2);
    juce::dsp::BallisticsFilter<float> envelope;
    envelope.prepare ({ 48000.0, 256, 2 });
    envelope.setAttackTime (0);
    envelope.setReleaseTime (300);

    juce::Random random (4);
    for (int block = 0; block < 40; ++block)
    {
        const auto scale = block % 4 == 0 ? 3.0f : (block % 4 == 1 ? 0.0f : (block % 4 == 2 ? 1.0f : 0.5f));
        juce::AudioBuffer<float> b (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                b.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * scale);
        if (block == 6)
            b.setSample (0, 40, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 7, block % 2 == 0 ? 0.999f : 1.0f);

        juce::AudioBuffer<float> expected;
        expected.makeCopyOf (b);
        float level = 0.0f;
        std::vector<float> gains (256);
        for (int i = 0; i < 256; ++i)
        {
            const auto peak = juce::jmax (std::abs (expected.getSample (0, i)), std::abs (expected.getSample (1, i)));
            const auto excess = juce::jmax (0.0f, zod::dsp::levels::gainToDecibels (peak));
            level = envelope.processSample (0, excess);
            gains[(size_t) i] = -level > -200.0f ? std::pow (10.0f, -level * 0.05f) : 0.0f;
        }
        if (level < 1.0e-15f)
            envelope.reset();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const auto y = expected.getSample (ch, i) * gains[(size_t) i];
                expected.setSample (ch, i, std::isfinite (y) ? juce::jlimit (-1.0f, 1.0f, y) : 0.0f);
            }

        runLimiter (l, b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (b.getSample (ch, i), expected.getSample (ch, i)) << "block " << block << " " << ch << " " << i;
    }
}

// Every peak above full scale meets a gain of its own (the attack is instant), computed through
// decibels: the product of the two must still not leave a single sample above full scale. Peaks
// that rise from sample to sample each set the gain anew.
TEST (Limiter, NoSampleLeavesAboveFullScale)
{
    constexpr int samples = 8192;
    auto l = prepared (48000.0, samples, 2);
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto peak = 1.0f + 63.0f * std::pow ((float) i / (float) samples, 2.0f) + 1.0e-4f;
        b.setSample (0, i, i % 2 == 0 ? peak : -peak);
        b.setSample (1, i, 0.5f);
    }
    runLimiter (l, b);

    int above = 0;
    float largest = 0.0f;
    for (int i = 0; i < samples; ++i)
    {
        above += std::abs (b.getSample (0, i)) > 1.0f ? 1 : 0;
        largest = std::max (largest, std::abs (b.getSample (0, i)));
    }
    EXPECT_EQ (above, 0) << "largest " << std::setprecision (9) << largest;
    EXPECT_FLOAT_EQ (largest, 1.0f);
}
