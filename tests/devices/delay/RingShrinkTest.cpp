// A line or a tape that moves into shorter memory while it runs reads exactly as one that kept its
// long memory, as long as its reads stay within the shorter one: the newest history moves over, and a
// tape changes over only once its reads reach no further back than the shorter tape holds. A move
// called off leaves the ring as it was.
#include <gtest/gtest.h>

#include "devices/delay/LagrangeDelayLine.h"
#include "devices/delay/TapeDelay.h"

namespace
{
constexpr int shrinkBlock = 64;
constexpr int shrunkSize = 1000, fullSize = 4000;
} // namespace

TEST (RingShrink, LineMovedIntoShorterMemoryReadsLikeTheLongLine)
{
    struct LineShrinkCase
    {
        const char* name;
        int slotsPerStep;
        int abandonAfter; // blocks into the move; 0: never
    };
    const LineShrinkCase cases[] {
        { "all at once", 100000, 0 },
        { "a piece per block", 70, 0 },
        { "called off", 70, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) shrinkBlock, 2 };
        LagrangeDelayLine shrinking (fullSize), reference (fullSize);
        shrinking.prepare (spec);
        reference.prepare (spec);

        // Longer memory is no shrink.
        auto longer = std::make_unique<RingMemory> ((size_t) 2 * (fullSize + 11), LagrangeDelayLine::slotBytes);
        shrinking.beginGrowth (longer, true);
        EXPECT_TRUE (longer != nullptr);
        EXPECT_FALSE (shrinking.isGrowing());

        juce::Random random (8);
        constexpr int shortFrom = 9984, moveAt = 12032;
        bool moved = false;
        int blocksMoving = 0;
        for (int i = 0; i < 24000; ++i)
        {
            if (i % shrinkBlock == 0)
            {
                if (i == moveAt)
                {
                    auto memory = std::make_unique<RingMemory> ((size_t) 2 * (shrunkSize + 1), LagrangeDelayLine::slotBytes);
                    shrinking.beginGrowth (memory, true);
                    ASSERT_TRUE (memory == nullptr);
                    EXPECT_EQ (shrinking.getGrowthMaximumDelay(), shrunkSize);
                }
                if (shrinking.isGrowing() && c.abandonAfter > 0 && ++blocksMoving == c.abandonAfter)
                {
                    EXPECT_TRUE (shrinking.abandonGrowth() != nullptr);
                    EXPECT_EQ (shrinking.getGrowthMaximumDelay(), fullSize);
                }
                if (shrinking.isGrowing() && shrinking.continueGrowth (c.slotsPerStep))
                {
                    EXPECT_TRUE (shrinking.finishGrowth() != nullptr);
                    moved = true;
                }
            }

            // Anywhere in the long line at first, then within the short one.
            const auto limit = i >= shortFrom ? shrunkSize - 10 : fullSize - 10;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto delay = 2.5f + (float) (((i + 17 * ch) * 37) % limit) + 0.25f * (float) (i % 4);
                ASSERT_EQ (shrinking.popSample (ch, delay), reference.popSample (ch, delay))
                    << "sample " << i << ", channel " << ch << ", delay " << delay;
                const auto x = random.nextFloat() - 0.5f;
                shrinking.pushSample (ch, x);
                reference.pushSample (ch, x);
            }
        }

        EXPECT_EQ (moved, c.abandonAfter == 0);
        EXPECT_EQ (shrinking.getMaximumDelayInSamples(), moved ? shrunkSize : fullSize);
    }
}

TEST (RingShrink, TapeChangesOverOnlyOnceItsReadsFitTheShorterTape)
{
    // The delay falls from 3000 to 500 samples as the shorter memory arrives: the read point runs
    // through the long tape's slots for a while before it reaches no further than the short tape.
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) shrinkBlock, 2 };
    TapeDelay shrinking, reference;
    shrinking.prepare (spec, fullSize);
    reference.prepare (spec, fullSize);

    juce::Random random (9);
    constexpr int shortFrom = 9984;
    int movedAt = -1;
    for (int i = 0; i < 20000; ++i)
    {
        if (i % shrinkBlock == 0)
        {
            if (i == shortFrom)
            {
                auto memory = std::make_unique<RingMemory> ((size_t) 2 * (shrunkSize + TapeDelay::slotsBeyondLongestDelay), TapeDelay::slotBytes);
                shrinking.beginGrowth (memory, true);
                ASSERT_TRUE (memory == nullptr);
                EXPECT_EQ (shrinking.getGrowthMaximumDelay(), (double) shrunkSize);
            }
            if (shrinking.isGrowing() && shrinking.continueGrowth (100000))
            {
                EXPECT_TRUE (shrinking.finishGrowth() != nullptr);
                movedAt = i;
            }
        }

        const auto delay = (i < shortFrom ? 3000.0 : 500.0) + 40.0 * std::sin (i * 0.003);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto d = delay + 3.0 * ch;
            ASSERT_EQ (shrinking.read (ch, d), reference.read (ch, d)) << "sample " << i << ", channel " << ch;
            const auto x = random.nextFloat() - 0.5f;
            shrinking.write (ch, x);
            reference.write (ch, x);
        }
    }

    EXPECT_GT (movedAt, shortFrom + shrinkBlock) << "not before the reads fit";
    EXPECT_EQ (shrinking.getMaximumDelay(), (double) shrunkSize);
}
