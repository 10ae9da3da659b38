// The tape delay runs on past the end of its tape: echoes of an impulse train keep their timing and
// level before, at and after the point where recording wraps to the start of the tape, for the stereo
// layouts the tape loop handles separately (both channels alike, separate times, ping-pong) and mono.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"
#include "devices/delay/TapeDelay.h"

using delay_test::DelayRig;
using delay_test::onsetIndex;
using delay_test::windowSum;

namespace
{
struct WrapCase
{
    const char* name;
    int channels;
    bool pingPong;
    bool linkTime;
    float leftMs, rightMs;
    // Where each channel's echo of an impulse lands, in ms after it.
    double leftEchoMs, rightEchoMs;
};

const WrapCase wrapCases[] = {
    { "stereo, linked times", 2, false, true, 250.0f, 250.0f, 250.0, 250.0 },
    { "stereo, separate times", 2, false, false, 250.0f, 300.0f, 250.0, 300.0 },
    { "ping-pong", 2, true, false, 250.0f, 300.0f, 250.0, 550.0 },
    { "mono", 1, false, false, 250.0f, 300.0f, 250.0, 250.0 },
};
} // namespace

TEST (DelayTapeLoop, EchoesKeepTheirTimingAndLevelAcrossTheEndOfTheTape)
{
    for (const auto& c : wrapCases)
    {
        SCOPED_TRACE (c.name);

        DelayRig rig (48000.0, 512, c.channels);
        rig.setDelay ("repitch", 1.0f);
        rig.setDelay ("sync", 0.0f);
        rig.setDelay ("pingpong", c.pingPong ? 1.0f : 0.0f);
        rig.setDelay ("linkTime", c.linkTime ? 1.0f : 0.0f);
        rig.setDelay ("linkFeedback", 1.0f);
        rig.setDelay ("timeLeft", c.leftMs);
        rig.setDelay ("timeRight", c.rightMs);
        rig.setDelay ("feedbackLeft", 0.0f);
        rig.prepare();

        // Well past one lap of the tape, with an impulse every 30000 samples.
        constexpr size_t spacing = 30000;
        const auto tapeLength = (size_t) (rig.device().getLongestDelayInSamples() + TapeDelay::slotsBeyondLongestDelay);
        const auto total = tapeLength + 90000;
        std::vector<float> input (total, 0.0f);
        for (size_t s = spacing; s < total; s += spacing)
            input[s] = 1.0f;

        const auto out = rig.run (input);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto& x = out.channel (ch);
            const auto echo = (size_t) rig.samplesForMs (ch == 0 ? c.leftEchoMs : c.rightEchoMs);
            double first = 0.0;
            int checked = 0;

            for (size_t s = spacing; s + echo + spacing / 2 < total; s += spacing)
            {
                ASSERT_EQ (onsetIndex (x, s + 1, s + spacing), s + echo) << "channel " << ch << ", impulse at " << s;
                const auto sum = windowSum (x, s + echo + 8, 16);
                if (checked++ == 0)
                    first = sum;
                ASSERT_NEAR (sum, first, 1.0e-3) << "channel " << ch << ", impulse at " << s;
            }

            // The last echoes checked were recorded after the tape's end.
            EXPECT_GT (spacing * (size_t) checked, tapeLength) << "channel " << ch;
        }
    }
}
