// Pan, dry/wet (separate levels or one mix), output gain and the device's own on switch, checked
// against the wet signal of the same input recorded with the dry path off.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <functional>

using delay_test::DelayRig;
using delay_test::Stereo;

namespace
{
constexpr double stageRate = 48000.0;

std::vector<float> noise (size_t n, int seed)
{
    juce::Random random (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = random.nextFloat() - 0.5f;
    return x;
}

struct Recorded
{
    Stereo input, output;
};

// Delay A at 50 ms with some feedback, the given settings, then 0.4 s of different noise per channel.
Recorded record (const std::function<void (DelayRig&)>& settings)
{
    DelayRig rig (stageRate);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("timeLeft", 50.0f);
    rig.setDelay ("feedbackLeft", 0.4f);
    settings (rig);
    rig.prepare();
    rig.warmUp (0.5);

    Recorded r;
    r.input.left = noise ((size_t) rig.samplesFor (0.4), 1);
    r.input.right = noise ((size_t) rig.samplesFor (0.4), 2);
    r.output = rig.run (r.input.left, r.input.right);
    return r;
}

float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }
} // namespace

TEST (DelayOutputStage, PanMovesOneChannelOfTheWetSignalIntoTheOther)
{
    const auto centre = record ([] (DelayRig&) {});

    for (float pan : { -1.0f, -0.5f, 0.25f, 1.0f })
    {
        float exact = 0.0f;
        const auto panned = record ([&] (DelayRig& rig) { rig.setDelay ("Pan", pan); exact = rig.getDelay ("Pan"); });
        const auto a = juce::jmax (exact, 0.0f);
        const auto b = juce::jmax (-exact, 0.0f);

        for (size_t i = 0; i < centre.output.size(); ++i)
        {
            const auto l = centre.output.left[i];
            const auto r = centre.output.right[i];
            ASSERT_NEAR (panned.output.left[i], l * (1.0f - a) + r * b, 1.0e-5f) << pan << " at " << i;
            ASSERT_NEAR (panned.output.right[i], r * (1.0f - b) + l * a, 1.0e-5f) << pan << " at " << i;
        }
    }
}

TEST (DelayOutputStage, DryAndWetGainsFollowTheLinkedAndSeparateLaws)
{
    // The wet signal alone (dry off, wet at 0 dB, not linked).
    const auto wetOnly = record ([] (DelayRig&) {});

    struct Case
    {
        const char* name;
        bool link;
        float dryDb, wetDb, mix, gainDb;
        // Expected gains from the parameters' exact values.
        std::function<std::pair<float, float> (const DelayRig&)> gains;
    };

    const Case cases[] = {
        { "separate, dry off", false, -48.0f, 0.0f, 1.0f, 0.0f, [] (const DelayRig&) { return std::pair { 0.0f, 1.0f }; } },
        { "separate, wet off", false, 0.0f, -48.0f, 1.0f, 0.0f, [] (const DelayRig&) { return std::pair { 1.0f, 0.0f }; } },
        { "separate levels; gain ignored", false, -6.0f, 3.0f, 1.0f, -12.0f,
          [] (const DelayRig& r) { return std::pair { dbToGain (r.getDelay ("Dry")), dbToGain (r.getDelay ("Wet")) }; } },
        { "linked, half", true, -48.0f, -48.0f, 0.5f, 0.0f, [] (const DelayRig&) { return std::pair { 0.5f, 0.5f }; } },
        { "linked with gain", true, 0.0f, 0.0f, 0.25f, -6.0f,
          [] (const DelayRig& r)
          {
              const auto m = r.getDelay ("Mix");
              const auto g = dbToGain (r.getDelay ("gain"));
              return std::pair { (1.0f - m) * g, m * g };
          } },
        // "off" means silence for the levels, but the output gain at -48 dB still scales.
        { "linked, gain at its floor", true, 0.0f, 0.0f, 1.0f, -48.0f,
          [] (const DelayRig& r) { return std::pair { 0.0f, dbToGain (r.getDelay ("gain")) }; } },
    };

    for (const auto& c : cases)
    {
        std::pair<float, float> expected;
        const auto result = record ([&] (DelayRig& rig)
                                    {
                                        rig.setDelay ("linkDryWet", c.link ? 1.0f : 0.0f);
                                        rig.setDelay ("Dry", c.dryDb);
                                        rig.setDelay ("Wet", c.wetDb);
                                        rig.setDelay ("Mix", c.mix);
                                        rig.setDelay ("gain", c.gainDb);
                                        expected = c.gains (rig);
                                    });

        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < result.output.size(); ++i)
            {
                const auto want = result.input.channel (ch)[i] * expected.first + wetOnly.output.channel (ch)[i] * expected.second;
                ASSERT_NEAR (result.output.channel (ch)[i], want, 2.0e-5f) << c.name << ", channel " << ch << " at " << i;
            }
    }
}

TEST (DelayOutputStage, SwitchingOffFadesToTheUnchangedInputIn20Milliseconds)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        DelayRig rig (sampleRate, 128);
        rig.setDelay ("sync", 0.0f);
        rig.setDelay ("timeLeft", 30.0f);
        rig.setDelay ("feedbackLeft", 0.7f);
        rig.setDelay ("Dry", 0.0f);
        rig.prepare();
        rig.warmUp (0.3);

        // Echoes are running when the switch goes off.
        rig.run (noise ((size_t) rig.samplesFor (0.2), 3), noise ((size_t) rig.samplesFor (0.2), 4));
        rig.setDelay ("individualBypass", 0.0f);

        const auto fadeSamples = (size_t) std::floor (sampleRate * 0.020000001f);
        const auto input = Stereo { noise (fadeSamples + 4096, 5), noise (fadeSamples + 4096, 6) };
        const auto out = rig.run (input.left, input.right);

        EXPECT_TRUE (rig.device().isBypassed()) << sampleRate;
        EXPECT_NE (out.left[fadeSamples / 2], input.left[fadeSamples / 2]) << sampleRate;

        // The first block after the fade's last sample passes bit for bit.
        const auto firstExact = ((fadeSamples + 127) / 128) * 128;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = firstExact; i < out.size(); ++i)
                ASSERT_EQ (out.channel (ch)[i], input.channel (ch)[i]) << sampleRate << ", channel " << ch << " at " << i;
    }
}

TEST (DelayOutputStage, DisplayValuesDescribeTheLastBlock)
{
    DelayRig rig (48000.0);
    // The graph reads these values only from an open editor.
    const EditorPresence graph (*rig.processor);
    rig.playHead.setBpm (120.0);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("repitch", 0.0f);
    rig.setDelay ("timeLeft", 500.0f);
    rig.setDelay ("timeOffset", 20.0f);
    rig.setDelay ("feedbackLeft", 0.3f);
    rig.setDelay ("pingpong", 1.0f);
    rig.setDelay ("Pan", -0.5f);
    rig.setDelay ("linkDryWet", 1.0f);
    rig.setDelay ("Mix", 0.25f);
    rig.setDelay ("gain", -6.0f);
    rig.prepare();
    rig.warmUp (0.3);

    auto& display = rig.device().getDisplayValues();
    display.changed = false;
    rig.warmUp (0.01);

    // A bar at 120 bpm lasts 2000 ms.
    const auto g = dbToGain (rig.getDelay ("gain"));
    const auto m = rig.getDelay ("Mix");
    EXPECT_TRUE (display.changed.load());
    EXPECT_TRUE (display.pingPong.load());
    EXPECT_TRUE (display.on.load());
    EXPECT_NEAR (display.targetLeftTime.load(), rig.getDelay ("timeLeft") / 2000.0f, 1.0e-6f);
    EXPECT_NEAR (display.targetRightTime.load(), (rig.getDelay ("timeLeft") + rig.getDelay ("timeOffset")) / 2000.0f, 1.0e-6f);
    EXPECT_NEAR (display.shownLeftTime.load(), display.targetLeftTime.load(), 1.0e-6f);
    EXPECT_NEAR (display.leftFeedback.load(), rig.getDelay ("feedbackLeft"), 1.0e-6f);
    EXPECT_NEAR (display.rightFeedback.load(), rig.getDelay ("feedbackLeft"), 1.0e-6f);
    EXPECT_NEAR (display.pan.load(), rig.getDelay ("Pan"), 1.0e-6f);
    EXPECT_NEAR (display.wetLevel.load(), m * g, 1.0e-5f);
    EXPECT_NEAR (display.dryLevel.load(), (1.0f - m) * g, 1.0e-5f);
    EXPECT_NEAR (display.duckLevel.load(), 1.0f, 1.0e-6f);

    // The message thread's timer keeps the on flag current while no block runs.
    rig.setDelay ("individualBypass", 0.0f);
    rig.device().timerCallback();
    EXPECT_FALSE (display.on.load());
}

TEST (DelayOutputStage, ShownTimesAreTheTimesThatPlayInBarsOfTheHostTempoOr120)
{
    // The graph's bar axis follows the host tempo, 120 bpm without one; the times are those that play:
    // synced ones from 20 bpm on and at 120 bpm without a tempo, free ones below 20 bpm. bpm -1: no
    // tempo reported.
    struct Case
    {
        const char* name;
        double bpm;
        bool sync, repitch;
        float leftBars, rightBars;
    };
    const Case cases[] {
        { "synced 1/8 and 1/4 at 90 bpm", 90.0, true, false, 0.125f, 0.25f },
        { "synced, no tempo reported", -1.0, true, false, 0.125f, 0.25f }, // 1/8 and 1/4 at 120 bpm
        { "synced, a tempo of 0", 0.0, true, false, 0.125f, 0.25f },
        { "synced below 20 bpm", 10.0, true, false, 500.0f / 24000.0f, 750.0f / 24000.0f },
        { "free, no tempo reported", -1.0, false, false, 0.25f, 0.375f },   // 500 and 750 ms in a 2000 ms bar
        { "synced, no tempo reported, re-pitch", -1.0, true, true, 0.125f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (48000.0);
        if (c.bpm >= 0.0)
            rig.playHead.setBpm (c.bpm);
        else
            rig.playHead.info.setBpm (juce::nullopt);
        rig.setDelay ("sync", c.sync ? 1.0f : 0.0f);
        rig.setDelay ("repitch", c.repitch ? 1.0f : 0.0f);
        rig.setDelay ("linkTime", 0.0f);
        rig.setDelay ("timeLeft", 500.0f);
        rig.setDelay ("timeRight", 750.0f);
        rig.setDelay ("timeLeftSync", (float) zod::parameters::sync_divisions::k1_8);
        rig.setDelay ("timeRightSync", (float) zod::parameters::sync_divisions::k1_4);
        const EditorPresence graph (*rig.processor);
        rig.prepare();
        rig.warmUp (3.0); // the re-pitch smoother settles on the time

        const auto& display = rig.device().getDisplayValues();
        EXPECT_NEAR (display.targetLeftTime.load(), c.leftBars, 1.0e-5f);
        EXPECT_NEAR (display.targetRightTime.load(), c.rightBars, 1.0e-5f);
        EXPECT_NEAR (display.shownLeftTime.load(), c.leftBars, 1.0e-3f);
        EXPECT_NEAR (display.shownRightTime.load(), c.rightBars, 1.0e-3f);
    }
}
