// At 192 kHz the tapes and the reverse chunks reach as far as the lines do (1,920,000 samples, 10 s):
// long ping-pong sums and long synced reverse times come back where they belong, not early.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

using delay_test::DelayRig;
using delay_test::onsetIndex;

namespace
{
constexpr double longDelayRate = 192000.0;
} // namespace

TEST (LongDelays, RepitchedPingPongOfThreeAndThreeSecondsEchoesAtThreeAndSix)
{
    DelayRig rig (longDelayRate, 1024);
    rig.setDelay ("repitch", 1.0f);
    rig.setDelay ("pingpong", 1.0f);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("linkTime", 0.0f);
    rig.setDelay ("timeLeft", 3000.0f);
    rig.setDelay ("timeRight", 3000.0f);
    rig.setDelay ("feedbackLeft", 0.0f);
    rig.prepare();
    EXPECT_EQ (rig.device().getLongestDelayInSamples(), 1920000);

    // Two seconds for the time smoother to settle on 3 s, then an impulse.
    const auto at = (size_t) rig.samplesFor (2.0);
    std::vector<float> input ((size_t) rig.samplesFor (8.5), 0.0f);
    input[at] = 1.0f;
    const auto out = rig.run (input, input);

    const auto three = (size_t) rig.samplesFor (3.0);
    EXPECT_NEAR ((double) onsetIndex (out.left, at + 1, out.size()), (double) (at + three), 4.0);
    EXPECT_NEAR ((double) onsetIndex (out.right, at + 1, out.size()), (double) (at + 2 * three), 4.0);
}

// A synced 1/1 at 30 bpm is an 8-second chunk, 1,536,000 samples: an impulse in one chunk comes back
// mirrored in the next.
TEST (LongDelays, ReverseChunksOfEightSecondsPlayWholeAndMirrored)
{
    DelayRig rig (longDelayRate, 1024);
    rig.setDelay ("reverse", 1.0f);
    rig.setDelay ("pingpong", 1.0f); // one head per channel: the left plays whole chunks from the grid
    rig.setDelay ("sync", 1.0f);
    rig.setDelay ("timeLeftSync", 18.0f); // "1/1"
    rig.setDelay ("feedbackLeft", 0.0f);
    rig.playHead.setBpm (30.0).setPlaying (true).setTimeInSamples (0);
    rig.prepare();
    EXPECT_GE (rig.device().getLongestChunkInSamples(), 1536000);

    constexpr size_t chunk = 1536000, impulse = 100000;
    std::vector<float> input (2 * chunk + 1024, 0.0f);
    input[impulse] = 1.0f;
    const auto out = rig.run (input, input);

    EXPECT_NEAR ((double) onsetIndex (out.left, chunk + 16, out.size()), (double) (2 * chunk - 1 - impulse), 4.0);
}
