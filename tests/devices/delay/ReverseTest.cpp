// Reversed playback: chunks of the recent input played backwards, their phase locked to the host
// position (also before the song start), and the input passed unchanged while the transport stops.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

using delay_test::DelayRig;

namespace
{
// Delay A in reverse with one head per channel (ping-pong), 20 ms chunks, no feedback.
void reverseSettings (DelayRig& rig)
{
    rig.setDelay ("reverse", 1.0f);
    rig.setDelay ("pingpong", 1.0f);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("timeLeft", 20.0f);
    rig.setDelay ("feedbackLeft", 0.0f);
}

std::vector<float> risingRamp (size_t from, size_t n, float slope)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (from + i) * slope;
    return x;
}

juce::int64 flooredModulo (juce::int64 value, juce::int64 divisor)
{
    const auto r = value % divisor;
    return r < 0 ? r + divisor : r;
}
} // namespace

TEST (DelayReverse, RisingRampComesBackAsFallingChunksAlignedToTheHostPosition)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (juce::int64 start : { (juce::int64) 1000003, (juce::int64) -240017 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, host position " << start);

            DelayRig rig (rate, 128);
            reverseSettings (rig);
            rig.playHead.setPlaying (true).setTimeInSamples (start);
            rig.prepare();

            const float slope = 1.0e-4f;
            const auto warm = (size_t) rig.samplesFor (0.3);
            const auto n = (size_t) rig.samplesFor (0.25);
            rig.run (risingRamp (0, warm, slope));
            const auto out = rig.run (risingRamp (warm, n, slope));

            // Whole samples of the time the parameter really holds, as the device counts them.
            const auto chunk = (juce::int64) (rig.getDelay ("timeLeft") * (float) (rate * 0.001));
            const auto margin = (juce::int64) rig.samplesForMs (5.0) + 8;
            const auto firstHost = start + (juce::int64) warm;

            // Left plays head 0, whose chunks start where the host position is a multiple of the chunk;
            // right plays head 1, half a chunk later.
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& y = out.channel (ch);
                const auto shift = ch == 0 ? (juce::int64) 0 : chunk / 2;
                int falling = 0, jumps = 0;

                for (size_t i = 1; i + 1 < y.size(); ++i)
                {
                    const auto phase = flooredModulo (firstHost + (juce::int64) i - shift, chunk);

                    if (phase >= margin && phase < chunk - margin)
                    {
                        ASSERT_LT (y[i + 1], y[i]) << "channel " << ch << " at " << i << ", phase " << phase;
                        ++falling;
                    }

                    if (phase == margin && i >= (size_t) (2 * margin))
                    {
                        // Across the chunk start the output jumps up to the newest input.
                        EXPECT_GT (y[i] - y[i - (size_t) (2 * margin)], 0.5f * slope * (float) chunk) << "channel " << ch << " at " << i;
                        ++jumps;
                    }
                }

                EXPECT_GT (falling, (int) y.size() / 3) << ch;
                EXPECT_GE (jumps, 5) << ch;
            }
        }
}

TEST (DelayReverse, StoppedTransportPassesTheInputToTheWetPath)
{
    DelayRig rig (48000.0, 128);
    reverseSettings (rig);
    rig.setDelay ("pingpong", 0.0f);
    rig.setDelay ("loFreq", 20.0f);
    rig.prepare();
    rig.warmUp (0.3);

    // With the dry path off the output is the filtered input itself, with no delay.
    const auto in = rig.impulse (0.1);
    const auto out = rig.run (in);
    EXPECT_EQ (delay_test::peakIndex (out.left, 0, out.size()), 0u);
    EXPECT_NEAR (delay_test::windowSum (out.left, 0, 8), 1.0, 0.02);
    EXPECT_LT (delay_test::peakMagnitude (out.left, 100, out.size()), 0.01f);
}
