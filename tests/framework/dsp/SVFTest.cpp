/*
 * Checks the state-variable filter SVF<float> from several sides: its defaults, the coefficients
 * g, k, h, A, m0, m1 and m2 each type derives, its measured digital response against the analogue
 * magnitude at the pre-warped frequency, and that setters only take effect at update() or
 * prepare(). It also checks separate per-channel state, stability for out-of-range settings, and
 * that block and stereo processing match the per-sample path bit for bit. The helpers build a
 * ProcessSpec, measure one frequency's gain from an impulse response, and evaluate the analogue
 * magnitude for a hand-built FilterInfo. The order the tests rely on is: set, then prepare or
 * update, then process.
 */
#include "framework/zod_dsp/SVF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using zod::dsp::SVF;
using zod::dsp::SVFType;

namespace
{

// Builds the spec with a fixed maximum block size of 512; only the rate and channel count vary
// between tests.
juce::dsp::ProcessSpec specFor (double rate, juce::uint32 channels = 1)
{
    return { rate, 512, channels };
}

// Magnitude in dB of the running filter at frequency f, from a long impulse response.
double measuredDb (SVF<float>& filter, double f, double rate, int length = 1 << 15)
{
    std::complex<double> sum;
    // Feeds a unit impulse into channel 0 and sums h[n]·e^(−j2πfn/fs), which is the discrete
    // Fourier transform of the impulse response at f. Any state left in the filter would add to
    // this sum, so every caller passes a freshly prepared filter.
    for (int n = 0; n < length; ++n)
    {
        const double h = filter.processSample (0, n == 0 ? 1.0f : 0.0f);
        sum += h * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * n / rate);
    }
    // The magnitude of the complex sum in dB; for example, a gain of 2 gives about 6.02 dB.
    return 20.0 * std::log10 (std::abs (sum));
}

// Evaluates one Laplace point through the static array form with a count of 1. The result is
// compared against dB values elsewhere, for example about −3.01 dB for Q = 1/√2.
float analogueDb (const SVF<float>::FilterInfo& info, std::complex<float> s)
{
    float out = 0.0f;
    SVF<float>::computeMagnitudeForLaplaceArray (&out, &s, 1, info);
    return out;
}

SVF<float>::FilterInfo infoFor (SVFType type, float cutoff, float gainDb)
{
    SVF<float>::FilterInfo info;
    info.type = type;
    info.cutoff = cutoff;
    info.A = std::pow (10.0f, gainDb / 40.0f);
    return info;
}
} // namespace

// No prepare call is made, so these are the values a filter holds from construction. With g =
// tan(π·1000/44100) ≈ 0.0714 and k = 1/Q ≈ 1.414, h is 1/(g² + gk + 1).
TEST (SVFDefaults, FreshFilterIsAThousandHertzLowPassAt44100)
{
    SVF<float> f;
    EXPECT_EQ (f.getType(), SVFType::lowPass);
    EXPECT_EQ (f.getCutoffFrequency(), 1000.0f);
    EXPECT_EQ (f.getQ(), 0.70710677f);
    EXPECT_EQ (f.getSampleRate(), 44100.0);
    const auto c = f.getCoefficients();
    // The expected g is computed in double and rounded to float, so EXPECT_FLOAT_EQ allows for a
    // few ulps of difference from the filter's own computation.
    EXPECT_FLOAT_EQ (c.g, (float) std::tan ((double) (juce::MathConstants<float>::pi * 1000.0f) / 44100.0));
    EXPECT_FLOAT_EQ (c.k, 1.0f / 0.70710677f);
    EXPECT_FLOAT_EQ (c.h, 1.0f / (c.g * c.g + c.g * c.k + 1.0f));
    EXPECT_EQ (c.A, 1.0f);
}

// At a cutoff of a quarter of the rate, the pre-warp is tan(π/4) = 1 at every rate. The cutoff is
// set before prepare, which is what computes g.
TEST (SVFCoefficients, QuarterSampleRateGivesUnitIntegratorGain)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SVF<float> f;
        f.setCutoffFrequency ((float) rate / 4.0f);
        f.prepare (specFor (rate));
        EXPECT_FLOAT_EQ (f.getCoefficients().g, 1.0f) << rate;
    }
}

// One expected row per type: gScale multiplies the plain g0, k is the damping, and m0..m2 are the
// mix coefficients.
struct CoefficientCase
{
    SVFType type;
    float gainDb;
    // Expected in terms of A = 10^(gain/40), Q = 1/sqrt2 and the plain g0 = tan(pi fc / fs).
    float gScale; // g = g0 * gScale
    float k, m0, m1, m2;
};

TEST (SVFCoefficients, EachTypeFollowsItsFormula)
{
    // The table at 2.5 kHz, 48 kHz and 9 dB gain, where A ≈ 1.679. The shelves move g by 1/√A
    // (low) or √A (high), and the bell divides k by A. The pass types ignore the gain, keep k =
    // 1/Q and have all three mixes at zero. Example for the bell: m1 = (A²−1)/(Q·A) ≈ 1.818/1.187
    // ≈ 1.531.
    const float q = 0.70710677f;
    const float A = std::pow (10.0f, 9.0f / 40.0f);
    const float kq = 1.0f / q;
    const std::vector<CoefficientCase> cases {
        { SVFType::lowPass,   9.0f, 1.0f,             kq,             0.0f,  0.0f,                       0.0f },
        { SVFType::bandPass,  9.0f, 1.0f,             kq,             0.0f,  0.0f,                       0.0f },
        { SVFType::highPass,  9.0f, 1.0f,             kq,             0.0f,  0.0f,                       0.0f },
        { SVFType::bell,      9.0f, 1.0f,             1.0f / (q * A), 0.0f,  (A * A - 1.0f) / (q * A),   0.0f },
        { SVFType::lowShelf,  9.0f, 1.0f / std::sqrt (A), kq,         1.0f,  (A - 1.0f) * kq,            A * A - 1.0f },
        { SVFType::highShelf, 9.0f, std::sqrt (A),    kq,             A * A, (1.0f - A) * kq * A,        1.0f - A * A },
    };

    for (const auto& c : cases)
    {
        SVF<float> f;
        f.setType (c.type);
        f.setCutoffFrequency (2500.0f);
        f.setGain (c.gainDb);
        f.prepare (specFor (48000.0));
        const auto got = f.getCoefficients();
        const float g0 = (float) std::tan ((double) (juce::MathConstants<float>::pi * 2500.0f) / 48000.0);
        // Tags every failure inside this iteration with the type's integer value.
        SCOPED_TRACE ((int) c.type);
        EXPECT_FLOAT_EQ (got.A, A);
        EXPECT_FLOAT_EQ (got.g, g0 * c.gScale);
        EXPECT_FLOAT_EQ (got.k, c.k);
        EXPECT_FLOAT_EQ (got.h, 1.0f / (got.g * got.g + got.g * got.k + 1.0f));
        // m1 is a difference of nearly equal terms for small gains, so it gets an absolute
        // tolerance rather than a ulp comparison.
        EXPECT_NEAR (got.m1, c.m1, 1.0e-5f);
        if (c.type != SVFType::bell) // the bell leaves m0 and m2 alone
        {
            EXPECT_NEAR (got.m0, c.m0, 1.0e-5f);
            EXPECT_NEAR (got.m2, c.m2, 1.0e-5f);
        }
    }
}

// For every type and five probe frequencies, the filter's measured response must equal the
// analogue prototype's at the frequency onto which the integrators map f, within 0.01 dB.
TEST (SVFResponse, DigitalResponseIsTheWarpedAnalogueResponseForEveryType)
{
    const double rate = 48000.0;
    const float fc = 1200.0f;
    const std::vector<std::pair<SVFType, float>> types {
        { SVFType::lowPass, 0.0f }, { SVFType::bandPass, 0.0f }, { SVFType::highPass, 0.0f },
        { SVFType::bell, 9.0f },    { SVFType::lowShelf, -7.5f }, { SVFType::highShelf, 6.0f },
    };

    for (const auto& [type, gainDb] : types)
    {
        for (double f : { 60.0, 400.0, 1200.0, 3000.0, 9000.0 })
        {
            // A new filter for each frequency, because measuredDb leaves the filter's state rung
            // by the impulse.
            SVF<float> filter;
            filter.setType (type);
            filter.setCutoffFrequency (fc);
            filter.setGain (gainDb);
            filter.prepare (specFor (rate));

            // The trapezoidal integrators map analogue frequency tan(pi f / fs) onto f.
            const double warped = 2.0 * juce::MathConstants<double>::pi * fc * std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * fc / rate);
            // At f = fc the warped value is exactly 2π·fc, so the cutoff sits where the prototype
            // has it. At 9 kHz it is tan(0.589)/tan(0.0785) ≈ 8.49 times 2π·1200, about 2π·10.19
            // kHz. The point is placed on the imaginary axis.
            const float expected = analogueDb (infoFor (type, fc, gainDb), { 0.0f, (float) warped });
            EXPECT_NEAR (measuredDb (filter, f, rate), expected, 0.01) << "type " << (int) type << " at " << f << " Hz";
        }
    }
}

// At 0 dB, A = 1, so every gain term vanishes: the bell's m1 = (A²−1)/(QA) = 0, and the low shelf
// has m1 = (A−1)k = 0 and m2 = A²−1 = 0. The output must then equal the input exactly for 2000
// seeded random samples.
TEST (SVFResponse, ZeroGainBellAndShelvesPassTheInputUnchanged)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (auto type : { SVFType::bell, SVFType::lowShelf, SVFType::highShelf })
    {
        SVF<float> f;
        f.setType (type);
        f.setCutoffFrequency (800.0f);
        f.setGain (0.0f);
        f.prepare (specFor (44100.0));
        for (int i = 0; i < 2000; ++i)
        {
            const float x = dist (rng);
            ASSERT_EQ (f.processSample (0, x), x) << "type " << (int) type;
        }
    }
}

// Both filters are prepared before b's setters run, so their coefficients are the same and their
// outputs are identical for 64 samples. Only after b.update() does b become the 5 kHz high-pass
// and diverge.
TEST (SVFUpdate, SettersTakeEffectOnlyAtUpdate)
{
    SVF<float> a, b;
    a.prepare (specFor (44100.0));
    b.prepare (specFor (44100.0));
    b.setCutoffFrequency (5000.0f);
    b.setType (SVFType::highPass);
    for (int i = 0; i < 64; ++i)
    {
        const float x = std::sin ((float) i * 0.3f);
        ASSERT_EQ (a.processSample (0, x), b.processSample (0, x));
    }
    b.update();
    EXPECT_NE (a.processSample (0, 0.5f), b.processSample (0, 0.5f));
}

// Going from a high shelf to a bell through update() leaves m0 and m2 at the shelf's values, which
// are checked exactly. The impulse response must still equal that of a bell prepared from scratch,
// so the bell's output cannot depend on those two mixes.
TEST (SVFUpdate, BellAfterShelfKeepsOldMixAndStillOutputsInputPlusBandPass)
{
    SVF<float> switched, fresh;
    for (auto* f : { &switched, &fresh })
    {
        f->setCutoffFrequency (1500.0f);
        f->setGain (6.0f);
    }
    switched.setType (SVFType::highShelf);
    switched.prepare (specFor (48000.0));
    const auto shelf = switched.getCoefficients();
    switched.setType (SVFType::bell);
    switched.update();
    fresh.setType (SVFType::bell);
    fresh.prepare (specFor (48000.0));

    EXPECT_EQ (switched.getCoefficients().m0, shelf.m0);
    EXPECT_EQ (switched.getCoefficients().m2, shelf.m2);
    for (int i = 0; i < 256; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        ASSERT_EQ (switched.processSample (0, x), fresh.processSample (0, x));
    }
}

// An impulse on channel 0 leaves channel 1 at zero, while channel 0 keeps ringing. Preparing again
// with the same spec must zero that ringing state.
TEST (SVFState, ChannelsKeepSeparateStateAndPrepareClearsIt)
{
    SVF<float> f;
    f.prepare (specFor (48000.0, 2));
    f.processSample (0, 1.0f);
    EXPECT_EQ (f.processSample (1, 0.0f), 0.0f);
    EXPECT_NE (f.processSample (0, 0.0f), 0.0f);
    f.prepare (specFor (48000.0, 2));
    EXPECT_EQ (f.processSample (0, 0.0f), 0.0f);
}

// 6.2831855f is 2π in float, so s = j·2πfc lies exactly at the cutoff. There, each second-order
// pass type has magnitude Q = 1/√2 ≈ −3.01 dB, and the bell reaches exactly its gain.
TEST (SVFMagnitude, AtTheCutoffSecondOrderTypesGiveQAndTheBellItsGain)
{
    const float fc = 2000.0f;
    const std::complex<float> s { 0.0f, 6.2831855f * fc };
    const float qDb = 20.0f * std::log10 (0.70710677f);
    for (auto type : { SVFType::lowPass, SVFType::bandPass, SVFType::highPass })
        EXPECT_NEAR (analogueDb (infoFor (type, fc, 0.0f), s), qDb, 1.0e-4f) << (int) type;
    EXPECT_NEAR (qDb, -3.0103f, 1.0e-3f);

    for (float gainDb : { -12.0f, 4.5f, 18.0f })
        EXPECT_NEAR (analogueDb (infoFor (SVFType::bell, fc, gainDb), s), gainDb, 1.0e-4f);
}

// The probes are at 1 Hz and 1 MHz, three decades either side of the 1 kHz cutoff. Each shelf must
// reach its gain on its own side and 0 dB on the other, within 0.001 dB.
TEST (SVFMagnitude, ShelvesReachTheirGainOnTheirSide)
{
    const float fc = 1000.0f;
    const std::complex<float> low { 0.0f, 6.2831855f * 1.0f };
    const std::complex<float> high { 0.0f, 6.2831855f * 1.0e6f };
    EXPECT_NEAR (analogueDb (infoFor (SVFType::lowShelf, fc, 10.0f), low), 10.0f, 1.0e-3f);
    EXPECT_NEAR (analogueDb (infoFor (SVFType::lowShelf, fc, 10.0f), high), 0.0f, 1.0e-3f);
    EXPECT_NEAR (analogueDb (infoFor (SVFType::highShelf, fc, -8.0f), low), 0.0f, 1.0e-3f);
    EXPECT_NEAR (analogueDb (infoFor (SVFType::highShelf, fc, -8.0f), high), -8.0f, 1.0e-3f);
}

TEST (SVFMagnitude, OpenFiltersAreFlatAndCountIsRespected)
{
    // 600 points, starting at 20 Hz and rising one octave every 60 points, up to 20·2^(599/60) ≈
    // 20.2 kHz.
    std::vector<std::complex<float>> points;
    for (int i = 0; i < 600; ++i)
        points.push_back ({ 0.0f, 6.2831855f * 20.0f * std::pow (2.0f, (float) i / 60.0f) });

    struct Case { SVFType type; float cutoff; bool flat; };
    // A low-pass at 22 kHz or above, and a high-pass at 20 Hz or below, must give exactly 0 dB at
    // every point. A low-pass at 21 kHz and a high-pass at 25 Hz must not, so flatness is an exact
    // result above a threshold, not a near-zero value.
    for (auto c : { Case { SVFType::lowPass, 22000.0f, true }, Case { SVFType::lowPass, 30000.0f, true },
                    Case { SVFType::highPass, 20.0f, true }, Case { SVFType::highPass, 10.0f, true },
                    Case { SVFType::lowPass, 21000.0f, false }, Case { SVFType::highPass, 25.0f, false } })
    {
        SVF<float> f;
        f.setType (c.type);
        f.setCutoffFrequency (c.cutoff);
        // One slot more than the count, holding the sentinel 123, catches any write past the
        // requested 600 points.
        std::vector<float> out (601, 123.0f);
        f.computeMagnitudes (out.data(), points.data(), 600);
        bool allZero = true;
        for (int i = 0; i < 600; ++i)
            allZero = allZero && out[(size_t) i] == 0.0f;
        EXPECT_EQ (allZero, c.flat) << (int) c.type << " " << c.cutoff;
        EXPECT_EQ (out[600], 123.0f);
    }

    // With a count of zero, nothing may be written, even with a default FilterInfo.
    float untouched = 5.0f;
    SVF<float>::computeMagnitudeForLaplaceArray (&untouched, points.data(), 0, {});
    EXPECT_EQ (untouched, 5.0f);
}

// The info reflects the setters at once, without update or prepare. A = 10^(−6/40) ≈ 0.708.
TEST (SVFMagnitude, FilterInfoMirrorsTheSettings)
{
    SVF<float> f;
    f.setType (SVFType::highShelf);
    f.setCutoffFrequency (3300.0f);
    f.setGain (-6.0f);
    const auto info = f.getFilterInfo();
    EXPECT_EQ (info.type, SVFType::highShelf);
    EXPECT_EQ (info.cutoff, 3300.0f);
    EXPECT_EQ (info.Q, 0.70710677f);
    EXPECT_FLOAT_EQ (info.A, std::pow (10.0f, -6.0f / 40.0f));
}

// The cut-off is held below half the sample rate, so settings at or past it never blow up.
TEST (SVFStability, CutoffAtOrAboveHalfTheSampleRateStaysFinite)
{
    // For every type, rate and bad cutoff (at, above or far above half the rate, infinite, NaN,
    // zero, negative), 20000 seeded noise samples must stay finite with a peak below 100. Types
    // 3..5 get 12 dB so that their gain terms are exercised.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (double rate : { 22050.0, 44100.0, 48000.0 })
        for (float cutoff : { 22000.0f, 22050.0f, 24000.0f, 30000.0f, 1.0e9f, inf, nan, 0.0f, -500.0f })
            for (int t = 0; t <= 5; ++t)
            {
                SVF<float> f;
                f.setType ((SVFType) t);
                f.setCutoffFrequency (cutoff);
                f.setGain (t >= 3 ? 12.0f : 0.0f);
                f.prepare (specFor (rate));
                float peak = 0.0f;
                for (int i = 0; i < 20000; ++i)
                {
                    const float y = f.processSample (0, dist (rng));
                    ASSERT_TRUE (std::isfinite (y)) << rate << " Hz, cutoff " << cutoff << ", type " << t;
                    peak = std::max (peak, std::abs (y));
                }
                EXPECT_LT (peak, 100.0f) << rate << " Hz, cutoff " << cutoff << ", type " << t;
            }
}

// 22 kHz at 44.1 kHz is 50 Hz under half the rate. Here g must be the plain tan, about
// 1/(π·50/44100) ≈ 281: large, but not limited.
TEST (SVFStability, CutoffsBelowTheLimitAreNotTouched)
{
    SVF<float> f;
    f.setCutoffFrequency (22000.0f);
    f.prepare (specFor (44100.0));
    EXPECT_FLOAT_EQ (f.getCoefficients().g, (float) std::tan ((double) (juce::MathConstants<float>::pi * 22000.0f) / 44100.0));
}

// A NaN gain must give A = 1, and then the low shelf passes 0.25 unchanged.
TEST (SVFStability, NonFiniteGainIsTreatedAsFlat)
{
    SVF<float> f;
    f.setType (SVFType::lowShelf);
    f.setGain (std::numeric_limits<float>::quiet_NaN());
    f.prepare (specFor (48000.0));
    EXPECT_EQ (f.getCoefficients().A, 1.0f);
    EXPECT_EQ (f.processSample (0, 0.25f), 0.25f);
}

// Coefficients after any sequence of setting changes (including a change back, a copy and a new
// sample rate) are those of a filter set up directly with the final settings.
TEST (SVFUpdate, CoefficientsFollowEveryChangedSettingWhateverCameBefore)
{
    struct Step
    {
        SVFType type;
        float cutoff, gain;
        double rate;
    };
    // The steps include: a repeat with no change, a gain flip and back, type, cutoff and rate
    // changes, −0.0 against 0.0, and a cutoff past half the rate. Each step's coefficients are
    // compared exactly against a fresh filter, so any value derived from a setting must be
    // refreshed whenever that setting changes.
    const std::vector<Step> steps {
        { SVFType::lowShelf, 635.0f, 6.0f, 48000.0 },  { SVFType::lowShelf, 635.0f, 6.0f, 48000.0 },
        { SVFType::lowShelf, 635.0f, -6.0f, 48000.0 }, { SVFType::lowShelf, 635.0f, 6.0f, 48000.0 },
        { SVFType::highShelf, 635.0f, 6.0f, 48000.0 }, { SVFType::highShelf, 900.0f, 6.0f, 48000.0 },
        { SVFType::highShelf, 900.0f, 6.0f, 44100.0 }, { SVFType::lowPass, 900.0f, 6.0f, 44100.0 },
        { SVFType::lowPass, 900.0f, -0.0f, 44100.0 },  { SVFType::lowPass, 900.0f, 0.0f, 44100.0 },
        { SVFType::highPass, 30000.0f, 0.0f, 44100.0 }, { SVFType::lowShelf, 635.0f, 6.0f, 48000.0 },
        // The gain alone, then the cut-off alone, on each type whose coefficients read both.
        { SVFType::highShelf, 635.0f, 6.0f, 48000.0 }, { SVFType::highShelf, 635.0f, -12.0f, 48000.0 },
        { SVFType::highShelf, 2000.0f, -12.0f, 48000.0 }, { SVFType::lowPass, 2000.0f, -12.0f, 48000.0 },
        { SVFType::bell, 2000.0f, -12.0f, 48000.0 },      { SVFType::bell, 2000.0f, 9.0f, 48000.0 },
        { SVFType::bell, 150.0f, 9.0f, 48000.0 },
        { SVFType::lowShelf, 150.0f, 9.0f, 96000.0 },     { SVFType::lowShelf, 150.0f, 3.0f, 96000.0 },
    };

    SVF<float> running;
    for (size_t s = 0; s < steps.size(); ++s)
    {
        const auto& step = steps[s];
        running.setType (step.type);
        running.setCutoffFrequency (step.cutoff);
        running.setGain (step.gain);
        // prepare runs only when the rate differs (including the first step, since the default
        // rate is 44100), so update() alone must pick up every other change.
        if (running.getSampleRate() != step.rate)
            running.prepare (specFor (step.rate));
        running.update();

        SVF<float> fresh;
        fresh.setType (step.type);
        fresh.setCutoffFrequency (step.cutoff);
        fresh.setGain (step.gain);
        fresh.prepare (specFor (step.rate));

        // A copy assigned from the running filter and then updated must also match, so assignment
        // carries every setting the coefficients read.
        SVF<float> copy;
        copy = running;
        copy.update();

        for (const auto* f : { &running, &copy })
        {
            const auto got = f->getCoefficients(), want = fresh.getCoefficients();
            ASSERT_EQ (got.g, want.g) << s;
            ASSERT_EQ (got.h, want.h) << s;
            ASSERT_EQ (got.k, want.k) << s;
            ASSERT_EQ (got.A, want.A) << s;
            ASSERT_EQ (got.m0, want.m0) << s;
            ASSERT_EQ (got.m1, want.m1) << s;
            ASSERT_EQ (got.m2, want.m2) << s;
        }
    }
}

// The block form must give the per-sample form's output and leave the same state, for every type and
// for blocks of any length, including an empty one and a channel the filter was not prepared for.
TEST (SVFBlock, MatchesProcessSampleBitForBitForEveryType)
{
    for (auto type : { SVFType::lowPass, SVFType::bandPass, SVFType::highPass, SVFType::bell, SVFType::lowShelf,
                       SVFType::highShelf })
    {
        // Two filters with identical settings at 48 kHz with two channels: one run a sample at a
        // time, one by blocks.
        SVF<float> bySample, byBlock;
        for (auto* f : { &bySample, &byBlock })
        {
            f->setType (type);
            f->setCutoffFrequency (900.0f);
            f->setGain (-7.5f);
            f->prepare (specFor (48000.0, 2));
        }

        std::mt19937 rng (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // The filters are not re-prepared between lengths, so state carries from block to block.
        // The lengths include 0 and 1, and channel 2 lies beyond the two prepared channels; both
        // paths must still agree there.
        for (size_t length : { (size_t) 16, (size_t) 0, (size_t) 1, (size_t) 37 })
            for (int ch = 0; ch < 3; ++ch)
            {
                std::vector<float> expected (length), actual (length);
                for (size_t i = 0; i < length; ++i)
                    expected[i] = actual[i] = noise (rng);
                for (auto& x : expected)
                    x = bySample.processSample (ch, x);
                byBlock.processBlock (ch, actual.data(), length);
                for (size_t i = 0; i < length; ++i)
                    ASSERT_EQ (expected[i], actual[i]) << "type " << (int) type << " channel " << ch << " sample " << i;
            }

        // Equal states: a following impulse gives equal responses.
        for (int ch = 0; ch < 2; ++ch)
        {
            // One more impulse on each prepared channel. Equal outputs show that the two filters
            // ended in the same state.
            float x = 1.0f;
            byBlock.processBlock (ch, &x, 1);
            EXPECT_EQ (bySample.processSample (ch, 1.0f), x);
        }
    }
}

// Two channels side by side must match each channel run alone, through one filter or a pair, with
// signals that decay into the range the states flush to zero.
TEST (SVFBlock, StereoMatchesChannelByChannelBitForBit)
{
    // pair = false passes nullptr as the second filter, so processStereo runs only the first. The
    // reference runs a1 on left (channel 0) and right (channel 1), then b1 in series when paired.
    struct Case { SVFType first; bool pair; SVFType second; };
    for (auto c : { Case { SVFType::lowPass, true, SVFType::highPass }, Case { SVFType::highShelf, false, SVFType::lowPass },
                    Case { SVFType::bell, true, SVFType::lowShelf }, Case { SVFType::bandPass, false, SVFType::lowPass } })
    {
        SVF<float> a1, b1, a2, b2;
        for (auto* f : { &a1, &a2 }) { f->setType (c.first); f->setCutoffFrequency (2500.0f); f->setGain (6.0f); }
        for (auto* f : { &b1, &b2 }) { f->setType (c.second); f->setCutoffFrequency (120.0f); f->setGain (-3.0f); }
        for (auto* f : { &a1, &b1, &a2, &b2 })
            f->prepare (specFor (48000.0, 2));

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // 40 blocks of 37 samples: 4 of noise, then 36 of silence so the tails decay. The right
        // channel is scaled by 0.3 so that the two channels carry different signals.
        for (int block = 0; block < 40; ++block)
        {
            const auto scale = block < 4 ? 1.0f : 0.0f; // then silence: the tails decay to the flush
            std::vector<float> left (37), right (37);
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = noise (rng) * scale;
                right[i] = noise (rng) * scale * 0.3f;
            }
            auto expectedLeft = left, expectedRight = right;
            a1.processBlock (0, expectedLeft.data(), left.size());
            a1.processBlock (1, expectedRight.data(), right.size());
            if (c.pair)
            {
                b1.processBlock (0, expectedLeft.data(), left.size());
                b1.processBlock (1, expectedRight.data(), right.size());
            }
            // Processes left and right in place with a2 and, if given, b2 in series, replacing the
            // reference's four separate block calls.
            SVF<float>::processStereo (a2, c.pair ? &b2 : nullptr, left.data(), right.data(), left.size());
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (expectedLeft[i], left[i]) << "block " << block << " sample " << i;
                ASSERT_EQ (expectedRight[i], right[i]) << "block " << block << " sample " << i;
            }
        }
    }
}
