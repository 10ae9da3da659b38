/*
 * Tests a limiter wrapped in a bypass processor whose mixer crossfades between the untouched and
 * the limited signal. runWithBypass passes the on/off switch with every process call, so each test
 * drives the switch block by block. The mixer's mix value, read through getMixer().getMix(),
 * exposes the ramp length and whether it is still moving. The cases cover a bit-exact off state,
 * fades in both directions, the settled limiter, blocks longer than prepared, and a quiet-block
 * shortcut checked against a hand-built Limiter plus SimpleDryWet reference.
 */
#include "framework/zod_dsp/Limiter.h"
#include "framework/zod_dsp/ProcessorWithBypass.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using LimiterWithBypass = zod::dsp::ProcessorWithBypass<zod::dsp::Limiter<float>>;

namespace
{
// Wraps the whole buffer in an AudioBlock and processes it in place, with the bypass switch as the
// second argument.
void runWithBypass (LimiterWithBypass& l, juce::AudioBuffer<float>& b, bool on)
{
    juce::dsp::AudioBlock<float> block (b);
    l.process (juce::dsp::ProcessContextReplacing<float> (block), on);
}

// Sets every sample of every channel to v.
void fill (juce::AudioBuffer<float>& b, float v)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, b.getNumSamples());
}
} // namespace

TEST (LimiterBypass, OffIsBitExactAndStartsOff)
{
    LimiterWithBypass l;
    l.prepare ({ 44100.0, 256, 2 });
    // A freshly prepared wrapper sits at mix 0 and is not ramping, so switching it off from the
    // start needs no fade.
    EXPECT_EQ (l.getMixer().getMix().getCurrentValue(), 0.0f);
    EXPECT_FALSE (l.getMixer().getMix().isSmoothing());

    juce::AudioBuffer<float> b (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        // The values reach 3 and -7.5, well past full scale, so any limiting or mixing would
        // change the bits; memcmp also tells +0 from -0.
        b.setSample (0, i, 3.0f * std::sin ((float) i));
        b.setSample (1, i, -7.5f + (float) i * 1.0e-3f);
    }
    juce::AudioBuffer<float> original (b);
    runWithBypass (l, b, false);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (b.getReadPointer (ch), original.getReadPointer (ch), 256 * sizeof (float)), 0);
}

// A sample rate and the crossfade length expected there; both cases are 0.05 s (2205/44100,
// 2400/48000).
struct FadeCase
{
    double rate;
    int fadeSamples;
};

class LimiterBypassFade : public ::testing::TestWithParam<FadeCase> {};

// Constant 2.0 in: limited it is 1.0, so the output walks linearly from 2 down to exactly 1.
TEST_P (LimiterBypassFade, SwitchingOnFadesTheLimitedSignalIn)
{
    const auto [rate, fade] = GetParam();
    LimiterWithBypass l;
    l.prepare ({ rate, 8192, 1 });
    EXPECT_EQ (l.getMixer().getMix().getRampLengthInSamples(), fade);

    juce::AudioBuffer<float> b (1, fade + 100);
    fill (b, 2.0f);
    runWithBypass (l, b, true);

    // The first output sample is already one step into the fade: with fade 2205 it is 2 - 1/2205,
    // about 1.99955.
    EXPECT_NEAR (b.getSample (0, 0), 2.0f - 1.0f / (float) fade, 1.0e-5f);
    for (int i = 1; i < fade; ++i)
        ASSERT_LT (b.getSample (0, i), b.getSample (0, i - 1)) << i;
    // Sample fade/2 - 1 is fade/2 steps in: for 2205 that is 2 - 1102/2205, about 1.50023, within
    // the 1e-3 tolerance.
    EXPECT_NEAR (b.getSample (0, fade / 2 - 1), 1.5f, 1.0e-3f);
    EXPECT_GT (b.getSample (0, fade - 2), 1.0f);
    // From sample fade - 1 the mix is fully wet, so the output is the limited value alone.
    for (int i = fade - 1; i < fade + 100; ++i)
        ASSERT_FLOAT_EQ (b.getSample (0, i), 1.0f) << i;
}

// Names each case by its integer rate, such as "44100Hz".
INSTANTIATE_TEST_SUITE_P (Rates, LimiterBypassFade, ::testing::Values (FadeCase { 44100.0, 2205 }, FadeCase { 48000.0, 2400 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate) + "Hz"; });

TEST (LimiterBypass, OnAndSettledLimitsALonePeakToFullScale)
{
    LimiterWithBypass l;
    l.prepare ({ 44100.0, 512, 2 });
    juce::AudioBuffer<float> b (2, 512);
    for (int n = 0; n < 5; ++n) // settle the fade-in on silence
    {
        b.clear();
        runWithBypass (l, b, true);
    }
    // Five silent blocks of 512 are 2560 samples, longer than the 2205-sample fade, so this block
    // is fully limited: a gain of 0.5 takes 2.0 to 1.0 and -0.5 to -0.25.
    b.clear();
    b.setSample (0, 100, 2.0f);
    b.setSample (1, 100, -0.5f);
    runWithBypass (l, b, true);
    EXPECT_FLOAT_EQ (b.getSample (0, 100), 1.0f);
    EXPECT_FLOAT_EQ (b.getSample (1, 100), -0.25f);
}

TEST (LimiterBypass, SwitchingOffFadesBackToTheUntouchedSignal)
{
    LimiterWithBypass l;
    l.prepare ({ 44100.0, 4096, 1 });
    juce::AudioBuffer<float> b (1, 4096);
    fill (b, 2.0f);
    runWithBypass (l, b, true);
    // One 4096-sample block outlasts the 2205-sample fade, so it ends fully limited.
    ASSERT_FLOAT_EQ (b.getSample (0, 4095), 1.0f);

    fill (b, 2.0f);
    runWithBypass (l, b, false);
    // Switching off ramps the mix back down: the first sample is one 1/2205 step from 1 back
    // toward 2, and sample 2204 lands on 2.
    EXPECT_NEAR (b.getSample (0, 0), 1.0f + 1.0f / 2205.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (b.getSample (0, 2204), 2.0f);

    fill (b, 2.0f);
    runWithBypass (l, b, false);
    // With the fade-out over, the off path gives the input exactly.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (b.getSample (0, i), 2.0f);
}

TEST (LimiterBypass, BlocksLongerThanPreparedAreHandledInChunks)
{
    LimiterWithBypass l;
    // Prepared for 256 samples, but given 3000 in one call.
    l.prepare ({ 44100.0, 256, 2 });
    juce::AudioBuffer<float> b (2, 3000);
    fill (b, 2.0f);
    runWithBypass (l, b, true);
    // The ramp runs on across the chunks: linear from 2 toward 1, reaching 1 at sample 2204.
    EXPECT_NEAR (b.getSample (1, 1000), 2.0f - 1001.0f / 2205.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (b.getSample (0, 2999), 1.0f);
}

// Fully on, a block the limiter leaves as it is skips the limiter and the crossfade: the output must be
// the bits of the whole path (limiter, then the crossfade at 1), also into and out of rest and with
// samples at the bound, over it, tiny, negative zero and not finite.
TEST (LimiterBypass, QuietBlocksSkipTheWorkWithTheWholePathsBits)
{
    LimiterWithBypass l;
    zod::dsp::Limiter<float> reference;
    zod::dsp::SimpleDryWet<float> referenceMix;
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    l.prepare (spec);
    reference.prepare (spec);
    // The reference mixer gets the wrapper's 0.05 s ramp and is forced to mix 1, so it starts
    // where the settled wrapper is.
    referenceMix.getMix().setRampLength (0.05f);
    referenceMix.prepare (spec);
    referenceMix.getMix().setCurrentAndTargetValue (1.0f);

    juce::AudioBuffer<float> settle (2, 64);
    // A hundred blocks of 64 are 6400 samples, longer than the 2400-sample fade at 48000.
    for (int b = 0; b < 100; ++b)
    {
        fill (settle, 0.25f);
        runWithBypass (l, settle, true); // the fade in ends; the reference starts fully on
    }

    // The fixed seed makes every run draw the same blocks.
    juce::Random random (3);
    for (int b = 0; b < 2000; ++b)
    {
        juce::AudioBuffer<float> block (2, 64);
        // The kind changes every 50 blocks and cycles through six; kinds 0 and 5 keep plain random
        // samples below 0.9 in magnitude.
        const auto kind = (b / 50) % 6;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                auto x = (random.nextFloat() * 2.0f - 1.0f) * 0.9f;
                if (kind == 1 && i == 5)
                    x = 1.8f; // a peak, then a release back to rest
                if (kind == 2)
                    x = i % 3 == 0 ? 0.999f : (i % 3 == 1 ? -0.0f : 1.0e-40f);
                if (kind == 3 && i == 9)
                    x = ch == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                if (kind == 4)
                    x = i % 2 == 0 ? 0.9991f : -0.5f; // just over the bound
                block.setSample (ch, i, x);
            }

        juce::AudioBuffer<float> expected (block);
        {
            juce::dsp::AudioBlock<float> e (expected);
            // The dry copy is pushed before the limiter overwrites e in place, then mixed back
            // against the wet result at mix 1.
            referenceMix.pushDrySamples (e);
            reference.process (juce::dsp::ProcessContextReplacing<float> (e));
            referenceMix.mixWetSamples (e);
        }
        runWithBypass (l, block, true);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (block.getReadPointer (ch), expected.getReadPointer (ch), 64 * sizeof (float)), 0)
                << "block " << b << ", channel " << ch;
    }
}
