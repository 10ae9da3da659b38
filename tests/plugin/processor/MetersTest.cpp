// The three meters: the input meter after the input gain, the output meter after the limiter and the
// follower meter showing -72 .. 0 dB of the follower's level as 0 .. 1.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

using processor_test::ProcessorRig;

TEST (Meters, InputAndOutputMetersFollowTheGainedSignal)
{
    ProcessorRig rig;
    rig.showEditor();
    rig.set ("generalinputGain", -6.0f);
    rig.set ("generaloutputGain", -12.0f);
    rig.set ("generaldelayBypass", 0.0f);
    rig.set ("generalreverbBypass", 0.0f);
    rig.prepare();

    rig.run (rig.samplesFor (0.3), -0.5f);
    const auto in = 0.5f * std::pow (10.0f, -0.3f);
    EXPECT_NEAR (rig.processor->inputMeter.value.load(), in, 1.0e-5f);
    EXPECT_NEAR (rig.processor->outputMeter.value.load(), in * std::pow (10.0f, -0.6f), 1.0e-5f);

    // A release of 10 ms: silence brings both meters down within a few tens of milliseconds.
    rig.run (rig.samplesFor (0.1), 0.0f);
    EXPECT_LT (rig.processor->inputMeter.value.load(), 1.0e-4f);
    EXPECT_LT (rig.processor->outputMeter.value.load(), 1.0e-4f);
}

TEST (Meters, FollowerMeterMapsMinus72To0DecibelsOnto0To1)
{
    // With "followgain" at +24 dB and no input the level sits at -176 dB: the meter reads 0. At
    // a constant input of -30 dB and gains of 0 and +24 dB the levels are -30 and -6 dB; at -6 dB in and
    // +24 dB gain the level is above 0 dB and the meter reads 1.
    struct Case { float inputDb; float gainDb; float expected; };
    const Case cases[] = {
        { -300.0f, 24.0f, 0.0f }, { -30.0f, 0.0f, 42.0f / 72.0f }, { -30.0f, 24.0f, 66.0f / 72.0f },
        { -6.0f, 24.0f, 1.0f },   { -72.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.showEditor();
        rig.set ("followerfollowgain", c.gainDb);
        rig.prepare();
        const auto x = c.inputDb < -200.0f ? 0.0f : std::pow (10.0f, c.inputDb / 20.0f);
        rig.run (rig.samplesFor (0.5), x);
        EXPECT_NEAR (rig.processor->followerMeter.value.load(), c.expected, 1.0e-3f) << c.inputDb << " " << c.gainDb;
    }
}

// The input meter steps its envelope exactly as a meter fed sample by sample would, channel 0 then
// channel 1 of every block, whatever the block length.
TEST (Meters, InputMeterMatchesAMeterFedSampleBySample)
{
    ProcessorRig rig;
    rig.showEditor();
    rig.prepare();

    MeterDataSource mirror;
    mirror.prepare ({ rig.sampleRate, (juce::uint32) rig.blockSize, 2 });
    mirror.setAttackTime (0.0f);
    mirror.setReleaseTime (10.0f);

    juce::Random random (4);
    for (int n : { 512, 37, 512, 1, 200, 512 })
    {
        juce::AudioBuffer<float> buffer (2, n);
        const auto scale = n == 1 ? 0.0f : (float) n / 512.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * scale * (ch == 0 ? 1.0f : 0.3f));

        float expected = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                expected = mirror.processSample (ch, buffer.getSample (ch, i));

        rig.process (buffer);
        ASSERT_EQ (rig.processor->inputMeter.value.load(), expected) << "block of " << n;
    }
}
