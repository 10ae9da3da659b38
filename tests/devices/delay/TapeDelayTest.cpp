// The tape line on its own: exact whole-sample delays, a pitch rise while the delay shrinks, a clear
// that behaves like a fresh tape, and bounded reads for delays the tape cannot hold.
#include <gtest/gtest.h>

#include "devices/delay/TapeDelay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
juce::dsp::ProcessSpec stereoSpec() { return { 48000.0, 512, 2 }; }
// Ten seconds at 48 kHz, less the slots a tape keeps beyond its longest delay.
constexpr int longestDelay = 479996;

// Reads then records one sample per channel, as the device does.
float step (TapeDelay& tape, int channel, double delay, float input)
{
    const auto out = tape.read (channel, delay);
    tape.write (channel, input);
    return out;
}
} // namespace

TEST (TapeDelay, SteadyWholeSampleDelaysReturnTheInputExactly)
{
    for (double delay : { 2.0, 3.0, 100.0, 4410.0, 48000.0 })
    {
        TapeDelay tape;
        tape.prepare (stereoSpec(), longestDelay);
        juce::Random random (1);
        std::vector<float> input (120000);
        for (auto& x : input)
            x = random.nextFloat() - 0.5f;

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto out = step (tape, 0, delay, input[i]);
            const auto expected = i >= (size_t) delay ? input[i - (size_t) delay] : 0.0f;
            ASSERT_NEAR (out, expected, 1.0e-5f) << "delay " << delay << " at " << i;
        }
    }
}

TEST (TapeDelay, ShrinkingDelayReadsFasterThanRealTime)
{
    TapeDelay tape;
    tape.prepare (stereoSpec(), longestDelay);

    // A ramp recorded at 1000 samples of delay, then the delay halves at once: the read point
    // crosses the old recording twice as fast, so the ramp comes back at twice its slope.
    for (int i = 0; i < 5000; ++i)
        step (tape, 0, 1000.0, (float) i);

    std::vector<float> out;
    for (int i = 5000; i < 5400; ++i)
        out.push_back (step (tape, 0, 500.0, (float) i));

    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_NEAR (out[i] - out[i - 1], 2.0f, 1.0e-3f) << i;
}

TEST (TapeDelay, ClearBehavesLikeAFreshTape)
{
    TapeDelay used, fresh;
    used.prepare (stereoSpec(), longestDelay);
    fresh.prepare (stereoSpec(), longestDelay);

    // Run the used tape round more than once, then clear it.
    juce::Random random (3);
    for (int i = 0; i < used.getLength() + 12345; ++i)
        for (int ch = 0; ch < 2; ++ch)
            step (used, ch, 700.0 + 300.0 * std::sin (i * 1.0e-4), random.nextFloat());
    used.clear();

    for (int i = 0; i < 60000; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto delay = 20000.0 + 15000.0 * std::sin (i * 3.0e-4 + ch);
            const auto x = random.nextFloat() - 0.5f;
            ASSERT_EQ (step (used, ch, delay, x), step (fresh, ch, delay, x)) << ch << " at " << i;
        }
}

TEST (TapeDelay, UnusableDelaysStayBoundedAndFinite)
{
    const double delays[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), -5.0, 0.0, 0.5,
                              (double) longestDelay * 3.0, 1.0e300 };

    TapeDelay tape;
    tape.prepare (stereoSpec(), longestDelay);

    for (double delay : delays)
        for (int i = 0; i < 3000; ++i)
        {
            const auto out = step (tape, 1, delay, std::sin ((float) i * 0.01f));
            ASSERT_TRUE (std::isfinite (out)) << delay;
            ASSERT_LE (std::abs (out), 1.0f) << delay;
        }

    // Channels beyond the tape are ignored.
    EXPECT_EQ (tape.read (2, 100.0), 0.0f);
    EXPECT_EQ (tape.read (-1, 100.0), 0.0f);
    tape.write (5, 1.0f);
}

TEST (TapeDelay, DelayLongerThanTheTapeIsHeldAtItsLength)
{
    TapeDelay tape;
    tape.prepare ({ 48000.0, 512, 1 }, longestDelay);

    // An impulse comes back once the tape's longest delay has passed, not later and not never.
    const auto longest = (int) tape.getMaximumDelay();
    EXPECT_EQ (longest, longestDelay);
    EXPECT_EQ (tape.getLength(), longestDelay + TapeDelay::slotsBeyondLongestDelay);
    int arrival = -1;
    for (int i = 0; i < longest + 100 && arrival < 0; ++i)
        if (std::abs (step (tape, 0, 5.0e6, i == 0 ? 1.0f : 0.0f)) > 0.5f)
            arrival = i;

    EXPECT_EQ (arrival, longest);
}

namespace
{
// The tape as a walk from slot to slot: the read point steps forward one slot at a time until the
// next slot's position passes the target.
struct WalkedTape
{
    explicit WalkedTape (int tapeLength) : positions ((size_t) tapeLength), samples ((size_t) tapeLength), length (tapeLength)
    {
        positions[0] = -1.0;
    }

    float step (double delay, double maximumDelay, float input)
    {
        const auto held = delay > TapeDelay::minimumDelay ? (delay < maximumDelay ? delay : maximumDelay) : TapeDelay::minimumDelay;
        position += 1.0 / held;
        positions[(size_t) write] = position;
        const auto target = position - 1.0;
        auto next = read + 1 < length ? read + 1 : 0;
        while (positions[(size_t) next] <= target)
        {
            read = next;
            next = read + 1 < length ? read + 1 : 0;
        }
        const auto span = positions[(size_t) next] - positions[(size_t) read];
        auto fraction = span > 0.0 ? (target - positions[(size_t) read]) / span : 0.0;
        fraction = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;
        const auto out = (float) ((double) samples[(size_t) read] + ((double) samples[(size_t) next] - (double) samples[(size_t) read]) * fraction);
        samples[(size_t) write] = input;
        write = write + 1 < length ? write + 1 : 0;
        return out;
    }

    std::vector<double> positions;
    std::vector<float> samples;
    int length, write = 2, read = 0;
    double position = 0.0;
};
} // namespace

TEST (TapeDelay, DelaysThatDropFarReadWhatASlotBySlotWalkReads)
{
    // Drops from the longest delay to the shortest at once, and by every size between, on a short
    // tape that wraps often: the read point lands where a walk over every slot lands, bit for bit.
    constexpr int longest = 997;
    TapeDelay tape;
    tape.prepare ({ 48000.0, 64, 1 }, longest);
    WalkedTape walked (tape.getLength());
    juce::Random random (3);

    double delay = longest;
    for (int i = 0; i < 200000; ++i)
    {
        const auto kind = random.nextInt (100);
        if (kind < 2)
            delay = kind == 0 ? (double) longest + 50.0 : 1.0; // beyond both ends, held there
        else if (kind < 6)
            delay = 2.0 + random.nextDouble() * (longest - 2.0); // a jump anywhere
        else if (kind < 8)
            delay = std::max (2.0, delay * random.nextDouble()); // a drop of any size
        else
            delay = std::clamp (delay + random.nextDouble() * 6.0 - 3.0, 2.0, (double) longest); // a glide

        const auto x = random.nextFloat() - 0.5f;
        const auto expected = walked.step (delay, tape.getMaximumDelay(), x);
        const auto out = tape.read (0, delay);
        tape.write (0, x);
        ASSERT_EQ (out, expected) << "sample " << i << ", delay " << delay;
    }
}

TEST (TapeDelay, ChannelsInLockstepShareOneSearch)
{
    // Two stereo tapes fed alike: one reads channel 1 from channel 0's search while they stay in
    // step, the other searches for every read. The outputs and the recorded state must agree.
    TapeDelay shared, searched;
    shared.prepare (stereoSpec(), longestDelay);
    searched.prepare (stereoSpec(), longestDelay);
    EXPECT_TRUE (shared.isLockstep());

    juce::Random random (2);
    auto s0 = shared.getCursor (0), s1 = shared.getCursor (1);
    auto t0 = searched.getCursor (0), t1 = searched.getCursor (1);
    for (int i = 0; i < 60000; ++i)
    {
        // A glide with jumps, as the smoothed and modulated delay of the device moves.
        const auto delay = 700.0 + 400.0 * std::sin (i * 0.0003) + (i > 30000 ? 2000.0 : 0.0);
        TapeDelay::Cursor::Point point;
        const auto a0 = s0.readAt (delay, point);
        const auto a1 = s1.readAt (point);
        const auto b0 = t0.readAt (delay);
        const auto b1 = t1.readAt (delay);
        ASSERT_EQ (a0, b0) << i;
        ASSERT_EQ (a1, b1) << i;

        const auto x = random.nextFloat() - 0.5f, y = random.nextFloat() - 0.5f;
        s0.writeSample (x);
        s1.writeSample (y);
        t0.writeSample (x);
        t1.writeSample (y);
    }
    shared.setCursor (0, s0);
    shared.setCursor (1, s1);
    searched.setCursor (0, t0);
    searched.setCursor (1, t1);

    // The per-channel calls keep their meaning afterwards, and break the lockstep until a clear.
    for (int i = 0; i < 1000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (step (shared, ch, 1234.5, 0.25f), step (searched, ch, 1234.5, 0.25f));
    EXPECT_FALSE (shared.isLockstep());
    shared.clear();
    EXPECT_TRUE (shared.isLockstep());

    TapeDelay mono;
    mono.prepare ({ 48000.0, 512, 1 }, longestDelay);
    EXPECT_FALSE (mono.isLockstep());
}

TEST (TapeDelay, AnythingThatMovesEitherTapesCursorsEndsAFollowing)
{
    struct Move
    {
        const char* name;
        bool onLeader;
        std::function<void (TapeDelay&)> run;
    };
    const std::vector<Move> moves {
        { "clear", false, [] (TapeDelay& t) { t.clear(); } },
        { "read", false, [] (TapeDelay& t) { t.read (1, 10.0); } },
        { "write", false, [] (TapeDelay& t) { t.write (0, 0.5f); } },
        { "cursor set", false, [] (TapeDelay& t) { t.setCursor (1, t.getCursor (1)); } },
        { "the leader cleared", true, [] (TapeDelay& t) { t.clear(); } },
        { "the leader read", true, [] (TapeDelay& t) { t.read (0, 10.0); } },
        { "the leader's cursor set", true, [] (TapeDelay& t) { t.setCursor (0, t.getCursor (0)); } },
        { "a growth finished", false,
          [] (TapeDelay& t)
          {
              auto memory = std::make_unique<RingMemory> ((size_t) (2 * t.getLength()), t.bytesPerSlot());
              t.beginGrowth (memory);
              while (! t.continueGrowth (1024))
              {
              }
              t.finishGrowth();
          } },
    };

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.name);
        TapeDelay leader, follower { true };
        leader.prepare (stereoSpec(), 4800);
        follower.prepare (stereoSpec(), 4800);
        EXPECT_FALSE (follower.followsLeader (leader));

        follower.setFollowsLeader (leader, true);
        EXPECT_TRUE (follower.followsLeader (leader));
        // Growth under way moves no cursor.
        auto memory = std::make_unique<RingMemory> ((size_t) 9600, follower.bytesPerSlot());
        follower.beginGrowth (memory);
        follower.continueGrowth (16);
        follower.abandonGrowth();
        EXPECT_TRUE (follower.followsLeader (leader));

        move.run (move.onLeader ? leader : follower);
        EXPECT_FALSE (follower.followsLeader (leader));

        // A loop that says it no longer follows is taken at its word.
        follower.setFollowsLeader (leader, false);
        EXPECT_FALSE (follower.followsLeader (leader));
    }
}

// Following rests on the positions both channels recorded over the reach of the reads. A move that
// forgets to count leaves followsLeader() true; the check of the positions still finds it, and
// tells the binary's check (every test here runs with one) only of a real difference.
TEST (TapeDelay, TheFollowingCheckFindsPositionsAMoveChangedWithoutCounting)
{
    const auto previousCheck = TapeDelay::getFollowingCheck();
    EXPECT_NE (previousCheck, nullptr) << "the test binary checks every following block";
    static int toldFaults;
    toldFaults = 0;
    TapeDelay::setFollowingCheck ([] (int faults) { toldFaults = faults; });

    struct Poke
    {
        const char* name;
        std::function<int (const TapeDelay::Cursor&)> slot; // of the follower's channel 1; -1: none
        int faults;
    };
    const auto before = [] (const TapeDelay::Cursor& c, int k) { return (c.write - k + c.length) % c.length; };
    const std::vector<Poke> pokes {
        { "nothing", [] (const TapeDelay::Cursor&) { return -1; }, 0 },
        { "the newest recorded slot", [before] (const TapeDelay::Cursor& c) { return before (c, 1); }, 1 },
        { "the read slot", [] (const TapeDelay::Cursor& c) { return c.read; }, 1 },
        { "the tape's last slot, behind a wrapped write index", [] (const TapeDelay::Cursor& c) { return c.length - 1; }, 1 },
        { "the tape's first slot", [] (const TapeDelay::Cursor&) { return 0; }, 1 },
        // Recorded by the next read; and a slot no read reaches any more.
        { "the write slot", [] (const TapeDelay::Cursor& c) { return c.write; }, 0 },
        { "behind the read slot", [before] (const TapeDelay::Cursor& c) { return (c.read - 1 + c.length) % c.length; }, 0 },
    };

    for (const auto& poke : pokes)
    {
        SCOPED_TRACE (poke.name);
        TapeDelay leader, follower { true };
        leader.prepare (stereoSpec(), 4800);
        follower.prepare (stereoSpec(), 4800);

        // Past a wrap of the write index, with the read point behind it on the tape's far end.
        auto a0 = leader.getCursor (0), b1 = follower.getCursor (1);
        for (int i = 0; i < 6000; ++i)
        {
            TapeDelay::Cursor::Point point;
            a0.readAt (2000.0 + 300.0 * std::sin (i * 0.01), point);
            b1.readAt (point);
            a0.writeSample (0.25f);
            b1.writeSample (0.5f);
        }
        leader.setCursor (0, a0);
        follower.setCursor (1, b1);
        follower.setFollowsLeader (leader, true);
        ASSERT_GT (b1.read, b1.write);

        // Through a cursor never handed back: nothing is counted.
        auto moved = follower.getCursor (1);
        if (const auto slot = poke.slot (moved); slot >= 0)
            moved.positions[slot] += 0.5;
        EXPECT_TRUE (follower.followsLeader (leader));
        EXPECT_EQ (follower.followingFaults (leader), poke.faults);
        follower.checkFollowing (leader);
        EXPECT_EQ (toldFaults, poke.faults);
        toldFaults = 0;
    }

    // Cursors that stand apart: a counted read, which also ends the following.
    TapeDelay leader, follower { true };
    leader.prepare (stereoSpec(), 4800);
    follower.prepare (stereoSpec(), 4800);
    EXPECT_EQ (follower.followingFaults (leader), 0) << "both cleared";
    follower.read (1, 10.0);
    EXPECT_EQ (follower.followingFaults (leader), -1);
    EXPECT_FALSE (follower.followsLeader (leader));

    TapeDelay::setFollowingCheck (previousCheck);
}
