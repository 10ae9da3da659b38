/*
 * Exercises the oscillator MultiLfo, its Phase accumulator, the buffering LfoWrapper and
 * advancePhasesTogether. RateBlock supplies a constant per-sample rate block, and shapeAt renders
 * a single sample from an oscillator whose increment is left at zero, so its output is the shape
 * evaluated at the set phase. The tests cover the shape mappings, the unipolar range, how a rate
 * block and prepare set the phase increment, agreement between channels, phase wrapping, the
 * first-value shortcut and grouped phase advance. Tests that involve noise reseed std::srand
 * before each render so that compared oscillators start from the same random state.
 */
#include "framework/zod_dsp/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using zod::dsp::LfoWrapper;
using zod::dsp::MultiLfo;
using zod::dsp::Phase;

namespace
{
constexpr double twoPi = 6.283185307179586;

struct RateBlock
{
    // The buffer is cleared and then filled, so every sample holds the rate in Hz.
    explicit RateBlock (int n, float hz) : buffer (1, n) { buffer.clear(); fill (hz); }
    void fill (float hz) { juce::FloatVectorOperations::fill (buffer.getWritePointer (0), hz, buffer.getNumSamples()); }
    // A fresh view over the one channel on each call, suitable as a rate block argument.
    juce::dsp::AudioBlock<float> block() { return juce::dsp::AudioBlock<float> (buffer); }
    juce::AudioBuffer<float> buffer;
};

// Runs n samples through a bipolar oscillator with stored increment 0 at the given phase and shape.
float shapeAt (int shape, float phase, float offset = 0.0f)
{
    // Never prepared, so the stored increment stays at zero and processing one sample reads the
    // shape at exactly the set phase.
    MultiLfo<float> lfo;
    lfo.setShape (shape);
    lfo.getPhase().setPhase (phase);
    lfo.getPhase().setPhaseOffset (offset);
    float out = 0.0f;
    // A one-element channel array lets a one-sample block write straight into the local float.
    float* channels[] = { &out };
    juce::dsp::AudioBlock<float> block (channels, 1, 1);
    lfo.process (juce::dsp::ProcessContextReplacing<float> (block));
    return out;
}
} // namespace

TEST (LfoShapes, EachShapeMapsThePhaseAsSpecified)
{
    struct Case { int shape; float phase; float expected; };
    // From the expected values: shape 0 gives sin(2π·phase), shape 1 gives −1 below phase 0.5 and
    // 1 from 0.5 on, shape 2 gives 1 − 2·phase, shape 3 gives −phase, shape 4 gives phase, and an
    // unlisted shape such as 99 passes the phase through.
    const Case cases[] {
        { 0, 0.0f, 0.0f }, { 0, 0.25f, 1.0f }, { 0, 0.75f, -1.0f },
        { 1, 0.0f, -1.0f }, { 1, 0.49f, -1.0f }, { 1, 0.5f, 1.0f }, { 1, 0.9f, 1.0f },
        { 2, 0.0f, 1.0f }, { 2, 0.25f, 0.5f }, { 2, 0.75f, -0.5f },
        { 3, 0.0f, 0.0f }, { 3, 0.25f, -0.25f }, { 3, 0.75f, -0.75f },
        { 4, 0.0f, 0.0f }, { 4, 0.25f, 0.25f }, { 4, 0.75f, 0.75f },
        { 99, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (shapeAt (c.shape, c.phase), c.expected, 1.0e-6f) << "shape " << c.shape << " phase " << c.phase;
}

TEST (LfoShapes, PhaseOffsetIsAddedAndWrappedOnOutput)
{
    // Phase 0.5 plus offset 0.75 is 1.25, which wraps to 0.25, and shape 99 passes that through.
    EXPECT_FLOAT_EQ (shapeAt (99, 0.5f, 0.75f), 0.25f);
}

TEST (LfoShapes, UnipolarOutputMapsIntoZeroToOne)
{
    MultiLfo<float> lfo;
    lfo.setBipolar (false);
    // The oscillator is not prepared, so 50 Hz counts at its default 44.1 kHz; 4096 samples then
    // cover about 4.6 cycles, enough to reach both extremes of each shape.
    RateBlock rate (4096, 50.0f);
    juce::AudioBuffer<float> out (2, 4096);
    juce::dsp::AudioBlock<float> block (out);

    for (int shape : { 0, 1, 2, 3, 4 })
    {
        lfo.setShape (shape);
        // The phase carries on from the previous shape, and each pass overwrites both output
        // channels.
        lfo.process (juce::dsp::ProcessContextReplacing<float> (block), rate.block());
        const auto range = block.findMinAndMax();
        EXPECT_GE (range.getStart(), 0.0f) << shape;
        EXPECT_LE (range.getEnd(), 1.0f) << shape;
    }

    // Noise ignores the phase; unipolar it lies in [0.5, 1].
    lfo.setShape (5);
    lfo.process (juce::dsp::ProcessContextReplacing<float> (block), rate.block());
    const auto range = block.findMinAndMax();
    EXPECT_GE (range.getStart(), 0.5f);
    EXPECT_LE (range.getEnd(), 1.0f);
    // A spread wider than 0.4 shows the noise really varies and is not stuck at one value.
    EXPECT_GT (range.getLength(), 0.4f);
    EXPECT_NE (block.getSample (0, 0), block.getSample (1, 0)); // a fresh draw per channel
}

TEST (LfoRate, FirstSampleIsPhaseZeroAndOneHertzStepsByTheInverseRate)
{
    LfoWrapper<float> wrapper;
    wrapper.getOscillator().setBipolar (false);
    // Only the wrapper is prepared here; the oscillator keeps its default rate.
    wrapper.prepare ({ 48000.0, 256, 1 });
    RateBlock rate (256, 1.0f);

    const auto out = wrapper.generate (256, rate.block());
    // Unipolar output maps sin(0) = 0 to 0.5.
    EXPECT_EQ (out.getSample (0, 0), 0.5f); // sin(0), mapped
    // Not prepared itself, the oscillator still counts at its initial 44.1 kHz.
    EXPECT_NEAR (wrapper.getOscillator().getPhase().getPhase(), 256.0f / 44100.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (wrapper.getOscillator().getPhase().getIncrement(), 1.0f / 44100.0f);
}

// Parameterised on the device sample rate, once with 44.1 kHz and once with 48 kHz.
class LfoAtDeviceRate : public ::testing::TestWithParam<double> {};

// Once the oscillator is prepared with the device's rate, its rate block is in Hz at that rate.
TEST_P (LfoAtDeviceRate, RateBlockInHertzGivesTheRightPeriod)
{
    const double fs = GetParam();
    const int block = 512;
    const juce::dsp::ProcessSpec spec { fs, (juce::uint32) block, 2 };

    LfoWrapper<float> wrapper;
    auto& lfo = wrapper.getOscillator();
    lfo.setShape (MultiLfo<float>::sine);
    lfo.setBipolar (false);
    wrapper.prepare (spec);
    // Both the wrapper and its oscillator are prepared, as a real caller must do for the rate
    // block to be in Hz.
    lfo.prepare (spec);

    for (float hz : { 1.0f, 3.0f, 8.0f })
    {
        // The phase is reset for each rate so that the expected sine starts at sample 0.
        lfo.getPhase().setPhase (0.0f);
        RateBlock rate (block, hz);
        // One second does not divide into 512-sample blocks, so the last call is shorter: 384
        // samples at 48 kHz and 68 at 44.1 kHz. This exercises generate with n below the block
        // size.
        const int total = (int) fs; // one second
        double maxError = 0.0;
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            const auto out = wrapper.generate ((size_t) n, rate.block());
            ASSERT_EQ (wrapper.getValidSamples(), (std::uint64_t) n);
            for (int i = 0; i < n; ++i)
            {
                // Expected unipolar sine at the absolute sample index start + i.
                const double expected = 0.5 + 0.5 * std::sin (twoPi * hz * (start + i) / fs);
                maxError = std::max (maxError, std::abs (out.getSample (0, i) - expected));
                // No additional channel phase is set, so channel 1 must match channel 0 exactly.
                ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
            }
        }
        EXPECT_LT (maxError, 5.0e-3) << hz << " Hz at " << fs;
        // A whole number of cycles in one second brings the phase back to the start.
        const float p = lfo.getPhase().getPhase();
        // The phase lies in [0, 1), so its distance from a whole cycle is the smaller of p and 1 −
        // p.
        EXPECT_LT (std::min (p, 1.0f - p), 1.0e-3f) << hz << " Hz at " << fs;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LfoAtDeviceRate, ::testing::Values (44100.0, 48000.0));

TEST (LfoRate, PrepareSetsPhaseArithmeticWithoutResettingThePhase)
{
    MultiLfo<float> lfo;
    // Frequency and phase are set before prepare, so the increment can only come from prepare: 2 /
    // 48000.
    lfo.getPhase().setFrequency (2.0f);
    lfo.getPhase().setPhase (0.4f);
    lfo.prepare ({ 48000.0, 64, 2 });
    EXPECT_EQ (lfo.getNumChannels(), 2);
    EXPECT_EQ (lfo.getPhase().getSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ (lfo.getPhase().getInverseSampleRate(), 1.0f / 48000.0f);
    EXPECT_FLOAT_EQ (lfo.getPhase().getIncrement(), 2.0f / 48000.0f);
    EXPECT_FLOAT_EQ (lfo.getPhase().getPhase(), 0.4f);
}

TEST (LfoRate, ZeroIncrementHoldsTheOutput)
{
    MultiLfo<float> lfo;
    // The default increment is zero, so every sample must equal, bit for bit, the float expression
    // sin(6.2831855f × 0.1f).
    lfo.getPhase().setPhase (0.1f);
    juce::AudioBuffer<float> out (1, 64);
    juce::dsp::AudioBlock<float> block (out);
    lfo.process (juce::dsp::ProcessContextReplacing<float> (block));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.getSample (0, i), std::sin (6.2831855f * 0.1f));
}

TEST (LfoRate, StoredIncrementAdvancesEvenWithoutChannels)
{
    MultiLfo<float> lfo;
    lfo.getPhase().setIncrement (0.01f);
    // A block with no channels but 10 samples; the phase still advances by 10 × 0.01 = 0.1.
    juce::dsp::AudioBlock<float> empty (static_cast<float* const*> (nullptr), 0, 10);
    lfo.process (juce::dsp::ProcessContextReplacing<float> (empty));
    EXPECT_NEAR (lfo.getPhase().getPhase(), 0.1f, 1.0e-6f);
}

TEST (LfoRate, SecondChannelLeadsByItsAdditionalPhase)
{
    MultiLfo<float> lfo;
    lfo.prepare ({ 48000.0, 480, 2 });
    // A quarter cycle of extra phase on channel 1, with an increment of one cycle per 480 samples,
    // makes channel 1 sin(2π(i/480 + 0.25)), which is cos(2πi/480).
    lfo.setChannelAdditionalPhase (0.25f);
    lfo.getPhase().setIncrement (1.0f / 480.0f);
    juce::AudioBuffer<float> out (2, 480);
    juce::dsp::AudioBlock<float> block (out);
    lfo.process (juce::dsp::ProcessContextReplacing<float> (block));
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR (block.getSample (1, i), std::cos (twoPi * i / 480.0), 1.0e-4) << i; // sine shifted by a quarter
}

TEST (LfoRate, BadRatesKeepPhaseInRangeAndOutputFinite)
{
    MultiLfo<float> lfo;
    lfo.prepare ({ 48000.0, 64, 1 });
    lfo.setShape (MultiLfo<float>::square);
    juce::AudioBuffer<float> out (1, 64);
    juce::dsp::AudioBlock<float> block (out);
    // Negative, huge, infinite and NaN rates, followed by 5 Hz to check that the oscillator
    // continues normally after them.
    for (float hz : { -3.0f, -1.0e6f, 1.0e7f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 5.0f })
    {
        RateBlock rate (64, hz);
        lfo.process (juce::dsp::ProcessContextReplacing<float> (block), rate.block());
        const float p = lfo.getPhase().getPhase();
        EXPECT_TRUE (p >= 0.0f && p < 1.0f) << hz;
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (block.getSample (0, i) == 1.0f || block.getSample (0, i) == -1.0f) << hz;
    }
}

TEST (LfoWrapperBuffer, PrepareSizesTheBufferAndGenerationCountsValidSamples)
{
    LfoWrapper<float> wrapper;
    wrapper.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (wrapper.getBuffer().getNumChannels(), 2);
    EXPECT_EQ (wrapper.getBuffer().getNumSamples(), 512);
    // Before any generation no samples are valid.
    EXPECT_EQ (wrapper.getValidSamples(), 0u);
    RateBlock rate (512, 1.0f);
    // Generates fewer samples than the 512 the buffer holds; the valid count follows the request,
    // not the buffer size.
    wrapper.generate (100, rate.block());
    EXPECT_EQ (wrapper.getValidSamples(), 100u);
}

TEST (LfoPhase, WrapFoldsAnyValueIntoTheUnitRange)
{
    struct Case { float in, out; };
    // Negative inputs fold upward: −0.25 becomes 0.75 and −3.5 becomes 0.5.
    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.999f, 0.999f }, Case { 1.0f, 0.0f }, Case { 1.25f, 0.25f },
                    Case { 2.5f, 0.5f }, Case { -0.25f, 0.75f }, Case { -3.5f, 0.5f } })
        EXPECT_NEAR (Phase<float>::wrap (c.in), c.out, 1.0e-6f) << c.in;
    // NaN and −infinity both fold to exactly 0.
    EXPECT_EQ (Phase<float>::wrap (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (Phase<float>::wrap (-std::numeric_limits<float>::infinity()), 0.0f);
    // In float, −1e−9 + 1 rounds to 1.0, which the wrap must fold to 0 rather than return 1.
    EXPECT_LT (Phase<float>::wrap (-1.0e-9f), 1.0f); // rounding to 1 folds to 0
}

// Every channel of a multi-channel oscillator carries what a one-channel oscillator gives, with a
// rate block and without; noise alone draws anew for each channel.
TEST (LfoChannels, ChannelsShareTheOneChannelOutputExceptForNoise)
{
    for (int shape : { 0, 1, 2, 3, 4, 5 })
        for (bool withRate : { true, false })
            for (bool bipolar : { true, false })
            {
                MultiLfo<float> stereo, mono;
                for (auto* lfo : { &stereo, &mono })
                {
                    lfo->setShape (shape);
                    lfo->setBipolar (bipolar);
                    // Starting at 0.9 makes the phase wrap early in the first block.
                    lfo->getPhase().setPhase (0.9f);
                    lfo->getPhase().setIncrement (0.013f);
                }

                RateBlock rate (300, 7.5f);
                // The rate block is overwritten with a ramp of 0, 11, 22, … Hz, so the increment
                // changes on every sample.
                for (int i = 0; i < 300; ++i)
                    rate.buffer.setSample (0, i, (float) i * 11.0f);

                juce::AudioBuffer<float> two (2, 300), one (1, 300);
                // Three consecutive blocks check that the state carried between calls also
                // matches.
                for (int block = 0; block < 3; ++block)
                {
                    juce::dsp::AudioBlock<float> twoBlock (two), oneBlock (one);
                    // Both oscillators are reseeded with the same value before rendering, so noise
                    // would start from the same draws.
                    std::srand (42);
                    if (withRate)
                        stereo.process (juce::dsp::ProcessContextReplacing<float> (twoBlock), rate.block());
                    else
                        stereo.process (juce::dsp::ProcessContextReplacing<float> (twoBlock));
                    std::srand (42);
                    if (withRate)
                        mono.process (juce::dsp::ProcessContextReplacing<float> (oneBlock), rate.block());
                    else
                        mono.process (juce::dsp::ProcessContextReplacing<float> (oneBlock));

                    int differences = 0;
                    for (int i = 0; i < 300; ++i)
                    {
                        ASSERT_EQ (two.getSample (0, i), one.getSample (0, i)) << shape << " " << withRate << " " << i;
                        // Counts where the second stereo channel departs from the mono output;
                        // only noise is allowed to differ.
                        differences += two.getSample (1, i) != one.getSample (0, i) ? 1 : 0;
                    }
                    if (shape == MultiLfo<float>::noise)
                        EXPECT_GT (differences, 250) << "noise draws per channel";
                    else
                        EXPECT_EQ (differences, 0) << shape << " " << withRate;
                }
                // The channel count must not change how far the phase advances.
                EXPECT_EQ (stereo.getPhase().getPhase(), mono.getPhase().getPhase());
            }
}

// A caller that reads only the start of each block gets the very value a full generation puts there,
// and the phase carries on identically; noise (which draws per sample) falls back to generating.
TEST (LfoWrapperBuffer, FirstValueOnlyMatchesTheFullBlock)
{
    for (int shape : { 0, 1, 2, 4, 5 })
        for (bool bipolar : { true, false })
        {
            LfoWrapper<float> full, first;
            for (auto* w : { &full, &first })
            {
                // Both wrappers and their oscillators are prepared identically, so they differ
                // only in how they are read.
                w->prepare ({ 48000.0, 512, 2 });
                w->getOscillator().prepare ({ 48000.0, 512, 2 });
                w->getOscillator().setShape (shape);
                w->getOscillator().setBipolar (bipolar);
                w->getOscillator().getPhase().setFrequency (0.15f);
                // The increment matches 0.15 Hz at 48 kHz; from 0.97 the phase crosses 1 somewhere
                // within the 50 blocks.
                w->getOscillator().getPhase().setIncrement (0.15f / 48000.0f);
                w->getOscillator().getPhase().setPhase (0.97f);
            }

            for (int block = 0; block < 50; ++block)
            {
                // Every seventh block, starting at block 3, is a single sample; the others shrink
                // from 512 by one sample per block.
                const auto n = (size_t) (block % 7 == 3 ? 1 : 512 - block);
                std::srand (7);
                // The full generation gets an empty rate block, and only its first sample is kept.
                const auto expected = full.generate (n, {}).getSample (0, 0);
                std::srand (7);
                // The shortcut must give exactly the same value and leave the phase exactly where
                // the full generation does.
                ASSERT_EQ (first.generateFirstValue (n), expected) << shape << " block " << block;
                ASSERT_EQ (first.getOscillator().getPhase().getPhase(), full.getOscillator().getPhase().getPhase());
            }
        }
}

// Phases moved on together land where each one's own advance leaves it, in the plain range (one
// register for all) and outside it (a negative or whole-cycle increment, a phase offset), for up to
// four phases and for more than four.
TEST (LfoPhase, PhasesAdvancedTogetherLandWhereEachOneWould)
{
    struct Start
    {
        float phase, increment, offset;
    };
    // The first group stays in the plain range; the second starts just below 1 with a
    // near-half-cycle step and includes an offset; the third and fourth use a negative and a
    // larger-than-one-cycle increment; the fifth has five phases.
    const std::vector<std::vector<Start>> groups {
        { { 0.0f, 0.1f / 48000.0f, 0.0f }, { 0.3f, 0.15f / 48000.0f, 0.0f }, { 0.97f, 0.2f / 48000.0f, 0.0f }, { 0.5f, 0.25f / 48000.0f, 0.0f } },
        { { 0.999999f, 0.4999f, 0.0f }, { 0.25f, 0.0f, 0.25f } },
        { { 0.5f, -0.01f, 0.0f }, { 0.2f, 0.3f, 0.0f } },  // a negative increment
        { { 0.5f, 1.5f, 0.0f }, { 0.2f, 0.3f, 0.0f } },    // more than a cycle a step
        { { 0.1f, 0.01f, 0.0f }, { 0.2f, 0.02f, 0.0f }, { 0.3f, 0.03f, 0.0f }, { 0.4f, 0.04f, 0.0f }, { 0.5f, 0.05f, 0.0f } },
    };

    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t steps : { (size_t) 0, (size_t) 1, (size_t) 511, (size_t) 100000 })
        {
            // Two identical sets: one is advanced as a group, the other one phase at a time as the
            // reference.
            std::vector<Phase<float>> together (groups[g].size()), alone (groups[g].size());
            std::vector<Phase<float>*> pointers;
            for (size_t k = 0; k < groups[g].size(); ++k)
                for (auto* p : { &together[k], &alone[k] })
                {
                    p->setPhase (groups[g][k].phase);
                    p->setIncrement (groups[g][k].increment);
                    p->setPhaseOffset (groups[g][k].offset);
                }
            for (auto& p : together)
                pointers.push_back (&p);

            zod::dsp::advancePhasesTogether (pointers.data(), pointers.size(), steps);
            for (size_t k = 0; k < alone.size(); ++k)
            {
                // The reference phase is advanced on its own by the same number of steps, with no
                // output written.
                alone[k].generateNormal (nullptr, steps, nullptr, 0);
                // Equality is exact: the grouped path must land on the very float that the
                // single-phase advance reaches.
                ASSERT_EQ (together[k].getPhase(), alone[k].getPhase()) << "group " << g << ", phase " << k << ", " << steps << " steps";
            }
        }
}
