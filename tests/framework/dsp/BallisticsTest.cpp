// The inline envelope against JUCE's ballistics filter: the same output bit for bit, for both level
// calculations, any timing, and the shortcut for a constant input.
#include <gtest/gtest.h>

#include "framework/MeterDataSource.h"
#include "framework/zod_dsp/Ballistics.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
using Juce = juce::dsp::BallisticsFilter<float>;
using Type = juce::dsp::BallisticsFilterLevelCalculationType;

// Compares bit patterns, so -0.0 differs from 0.0 and NaNs with the same bits match, where ==
// would say otherwise.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Steps, a rising and a falling ramp, noise, silence, a long hold and some hostile values.
std::vector<float> testSignal (bool hostile)
{
    // 4200 samples in all, plus four hostile values at the end: a huge value, negative zero, the
    // smallest denormal and a value above 1.
    std::vector<float> x;
    // A fixed seed, so every run feeds the same noise.
    juce::Random random (3);
    for (int i = 0; i < 300; ++i) x.push_back (random.nextFloat() * 2.0f - 1.0f);
    for (int i = 0; i < 100; ++i) x.push_back (0.8f);
    for (int i = 0; i < 400; ++i) x.push_back (0.0f);
    for (int i = 0; i < 200; ++i) x.push_back ((float) i / 200.0f);
    for (int i = 0; i < 200; ++i) x.push_back (-1.0f + (float) i / 200.0f);
    // The long hold at 0.25 lets the envelope settle on a constant input, where any drift in the
    // inline version would build up.
    for (int i = 0; i < 3000; ++i) x.push_back (0.25f);
    if (hostile)
        for (auto v : { 1.0e30f, -0.0f, std::numeric_limits<float>::denorm_min(), 3.0f })
            x.push_back (v);
    return x;
}

// attack and release are handed unchanged to setAttackTime and setReleaseTime of all three
// envelopes.
struct Timing
{
    float attack, release;
    Type type;
    double sampleRate;
};

class BallisticsMatchesJuce : public ::testing::TestWithParam<Timing> {};

TEST_P (BallisticsMatchesJuce, SampleBySampleAndForConstantRuns)
{
    const auto t = GetParam();
    const juce::dsp::ProcessSpec spec { t.sampleRate, 64, 2 };

    Juce reference;
    zod::dsp::Ballistics<float> fast;
    // MeterDataSource must reproduce the reference through its own processSample as well.
    MeterDataSource meter;
    reference.setLevelCalculationType (t.type);
    fast.setLevelCalculationType (t.type);
    meter.setLevelCalculationType (t.type);
    for (auto* f : { &reference })
    {
        f->prepare (spec);
        f->setAttackTime (t.attack);
        f->setReleaseTime (t.release);
    }
    fast.prepare (spec);
    fast.setAttackTime (t.attack);
    fast.setReleaseTime (t.release);
    meter.prepare (spec);
    meter.setAttackTime (t.attack);
    meter.setReleaseTime (t.release);

    const auto x = testSignal (true);
    for (size_t i = 0; i < x.size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            // Channel 1 gets a halved and inverted copy, so the two channels hold different states
            // and a mix-up between them would show.
            const auto input = ch == 0 ? x[i] : -x[i] * 0.5f;
            const auto expected = reference.processSample (ch, input);
            ASSERT_TRUE (sameBits (fast.processSample (ch, input), expected)) << "sample " << i << " channel " << ch;
            ASSERT_TRUE (sameBits (meter.processSample (ch, input), expected)) << "sample " << i << " channel " << ch;
        }

    // A constant run, shortcut or not, leaves the output and the state where the single steps do.
    for (auto [value, length] : { std::pair { 0.6f, 5 }, std::pair { 0.6f, 2000 }, std::pair { 0.1f, 700 },
                                  std::pair { 0.0f, 3000 }, std::pair { -0.9f, 1 }, std::pair { 0.3f, 0 } })
    {
        // A zero-length run leaves expected at 0, so processConstant must return 0 for length 0,
        // and the step after it checks that the state was left alone.
        float expected = 0.0f;
        for (int i = 0; i < length; ++i)
            expected = reference.processSample (0, value);

        ASSERT_TRUE (sameBits (fast.processConstant (0, value, (size_t) length), expected)) << value << " x " << length;
        // One more step on both afterwards shows whether the run left the state where the
        // reference's single steps did.
        ASSERT_TRUE (sameBits (fast.processSample (0, 0.45f), reference.processSample (0, 0.45f))) << "state after " << value;
    }
}

// Zero and non-zero times, peak and RMS, several sample rates, and out-of-range times (a negative
// attack, an infinite release).
INSTANTIATE_TEST_SUITE_P (Timings, BallisticsMatchesJuce,
                          ::testing::Values (Timing { 0.0f, 10.0f, Type::peak, 48000.0 },
                                             Timing { 0.0f, 300.0f, Type::peak, 44100.0 },
                                             Timing { 150.0f, 800.0f, Type::peak, 96000.0 },
                                             Timing { 0.0f, 90.0f, Type::RMS, 48000.0 },
                                             Timing { 5.0f, 0.0f, Type::RMS, 22050.0 },
                                             Timing { 0.0f, 0.0f, Type::peak, 48000.0 },
                                             Timing { -3.0f, std::numeric_limits<float>::infinity(), Type::peak, 48000.0 }));

TEST (Ballistics, NaNTimeGivesTheSameNaNsAsJuceEvenForASettledConstant)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 1 };
    Juce reference;
    zod::dsp::Ballistics<float> fast;
    reference.prepare (spec);
    fast.prepare (spec);
    reference.setAttackTime (0.0f);
    fast.setAttackTime (0.0f);
    reference.setReleaseTime (std::numeric_limits<float>::quiet_NaN());
    fast.setReleaseTime (std::numeric_limits<float>::quiet_NaN());

    // The state equals the input from the start: a shortcut would answer 0, the filter answers NaN.
    float expected = 0.0f;
    for (int i = 0; i < 10; ++i)
        expected = reference.processSample (0, 0.0f);
    // Confirms the reference itself yields NaN, so the next line really tests the constant-run
    // path.
    EXPECT_TRUE (std::isnan (expected));
    EXPECT_TRUE (std::isnan (fast.processConstant (0, 0.0f, 10)));
}

// Whole-block processing in place, starting from reset states of 0 and 0.7.
TEST (MeterDataSourceEnvelope, BlockProcessingAndResetsFollowTheFilter)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 256, 2 };
    Juce reference;
    MeterDataSource meter;
    reference.prepare (spec);
    meter.prepare (spec);
    reference.setReleaseTime (25.0f);
    meter.setReleaseTime (25.0f);

    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    juce::Random random (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            a.setSample (ch, i, random.nextFloat() - 0.5f);
    // b is an exact copy, so both envelopes see the same input while each overwrites its own
    // buffer.
    b.makeCopyOf (a);

    // The second pass processes the first pass's output again, since both buffers were replaced in
    // place; they stay equal only if every earlier output matched.
    for (float initial : { 0.0f, 0.7f })
    {
        reference.reset (initial);
        meter.reset (initial);
        auto blockA = juce::dsp::AudioBlock<float> (a);
        auto blockB = juce::dsp::AudioBlock<float> (b);
        reference.process (juce::dsp::ProcessContextReplacing<float> (blockA));
        meter.process (juce::dsp::ProcessContextReplacing<float> (blockB));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (sameBits (a.getSample (ch, i), b.getSample (ch, i))) << initial << " " << ch << " " << i;
    }
}
} // namespace

// The instant-attack run (larger of input and release) against step, bit for bit: ties, zeros, rises
// and falls, a state far above or below the inputs, and release coefficients at both ends of [0, 1].
TEST (Ballistics, InstantAttackRunGivesTheStepsBitForBit)
{
    using B = zod::dsp::Ballistics<float>;
    // Mostly zeros with sparse large values, so runs alternate between jumping up to a peak and
    // releasing from it.
    std::vector<float> inputs;
    juce::Random random (11);
    for (int i = 0; i < 400; ++i)
        inputs.push_back (random.nextFloat() < 0.7f ? 0.0f : random.nextFloat() * 30.0f);
    // Repeated values for ties, a drop to zero, the smallest denormal, a huge value and the
    // largest float.
    for (auto v : { 5.0f, 5.0f, 4.0f, 4.0f, 0.0f, std::numeric_limits<float>::denorm_min(), 1.0e30f,
                    std::numeric_limits<float>::max(), 0.0f, 1.0e-30f })
        inputs.push_back (v);

    // Release coefficients across [0, 1], including the largest float below 1 and 1 itself.
    for (const auto release : { 0.0f, 0.5f, 0.99891f, std::nextafter (1.0f, 0.0f), 1.0f })
        for (const auto start : { 0.0f, 2.0f, 1.0e20f })
        {
            SCOPED_TRACE (testing::Message() << "release " << release << ", state " << start);
            // An attack of 0 with a finite non-negative state and a release within [0, 1] is where
            // the run may replace the steps.
            ASSERT_TRUE (B::instantAttackRunFits (start, 0.0f, release));
            std::vector<float> run (inputs.size());
            const auto last = B::runInstantAttack (start, inputs.data(), run.data(), (int) inputs.size(), release);

            auto state = start;
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                // step with attack 0 is the reference the run must match.
                state = B::step (state, inputs[i], 0.0f, release);
                ASSERT_TRUE (sameBits (run[i], state)) << "at " << i << ": " << run[i] << " against " << state;
            }
            EXPECT_TRUE (sameBits (last, state));

            // Two channels side by side, the second fed the inputs backwards from another state.
            std::vector<float> first (inputs), second (inputs.rbegin(), inputs.rend());
            // The second channel starts from release × start, a different state from the first.
            auto state0 = start, state1 = release * start;
            // The pair writes its outputs over its inputs and updates both states in place.
            B::runInstantAttackPair (state0, state1, first.data(), second.data(), (int) inputs.size(), release);
            std::vector<float> backwards (inputs.rbegin(), inputs.rend()), single (inputs.size());
            const auto last1 = B::runInstantAttack (release * start, backwards.data(), single.data(), (int) inputs.size(), release);
            for (size_t i = 0; i < inputs.size(); ++i)
                ASSERT_TRUE (sameBits (first[i], run[i]) && sameBits (second[i], single[i])) << "pair at " << i;
            EXPECT_TRUE (sameBits (state0, last) && sameBits (state1, last1));
        }

    // Where the shortcut would not hold, callers must take the steps.
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each tuple breaks one condition: a non-zero attack, a release above 1, below 0 or NaN, and a
    // state that is NaN, infinite or negative.
    for (const auto& [state, attack, release] : { std::tuple { 0.0f, 0.1f, 0.5f }, { 0.0f, 0.0f, 1.5f }, { 0.0f, 0.0f, -0.1f },
                                                  { 0.0f, 0.0f, nan }, { nan, 0.0f, 0.5f }, { inf, 0.0f, 0.5f }, { -1.0f, 0.0f, 0.5f } })
        EXPECT_FALSE (B::instantAttackRunFits (state, attack, release)) << state << " " << attack << " " << release;
}
