// A delay holds memory only for the rings its mode reads: line A always, line B while ping-pong
// crosses the channels without re-pitch, tape A with re-pitch and tape B with both. The others stay
// idle. A switch into a mode waits for its rings, so its first echoes come on time.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

using delay_test::DelayRig;
using delay_test::onsetIndex;

namespace
{
struct RingMode
{
    bool repitch, pingPong, reverse;
};

void setRingMode (DelayRig& rig, RingMode mode)
{
    rig.setDelay ("repitch", mode.repitch ? 1.0f : 0.0f);
    rig.setDelay ("pingpong", mode.pingPong ? 1.0f : 0.0f);
    rig.setDelay ("reverse", mode.reverse ? 1.0f : 0.0f);
}

// Which of line A, line B, tape A and tape B a stereo delay in this mode reads.
std::array<bool, 4> ringsReadInMode (RingMode mode)
{
    const bool crossed = mode.pingPong && ! mode.reverse;
    return { true, crossed && ! mode.repitch, mode.repitch, crossed && mode.repitch };
}

void setRingTestTimes (DelayRig& rig)
{
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("linkTime", 0.0f);
    rig.setDelay ("timeLeft", 300.0f);
    rig.setDelay ("timeRight", 200.0f);
    rig.setDelay ("feedbackLeft", 0.0f);
    rig.setDelay ("feedbackRight", 0.0f);
    rig.setDelay ("modDepth", 0.0f);
}

void expectRingsHeldFor (DelayRig& rig, RingMode mode)
{
    const auto read = ringsReadInMode (mode);
    const auto capacities = rig.device().getRingCapacities();
    // Ping-pong reads both times added, 500 ms, and the modulation's 50 ms on top.
    const auto reach = rig.samplesForMs (mode.pingPong ? 2 * (300.0 + 50.0) : 300.0 + 50.0);
    for (size_t r = 0; r < read.size(); ++r)
    {
        SCOPED_TRACE ("ring " + std::to_string (r));
        if (read[r])
            EXPECT_GE (capacities[r], reach);
        else
            EXPECT_EQ (capacities[r], KinoraDelay::idleCapacity);
    }
    EXPECT_GE (rig.device().getDelayCapacity(), reach);
}
} // namespace

TEST (DelayModeMemory, RingsTheModeDoesNotReadStayIdle)
{
    // Prepared in one mode, then switched to another: the rings the first mode read and the second
    // does not go idle after the delay's usual 4 s of not needing them.
    struct RingModeCase
    {
        const char* name;
        RingMode from, to;
    };
    const RingModeCase cases[] {
        { "re-pitched, to crossfading ping-pong", { true, false, false }, { false, true, false } },
        { "crossfading, to re-pitched ping-pong", { false, false, false }, { true, true, false } },
        { "re-pitched ping-pong, to reverse", { true, true, false }, { true, true, true } },
        { "crossfading ping-pong, to re-pitched", { false, true, false }, { true, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (48000.0, 256, 2);
        setRingTestTimes (rig);
        setRingMode (rig, c.from);
        rig.device().parameters.forceUpdate();
        rig.prepare();
        {
            SCOPED_TRACE ("prepared");
            expectRingsHeldFor (rig, c.from);
        }

        rig.warmUp (0.5);
        setRingMode (rig, c.to);
        rig.warmUp (5.0);
        SCOPED_TRACE ("switched");
        expectRingsHeldFor (rig, c.to);
    }
}

TEST (DelayModeMemory, ASwitchedModeEchoesOnTime)
{
    // Each switch reaches for rings that went idle: the delay played a mode that does not read them for
    // 5 s. An impulse in the block after the switch comes back after the left time on the left, and
    // after the right time (both added with ping-pong) on the right, with nothing before: no read was
    // held short while the rings grew. The re-pitch glide settles first, in the mode the case starts in.
    struct RingModeCase
    {
        const char* name;
        RingMode settled, idle, to;
    };
    const RingModeCase cases[] {
        { "re-pitch back on", { true, false, false }, { false, false, false }, { true, false, false } },
        { "ping-pong on, re-pitched", { true, false, false }, { true, false, false }, { true, true, false } },
        { "ping-pong on, crossfading", { false, false, false }, { false, false, false }, { false, true, false } },
        { "re-pitched ping-pong back on", { true, true, false }, { false, false, false }, { true, true, false } },
        { "reverse off into re-pitched ping-pong", { true, true, true }, { true, true, true }, { true, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (48000.0, 256, 2);
        setRingTestTimes (rig);
        setRingMode (rig, c.settled);
        rig.device().parameters.forceUpdate();
        rig.playHead.setPlaying (true);
        rig.prepare();
        rig.warmUp (1.5);
        setRingMode (rig, c.idle);
        rig.warmUp (5.0);
        const auto read = ringsReadInMode (c.to), readBefore = ringsReadInMode (c.idle);
        for (size_t r = 1; r < read.size(); ++r)
            if (read[r] && ! readBefore[r])
                ASSERT_EQ (rig.device().getRingCapacities()[r], KinoraDelay::idleCapacity) << "ring " << r;

        setRingMode (rig, c.to);
        const auto impulseAt = (size_t) rig.blockSize + 10;
        std::vector<float> input ((size_t) rig.samplesFor (1.0), 0.0f);
        input[impulseAt] = 1.0f;
        const auto out = rig.run (input);

        const auto left = impulseAt + (size_t) rig.samplesForMs (300.0);
        const auto right = impulseAt + (size_t) rig.samplesForMs (c.to.pingPong ? 500.0 : 200.0);
        EXPECT_NEAR ((double) onsetIndex (out.left, impulseAt, out.size()), (double) left, 2.0);
        EXPECT_NEAR ((double) onsetIndex (out.right, impulseAt, out.size()), (double) right, 2.0);
        EXPECT_GT (delay_test::peakMagnitude (out.left, left - 2, left + 480), 0.2f);
    }
}
