// The delay line against JUCE's own Lagrange delay line, and its constant-time reset.
#include <gtest/gtest.h>

#include "devices/delay/LagrangeDelayLine.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// Both the tested line and the JUCE reference are built with this capacity, and every read delay
// below is clamped to it.
constexpr int maximumDelay = 3000;
// 48 kHz, 256-sample blocks, two channels, so channels 0 and 1 are the valid ones.
juce::dsp::ProcessSpec spec() { return { 48000.0, 256, 2 }; }
} // namespace

// Every comparison uses ASSERT_EQ on floats, so the results must be bit-identical to JUCE's, not
// merely close.
TEST (LagrangeDelayLine, ReadsLikeJuceDelayLineForAnyDelayAndReadPattern)
{
    LagrangeDelayLine line (maximumDelay);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference (maximumDelay);
    line.prepare (spec());
    reference.prepare (spec());

    juce::Random random (5);
    // More pushes than the line holds, so reads wrap round a full buffer.
    for (int i = 0; i < 4 * maximumDelay; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            // Whole, fractional, zero and out-of-range delays; a peek and a moving pop per sample.
            const float delays[] = { (float) (i % 7), random.nextFloat() * (float) maximumDelay, 1.5f,
                                     (float) maximumDelay, (float) maximumDelay + 50.0f };
            // Offsetting the pop's index by 2 gives the peek and the pop different entries of the
            // same list on each sample.
            const auto peekDelay = delays[(size_t) (i % 5)];
            const auto popDelay = delays[(size_t) ((i + 2) % 5)];

            // Passing false reads without moving the read pointer; the jmin clamps the
            // out-of-range entry, so both lines read it at maximumDelay.
            ASSERT_EQ (line.popSample (ch, juce::jmin (peekDelay, (float) maximumDelay), false),
                       reference.popSample (ch, juce::jmin (peekDelay, (float) maximumDelay), false))
                << ch << " at " << i;
            ASSERT_EQ (line.popSample (ch, juce::jmin (popDelay, (float) maximumDelay)),
                       reference.popSample (ch, juce::jmin (popDelay, (float) maximumDelay)))
                << ch << " at " << i;

            // Whole delays cycle through 0 to maximumDelay inclusive.
            const auto whole = i % (maximumDelay + 1);
            ASSERT_EQ (line.peekSample (ch, whole), reference.popSample (ch, (float) whole, false)) << ch << " at " << i;

            const auto x = random.nextFloat() - 0.5f;
            line.pushSample (ch, x);
            reference.pushSample (ch, x);
        }
}

TEST (LagrangeDelayLine, ResetReadsAsACleanLineUntilWrittenAgain)
{
    LagrangeDelayLine line (maximumDelay);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference (maximumDelay);
    line.prepare (spec());
    reference.prepare (spec());

    juce::Random random (8);
    // Only the tested line is filled, with values from 0.5 to 1.5, so any sample surviving the
    // reset would show as a non-zero difference from the untouched reference.
    for (int i = 0; i < maximumDelay * 2; ++i)
        line.pushSample (0, random.nextFloat() + 0.5f);

    line.reset();
    reference.reset();

    for (int i = 0; i < maximumDelay * 3; ++i)
    {
        const auto delay = random.nextFloat() * (float) maximumDelay;
        ASSERT_EQ (line.popSample (0, delay), reference.popSample (0, delay)) << i;
        const auto x = random.nextFloat() - 0.5f;
        line.pushSample (0, x);
        reference.pushSample (0, x);
    }
}

// forget() empties the line as reset() does, whatever the positions were, but the old samples stay
// where they were in memory until pushes overwrite them.
TEST (LagrangeDelayLine, ForgetReadsLikeResetAndKeepsTheOldSamplesInPlace)
{
    // No pushes, a partial fill, exactly one full line, and two wraps plus five samples.
    for (int before : { 0, 17, maximumDelay, maximumDelay * 2 + 5 })
    {
        SCOPED_TRACE (before);
        LagrangeDelayLine forgetting (maximumDelay), resetting (maximumDelay);
        forgetting.prepare (spec());
        resetting.prepare (spec());

        // Seeding by the count gives each case its own sequence, while both lines receive the same
        // one.
        juce::Random random (before);
        for (int i = 0; i < before; ++i)
        {
            const auto x = random.nextFloat() + 0.5f;
            forgetting.pushSample (0, x);
            resetting.pushSample (0, x);
            // Read pointers that lag the writes, which both empty lines must put level again.
            if (i % 3 == 0)
            {
                // Advancing the read pointer every third push leaves it behind the write position.
                forgetting.advanceReadPointer (0);
                resetting.advanceReadPointer (0);
            }
        }

        // A copy of channel 0's raw storage, taken before forget().
        const auto old = forgetting.getWriter (0);
        std::vector<float> held (old.data, old.data + old.size);

        forgetting.forget();
        resetting.reset();
        // The storage must be unchanged after forget(), even though reads behave as after reset().
        EXPECT_TRUE (std::equal (held.begin(), held.end(), forgetting.getWriter (0).data));

        for (int i = 0; i < maximumDelay * 3; ++i)
        {
            const auto delay = random.nextFloat() * (float) maximumDelay;
            ASSERT_EQ (forgetting.peekSample (0, i % (maximumDelay + 1)), resetting.peekSample (0, i % (maximumDelay + 1))) << i;
            ASSERT_EQ (forgetting.popSample (0, delay), resetting.popSample (0, delay)) << i;
            const auto x = random.nextFloat() - 0.5f;
            forgetting.pushSample (0, x);
            resetting.pushSample (0, x);
        }
    }
}

TEST (LagrangeDelayLine, BadDelaysAndChannelsAreHarmless)
{
    LagrangeDelayLine line (maximumDelay);
    line.prepare (spec());
    for (int i = 0; i < 100; ++i)
        line.pushSample (1, 1.0f);

    // Filling channel 1 with 1.0 first; each of these delays only has to give a finite result.
    for (float delay : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e9f, 1.0e30f })
        EXPECT_TRUE (std::isfinite (line.popSample (1, delay, false))) << delay;

    // Channel 2 is outside the two prepared channels and reads as 0.
    EXPECT_EQ (line.popSample (2, 10.0f), 0.0f);
    EXPECT_EQ (line.peekSample (-1, 10), 0.0f);
    // No check follows: pushing and advancing on an unprepared channel only has to return without
    // failing.
    line.pushSample (7, 1.0f);
    line.advanceReadPointer (7);
}
