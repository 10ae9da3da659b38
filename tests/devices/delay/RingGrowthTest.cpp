// A line or a tape that moves into longer memory while it runs reads exactly as one that had the
// longer memory from the start: the history it held moves over, writes during the move are not lost,
// and a reset or clear in the middle of it is kept. The memory itself is whole pages, resident before
// use and left out of forked processes.
#include <gtest/gtest.h>

#include "devices/delay/LagrangeDelayLine.h"
#include "devices/delay/TapeDelay.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int growthBlock = 64;
constexpr int shortLine = 1000, longLine = 4000;

enum class Interruption { none, reset, forget };

struct LineGrowthCase
{
    const char* name;
    int growAt;        // sample where the longer memory arrives, at a block's start
    int slotsPerStep;  // history copied per block, at least a block's pushes
    Interruption interruption; // at the block after the growth starts
};

// The delay read at sample i: short while the short line is all there is, anything up to the long
// line's reach once it has moved.
float lineDelayAt (int i, bool grown)
{
    // From 2.5 samples on: below two, Lagrange interpolation reaches the slot the next push writes.
    const auto limit = grown ? longLine - 1 : shortLine - 1;
    return 2.5f + (float) ((i * 37) % (limit - 5)) + 0.25f * (float) (i % 4);
}
} // namespace

TEST (RingGrowth, LineMovedIntoLongerMemoryReadsLikeALongLineFromTheStart)
{
    const LineGrowthCase cases[] {
        { "grown before it is full, all at once", 640, 100000, Interruption::none },
        { "grown before it is full, a piece per block", 640, 70, Interruption::none },
        { "grown long after it is full, a piece per block", 8960, 70, Interruption::none },
        { "reset while moving", 8960, 70, Interruption::reset },
        { "forgotten while moving", 8960, 70, Interruption::forget },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) growthBlock, 2 };
        LagrangeDelayLine growing (shortLine), reference (longLine);
        growing.prepare (spec);
        reference.prepare (spec);

        juce::Random random (3);
        bool grown = false;
        int grownAt = -1, movedAt = -1;
        for (int i = 0; i < 20000; ++i)
        {
            if (i % growthBlock == 0)
            {
                if (i == c.growAt)
                {
                    auto memory = std::make_unique<RingMemory> ((size_t) 2 * (longLine + 1), LagrangeDelayLine::slotBytes);
                    growing.beginGrowth (memory);
                    ASSERT_TRUE (memory == nullptr);
                    ASSERT_TRUE (growing.isGrowing());
                    EXPECT_EQ (growing.getGrowthMaximumDelay(), longLine);
                    grownAt = i;
                }
                if (i == c.growAt + growthBlock && c.interruption != Interruption::none)
                    for (auto* line : { &growing, &reference })
                        c.interruption == Interruption::reset ? line->reset() : line->forget();

                if (growing.isGrowing() && growing.continueGrowth (c.slotsPerStep))
                {
                    EXPECT_TRUE (growing.finishGrowth() != nullptr);
                    EXPECT_EQ (growing.getMaximumDelayInSamples(), longLine);
                    grown = true;
                    movedAt = i;
                }
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto delay = lineDelayAt (i + 17 * ch, grown);
                const auto fromGrowing = growing.popSample (ch, delay);
                const auto fromReference = reference.popSample (ch, delay);
                // What the short line had already lost when the move began is gone for good.
                const bool kept = i - (int) std::ceil (delay) - 2 >= grownAt - shortLine + 1 || ! grown;
                if (kept)
                    ASSERT_EQ (fromGrowing, fromReference) << "sample " << i << ", channel " << ch << ", delay " << delay;

                const auto x = random.nextFloat() - 0.5f;
                growing.pushSample (ch, x);
                reference.pushSample (ch, x);
            }
        }

        EXPECT_TRUE (grown);
        EXPECT_GE (movedAt, grownAt);
    }
}

TEST (RingGrowth, TapeMovedIntoLongerMemoryReadsLikeALongTapeFromTheStart)
{
    struct TapeCase
    {
        const char* name;
        int growAt;
        int slotsPerStep; // more than a block's writes, or the copy never catches up
        bool clearWhileMoving;
        // Both channels record the same samples into one array, each read at its own delays, beside a
        // reference that keeps an array per channel.
        bool sharedSamples = false;
    };
    const TapeCase cases[] {
        { "all at once", 4992, 100000, false },
        { "a piece per block", 4992, 80, false },
        { "cleared while moving", 4992, 70, true },
        { "sharing its samples, all at once", 4992, 100000, false, true },
        { "sharing its samples, a piece per block", 4992, 80, false, true },
        { "sharing its samples, cleared while moving", 4992, 70, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) growthBlock, 2 };
        TapeDelay growing (c.sharedSamples), reference;
        growing.prepare (spec, shortLine);
        reference.prepare (spec, longLine);
        // Two positions and one sample a slot where the channels share their samples.
        EXPECT_EQ (growing.bytesPerSlot(), c.sharedSamples ? 20u : 24u);

        juce::Random random (4);
        bool grown = false;
        for (int i = 0; i < 30000; ++i)
        {
            if (i % growthBlock == 0)
            {
                if (i == c.growAt)
                {
                    auto memory = c.sharedSamples
                                      ? std::make_unique<RingMemory> ((size_t) (longLine + TapeDelay::slotsBeyondLongestDelay), growing.bytesPerSlot())
                                      : std::make_unique<RingMemory> ((size_t) 2 * (longLine + TapeDelay::slotsBeyondLongestDelay), TapeDelay::slotBytes);
                    growing.beginGrowth (memory);
                    ASSERT_TRUE (memory == nullptr);
                    EXPECT_EQ (growing.getGrowthMaximumDelay(), (double) longLine);
                }
                if (c.clearWhileMoving && i == c.growAt + 2 * growthBlock)
                {
                    growing.clear();
                    reference.clear();
                }
                if (growing.isGrowing() && growing.continueGrowth (c.slotsPerStep))
                {
                    EXPECT_TRUE (growing.finishGrowth() != nullptr);
                    grown = true;
                }
            }

            // A delay that glides and jumps, as the device's smoothed and modulated time does: within
            // the short tape until the move is done, then out to the long one's reach.
            const auto top = grown ? (double) longLine - 10.0 : (double) shortLine - 10.0;
            const auto delay = juce::jlimit (2.0, top, 600.0 + 350.0 * std::sin (i * 0.0011) + (grown ? 2600.0 * (1.0 - std::cos (i * 0.0004)) : 0.0));
            const auto shared = c.sharedSamples ? random.nextFloat() - 0.5f : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto d = delay + 3.0 * ch;
                ASSERT_EQ (growing.read (ch, d), reference.read (ch, d)) << "sample " << i << ", channel " << ch;
                const auto x = c.sharedSamples ? shared : random.nextFloat() - 0.5f;
                growing.write (ch, x);
                reference.write (ch, x);
            }
        }
        EXPECT_TRUE (grown);
        EXPECT_EQ (growing.getMaximumDelay(), (double) longLine);
    }
}

TEST (RingGrowth, MemoryIsWholePagesResidentAndLeftOutOfForks)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    RingMemory memory (100000, sizeof (float));
    ASSERT_FALSE (memory.isEmpty());
    EXPECT_EQ (memory.getNumSlots(), 100000u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (memory.data()) % page, 0u);
    const auto* floats = static_cast<const float*> (memory.data());
    EXPECT_EQ (floats[0], 0.0f);
    EXPECT_EQ (floats[99999], 0.0f);

    // The mapping's entry in the kernel's list: resident in full, and marked "do not copy on fork".
    std::ifstream smaps ("/proc/self/smaps");
    std::string line;
    bool found = false;
    long residentKb = -1;
    std::string flags;
    const auto start = reinterpret_cast<std::uintptr_t> (memory.data());
    while (std::getline (smaps, line))
    {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream header (line);
        if ((header >> std::hex >> from >> dash >> to) && dash == '-')
        {
            found = from <= start && start < to;
            continue;
        }
        if (found && line.rfind ("Rss:", 0) == 0)
            residentKb = std::stol (line.substr (4));
        if (found && line.rfind ("VmFlags:", 0) == 0)
        {
            flags = line;
            break;
        }
    }
    ASSERT_FALSE (flags.empty()) << "no mapping holds the memory";
    // Wiped in a child ("wf"), or, on a kernel without that, at least never shared with one ("dc").
    EXPECT_TRUE (flags.find (" wf") != std::string::npos || flags.find (" dc") != std::string::npos) << flags;
    EXPECT_GE ((size_t) residentKb * 1024, memory.getSizeInBytes() / page * page);

    // Memory the system cannot give is refused quietly.
    RingMemory impossible (std::numeric_limits<size_t>::max() / 2, 8);
    EXPECT_TRUE (impossible.isEmpty());
    EXPECT_EQ (impossible.data(), nullptr);
}

TEST (RingGrowth, ASlotKeptAsAnAgeIsFoundAgainAfterTheMove)
{
    // The reverse captures read line A by slot. Across a move they keep their place as an age: the
    // pushes since they took the slot, counted from its write index (fewer than the line holds: a
    // capture is copied long before), then the slot of that age in the longer memory. The write index
    // wraps during the move here, where the slots of old and new memory part.
    const juce::dsp::ProcessSpec spec { 48000.0, 16, 1 };
    LagrangeDelayLine line (shortLine);
    line.prepare (spec);
    juce::Random random (6);
    const auto push = [&] (int count) { for (int i = 0; i < count; ++i) line.pushSample (0, random.nextFloat()); };

    // Full, with the write index 40 slots above 0.
    push (2 * (shortLine + 1) - 40);
    ASSERT_EQ (line.getWriter (0).write, 40);

    constexpr int age = 700;
    const auto index = line.indexOfAge (0, age);
    const auto sample = line.getWriter (0).data[index];
    const auto writeThen = index - 1 - age;

    auto memory = std::make_unique<RingMemory> ((size_t) (longLine + 1), LagrangeDelayLine::slotBytes);
    line.beginGrowth (memory);
    ASSERT_TRUE (line.isGrowing());
    int steps = 0;
    for (bool done = false; ! done; ++steps)
    {
        push (16);
        done = line.continueGrowth (200);
    }
    EXPECT_GT (steps * 16, 40) << "the write index wrapped while moving";

    const auto ageNow = age + line.pushesSince (0, writeThen);
    EXPECT_EQ (ageNow, age + steps * 16);
    EXPECT_TRUE (line.finishGrowth() != nullptr);
    EXPECT_EQ (line.getWriter (0).data[line.indexOfAge (0, ageNow)], sample);
}
