// Where the echoes of an impulse land: free and synced times, the tempo floor, linked times with the
// right offset, ping-pong, and the decay by the feedback, in both delay modes and at three rates.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <array>

using delay_test::DelayRig;
using delay_test::onsetIndex;
using delay_test::peakIndex;
using delay_test::peakMagnitude;
using delay_test::windowSum;

namespace
{
// Each case pairs the time settings applied to the rig with the echo times, in milliseconds, that
// the left and right channels should show under those settings.
struct TimingCase
{
    const char* name;
    bool sync;
    double bpm;
    float leftMs, rightMs, offsetMs;
    bool linkTime;
    double expectedLeftMs, expectedRightMs;
};

// With linked times a positive offset lengthens the right side and a negative one the left: 300 ms
// with +20 gives 300 and 320, with -20 gives 320 and 300. Below 20 bpm synced mode falls back to
// the free times.
const TimingCase timingCases[] = {
    { "free, separate", false, 120.0, 300.0f, 450.0f, 0.0f, false, 300.0, 450.0 },
    // "1/8" at 120 bpm is a quarter of a second on both sides (the default division).
    { "synced 1/8", true, 120.0, 300.0f, 450.0f, 0.0f, false, 250.0, 250.0 },
    { "sync below 20 bpm", true, 19.0, 300.0f, 450.0f, 0.0f, false, 300.0, 450.0 },
    // A tempo of 0, and a play head that reports no tempo (bpm -1 here), count at 120 bpm.
    { "sync at 0 bpm", true, 0.0, 300.0f, 450.0f, 0.0f, false, 250.0, 250.0 },
    { "sync without a tempo", true, -1.0, 300.0f, 450.0f, 0.0f, false, 250.0, 250.0 },
    { "linked, +20 ms", false, 120.0, 300.0f, 450.0f, 20.0f, true, 300.0, 320.0 },
    { "linked, -20 ms", false, 120.0, 300.0f, 450.0f, -20.0f, true, 320.0, 300.0 },
    { "separate ignores the offset", false, 120.0, 300.0f, 450.0f, 20.0f, false, 300.0, 450.0 },
};
} // namespace

TEST (DelayEchoTiming, FirstEchoLandsOnTheSampleTheTimeRulesGive)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool repitch : { true, false })
            for (const auto& c : timingCases)
            {
                SCOPED_TRACE (testing::Message() << c.name << ", " << rate << " Hz, repitch " << repitch);

                // A fresh rig per case and rate, so no smoother or line state carries over from
                // the previous case.
                DelayRig rig (rate);
                // A negative bpm in the table stands for a play head that reports no tempo at all,
                // so the field is cleared rather than set to the negative value.
                if (c.bpm >= 0.0)
                    rig.playHead.setBpm (c.bpm);
                else
                    rig.playHead.info.setBpm (juce::nullopt);
                rig.setDelay ("repitch", repitch ? 1.0f : 0.0f);
                rig.setDelay ("sync", c.sync ? 1.0f : 0.0f);
                rig.setDelay ("linkTime", c.linkTime ? 1.0f : 0.0f);
                rig.setDelay ("timeLeft", c.leftMs);
                rig.setDelay ("timeRight", c.rightMs);
                rig.setDelay ("timeOffset", c.offsetMs);
                // With no feedback each channel carries a single echo, so the onset and window
                // checks below see only that one.
                rig.setDelay ("feedbackLeft", 0.0f);
                rig.prepare();
                rig.warmUp();

                const auto out = rig.run (rig.impulse (0.6));
                // The exact sample indices the first echo must start on, one per channel.
                const auto expected = std::array<size_t, 2> { (size_t) rig.samplesForMs (c.expectedLeftMs),
                                                               (size_t) rig.samplesForMs (c.expectedRightMs) };

                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto& x = out.channel (ch);
                    // The onset is searched over the whole output and must match to the sample,
                    // not within a tolerance.
                    EXPECT_EQ (onsetIndex (x, 0, x.size()), expected[(size_t) ch]) << "channel " << ch;
                    // The 16 samples from 8 past the onset must sum to about 1, so the echo
                    // carries the impulse at full level as well as arriving on time.
                    EXPECT_NEAR (windowSum (x, expected[(size_t) ch] + 8, 16), 1.0, 0.15) << "channel " << ch;
                    // Nothing before the echo: the dry path is off.
                    EXPECT_LT (peakMagnitude (x, 0, expected[(size_t) ch] - 1), 1.0e-3f) << "channel " << ch;
                }
            }
}

TEST (DelayEchoTiming, SuccessiveEchoesDecayByTheFeedback)
{
    for (bool repitch : { true, false })
        for (float feedback : { 0.2f, 0.5f, 0.9f })
        {
            SCOPED_TRACE (testing::Message() << "repitch " << repitch << ", feedback " << feedback);

            DelayRig rig (48000.0);
            rig.setDelay ("repitch", repitch ? 1.0f : 0.0f);
            rig.setDelay ("sync", 0.0f);
            rig.setDelay ("timeLeft", 100.0f);
            rig.setDelay ("feedbackLeft", feedback);
            rig.prepare();
            rig.warmUp();

            const auto out = rig.run (rig.impulse (0.45));
            // Echo k is expected to start at k times this many samples.
            const auto d = (size_t) rig.samplesForMs (100.0);
            // The ratio is compared with the value the parameter actually holds, which can differ
            // from the requested float.
            const auto exact = (double) rig.getDelay ("feedbackLeft");

            for (int ch = 0; ch < 2; ++ch)
                for (size_t echo = 1; echo < 4; ++echo)
                {
                    // Each echo over the one before should equal the feedback; with 0.5, the third
                    // echo's sum is half the second's. Both channels are held to feedbackLeft, so
                    // the right must follow the left under the other default settings.
                    const auto ratio = windowSum (out.channel (ch), (echo + 1) * d) / windowSum (out.channel (ch), echo * d);
                    EXPECT_NEAR (ratio, exact, 1.0e-3) << "channel " << ch << ", echo " << echo;
                }
        }
}

TEST (DelayEchoTiming, PingPongAlternatesLeftAndRight)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool repitch : { true, false })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, repitch " << repitch);

            DelayRig rig (rate);
            rig.setDelay ("repitch", repitch ? 1.0f : 0.0f);
            rig.setDelay ("pingpong", 1.0f);
            rig.setDelay ("sync", 0.0f);
            rig.setDelay ("linkTime", 0.0f);
            // Unlinked feedbacks of 0.5 and 0.8 let the ratio checks below tell each channel's
            // recirculation apart.
            rig.setDelay ("linkFeedback", 0.0f);
            rig.setDelay ("timeLeft", 120.0f);
            rig.setDelay ("timeRight", 200.0f);
            rig.setDelay ("feedbackLeft", 0.5f);
            rig.setDelay ("feedbackRight", 0.8f);
            rig.prepare();
            rig.warmUp();

            const auto out = rig.run (rig.impulse (1.1));
            const auto dL = (size_t) rig.samplesForMs (120.0);
            const auto dR = (size_t) rig.samplesForMs (200.0);

            // dL, dL + dR, 2dL + dR, 2dL + 2dR, 3dL + 2dR, 3dL + 3dR: left, right, left, ...
            std::vector<size_t> times;
            // At 48 kHz, with 48 samples per ms, dL is 5760 and dR 9600, giving 5760, 15360,
            // 21120, 30720, 36480 and 46080.
            for (size_t k = 1; k <= 3; ++k)
            {
                times.push_back (k * dL + (k - 1) * dR);
                times.push_back (k * dL + k * dR);
            }

            // Each echo is looked for within 10 ms either side of its expected time.
            const auto guard = (size_t) rig.samplesForMs (10.0);
            for (size_t e = 0; e < times.size(); ++e)
            {
                // Even-numbered echoes land on the left channel and odd ones on the right.
                const auto ch = (int) (e % 2);
                const auto& on = out.channel (ch);
                const auto& off = out.channel (1 - ch);
                // The onset threshold is 1% of that echo's own peak, since each pass shrinks the
                // echo by the feedback and a fixed threshold would not suit them all.
                EXPECT_EQ (onsetIndex (on, times[e] - guard, times[e] + guard, 0.01f * peakMagnitude (on, times[e] - guard, times[e] + guard)),
                           times[e]) << "echo " << e;
                // The other channel must stay more than 60 dB below the echo in the same window.
                EXPECT_LT (peakMagnitude (off, times[e] - guard, times[e] + guard), 1.0e-3f * peakMagnitude (on, times[e] - guard, times[e] + guard))
                    << "echo " << e;
            }

            // Each channel's recirculation carries only its own feedback.
            const auto fbL = (double) rig.getDelay ("feedbackLeft");
            const auto fbR = (double) rig.getDelay ("feedbackRight");
            EXPECT_NEAR (windowSum (out.left, times[2]) / windowSum (out.left, times[0]), fbL, 1.0e-3);
            EXPECT_NEAR (windowSum (out.left, times[4]) / windowSum (out.left, times[2]), fbL, 1.0e-3);
            EXPECT_NEAR (windowSum (out.right, times[3]) / windowSum (out.right, times[1]), fbR, 1.0e-3);
            EXPECT_NEAR (windowSum (out.right, times[5]) / windowSum (out.right, times[3]), fbR, 1.0e-3);
        }
}

TEST (DelayEchoTiming, MonoBlocksIgnorePingPong)
{
    // A single-channel rig: ping-pong is switched on, but echoes must still fall every d samples
    // on that one channel.
    DelayRig rig (48000.0, 256, 1);
    rig.setDelay ("pingpong", 1.0f);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("timeLeft", 100.0f);
    rig.setDelay ("feedbackLeft", 0.5f);
    rig.prepare();
    rig.warmUp();

    const auto out = rig.run (rig.impulse (0.35));
    const auto d = (size_t) rig.samplesForMs (100.0);
    for (size_t echo = 1; echo <= 3; ++echo)
        EXPECT_EQ (peakIndex (out.left, echo * d - 100, echo * d + 100), echo * d) << echo;
}
