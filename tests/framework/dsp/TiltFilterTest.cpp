/*
 * Checks TiltFilter, built from a maximum gain in dB and a pivot frequency, against the pair of
 * shelves it is expected to equal. These are a low shelf at −max·t dB and a high shelf at +max·t
 * dB, both at the pivot, where t comes from a one-channel control block passed alongside the
 * audio. The filter is compared with the analogue shelf magnitudes, with steady sines at the
 * extremes, and with two SVF shelves run by hand. The tests also check that the control is read
 * once every updateInterval samples, and that only channels 0 and 1 are filtered.
 */
#include "framework/zod_dsp/TiltFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using zod::dsp::SVF;
using zod::dsp::SVFType;
using zod::dsp::TiltFilter;

namespace
{

// Filters b in place through a replacing context. The tilt buffer is passed as a read-only control
// block of the same length at every call.
void runTilt (TiltFilter& t, juce::AudioBuffer<float>& b, const juce::AudioBuffer<float>& tilt)
{
    juce::dsp::AudioBlock<float> block (b);
    t.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (tilt));
}

juce::AudioBuffer<float> constantTilt (int n, float v)
{
    juce::AudioBuffer<float> b (1, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), v, n);
    return b;
}
} // namespace

// With a tilt of 0, both shelves are at 0 dB, so the output must equal the input exactly on both
// channels.
TEST (TiltFilter, ZeroTiltPassesTheSignalUnchanged)
{
    TiltFilter t (12.0f, 635.0f);
    t.prepare ({ 48000.0, 512, 2 });
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            b.setSample (ch, i, dist (rng));
    juce::AudioBuffer<float> original (b);
    runTilt (t, b, constantTilt (512, 0.0f));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (ch, i), original.getSample (ch, i));
}

// Full tilt is a low shelf of -12·t dB and a high shelf of +12·t dB at the pivot, in series.
TEST (TiltFilter, FullTiltGivesBothShelvesResponse)
{
    const double fs = 48000.0;
    const float pivot = 635.0f;
    // A gain of 12·t gives, for example, −6 dB low and +6 dB high for t = 0.5. Gains of cascaded
    // filters add in dB, so the expected value is the sum of the two analogue magnitudes at the
    // warped frequency.
    for (float tilt : { 1.0f, -1.0f, 0.5f })
    {
        for (double f : { 40.0, 635.0, 3000.0, 12000.0 })
        {
            TiltFilter t (12.0f, pivot);
            t.prepare ({ fs, 1 << 14, 1 });
            juce::AudioBuffer<float> impulse (1, 1 << 14);
            impulse.clear();
            impulse.setSample (0, 0, 1.0f);
            runTilt (t, impulse, constantTilt (1 << 14, tilt));

            std::complex<double> sum;
            for (int n = 0; n < (1 << 14); ++n)
                sum += (double) impulse.getSample (0, n) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * n / fs);
            const double measured = 20.0 * std::log10 (std::abs (sum));

            const float warped = (float) (2.0 * juce::MathConstants<double>::pi * pivot * std::tan (juce::MathConstants<double>::pi * f / fs) / std::tan (juce::MathConstants<double>::pi * pivot / fs));
            const std::complex<float> s (0.0f, warped);
            float lowDb = 0.0f, highDb = 0.0f;
            SVF<float>::FilterInfo info;
            info.cutoff = pivot;
            info.type = SVFType::lowShelf;
            // A = 10^(−12·t/40): for t = 1 this is about 0.501, and the high shelf's 10^(12/40) ≈
            // 1.995.
            info.A = std::pow (10.0f, -12.0f * tilt / 40.0f);
            SVF<float>::computeMagnitudeForLaplaceArray (&lowDb, &s, 1, info);
            info.type = SVFType::highShelf;
            info.A = std::pow (10.0f, 12.0f * tilt / 40.0f);
            SVF<float>::computeMagnitudeForLaplaceArray (&highDb, &s, 1, info);
            EXPECT_NEAR (measured, lowDb + highDb, 0.01) << "tilt " << tilt << " at " << f << " Hz";
        }
    }
}

// A full-scale sine runs for one second at full tilt. The peak is read over the second half, after
// the start-up transient, and must be near −12 dB at 20 Hz and +12 dB at 16 kHz, within 0.3 dB.
TEST (TiltFilter, ExtremesReachAboutTheMaximumGainEachSide)
{
    const double fs = 44100.0;
    TiltFilter t (12.0f, 635.0f);
    t.prepare ({ fs, 44100, 1 });
    const auto levelAt = [&] (double f)
    {
        // Re-preparing inside the lambda clears the state left by the previous frequency.
        t.prepare ({ fs, 44100, 1 });
        juce::AudioBuffer<float> b (1, 44100);
        for (int i = 0; i < 44100; ++i)
            b.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / fs));
        runTilt (t, b, constantTilt (44100, 1.0f));
        double peak = 0.0;
        for (int i = 22050; i < 44100; ++i)
            peak = std::max (peak, (double) std::abs (b.getSample (0, i)));
        return 20.0 * std::log10 (peak);
    };
    EXPECT_NEAR (levelAt (20.0), -12.0, 0.3);
    EXPECT_NEAR (levelAt (16000.0), 12.0, 0.3);
}

// Only the control value at sample 0 (here 0) sets the gains for samples 0..15, so those pass
// unchanged. The value 1 at sample 16 then applies, and the final shelf gains are −12 and +12 dB.
TEST (TiltFilter, TiltIsReadOnceEvery16Samples)
{
    TiltFilter t (12.0f, 635.0f);
    t.prepare ({ 48000.0, 64, 1 });
    juce::AudioBuffer<float> tilt = constantTilt (64, 1.0f);
    tilt.setSample (0, 0, 0.0f); // only sample 0 of the first 16 counts
    juce::AudioBuffer<float> b (1, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, std::sin ((float) i));
    juce::AudioBuffer<float> original (b);
    runTilt (t, b, tilt);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (b.getSample (0, i), original.getSample (0, i)) << i;
    EXPECT_NE (b.getSample (0, 16), original.getSample (0, 16));
    EXPECT_EQ (t.getLowShelf().getGain(), -12.0f);
    EXPECT_EQ (t.getHighShelf().getGain(), 12.0f);
}

// Three channels carry the same cosine at a tilt of −0.8. Channel 1 must equal channel 0 exactly,
// and channel 2 must be left untouched.
TEST (TiltFilter, OnlyTheFirstTwoChannelsAreProcessed)
{
    TiltFilter t (12.0f, 635.0f);
    t.prepare ({ 48000.0, 128, 3 });
    juce::AudioBuffer<float> b (3, 128);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 128; ++i)
            b.setSample (ch, i, std::cos ((float) i * 0.7f));
    runTilt (t, b, constantTilt (128, -0.8f));
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (b.getSample (1, i), b.getSample (0, i));
        ASSERT_EQ (b.getSample (2, i), std::cos ((float) i * 0.7f));
    }
    EXPECT_NE (b.getSample (0, 50), std::cos (50.0f * 0.7f));
}

// The filter against its two shelves run one sample at a time: identical output for stereo and mono
// blocks, block lengths that are not multiples of the update interval, and a tilt that keeps moving.
TEST (TiltFilter, MatchesItsTwoShelvesSampleBySample)
{
    // Mono and stereo, with lengths 512, 37, 16 and 1, over 12 blocks. position carries the
    // control sine across blocks; block 5 has zero tilt and block 7 has silent input.
    for (int channels : { 2, 1 })
        for (int n : { 512, 37, 16, 1 })
        {
            const juce::dsp::ProcessSpec spec { 48000.0, 512, (juce::uint32) channels };
            TiltFilter tilt (12.0f, 635.0f);
            tilt.prepare (spec);
            SVF<float> low, high;
            low.setType (SVFType::lowShelf);
            high.setType (SVFType::highShelf);
            low.setCutoffFrequency (635.0f);
            high.setCutoffFrequency (635.0f);
            low.prepare (spec);
            high.prepare (spec);

            std::mt19937 rng (11);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            int position = 0;

            for (int block = 0; block < 12; ++block)
            {
                juce::AudioBuffer<float> signal (channels, n), expected (channels, n), amounts (1, n);
                for (int i = 0; i < n; ++i, ++position)
                {
                    amounts.setSample (0, i, std::sin ((float) position * 0.003f) * (block == 5 ? 0.0f : 1.0f));
                    for (int ch = 0; ch < channels; ++ch)
                        signal.setSample (ch, i, block == 7 ? 0.0f : noise (rng));
                }
                expected.makeCopyOf (signal);

                for (int i = 0; i < n; ++i)
                {
                    // The reference takes new gains at i % updateInterval == 0 within each block,
                    // so the interval restarts at every block start. For n = 37, this means
                    // updates at samples 0, 16 and 32 of every block.
                    if (i % TiltFilter::updateInterval == 0)
                    {
                        low.setGain (-12.0f * amounts.getSample (0, i));
                        high.setGain (12.0f * amounts.getSample (0, i));
                        low.update();
                        high.update();
                    }
                    for (int ch = 0; ch < channels; ++ch)
                        expected.setSample (ch, i, high.processSample (ch, low.processSample (ch, expected.getSample (ch, i))));
                }

                runTilt (tilt, signal, amounts);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (signal.getSample (ch, i), expected.getSample (ch, i))
                            << channels << " channels, block " << block << " of " << n << ", sample " << i;
            }
        }
}
