// Gain staging around the device chain: with both sections off the chain passes its input, so the
// output is the input times the input and output gains whatever the global dry/wet says.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

using processor_test::ProcessorRig;

TEST (GainStaging, SectionsOffGiveInputTimesBothGainsForAnyMixAndRouting)
{
    struct Case { float inDb, outDb, mix; int routing; };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0 },   { -6.0f, 0.0f, 0.0f, 1 }, { -60.0f, 12.0f, 0.5f, 2 },
        { 12.0f, -12.0f, 0.3f, 3 }, { -20.0f, 6.0f, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.useGainDevices (3.0f, 5.0f, 7.0f);
        rig.set ("generaldelayBypass", 0.0f);
        rig.set ("generalreverbBypass", 0.0f);
        rig.set ("generalinputGain", c.inDb);
        rig.set ("generaloutputGain", c.outDb);
        rig.set ("generalmix", c.mix);
        rig.set ("generalrouting", (float) c.routing);
        rig.prepare();

        const auto out = rig.run (rig.samplesFor (0.3), 0.01f);
        const auto expected = 0.01f * std::pow (10.0f, c.inDb * 0.05f) * std::pow (10.0f, c.outDb * 0.05f);
        EXPECT_NEAR (out.back(), expected, std::abs (expected) * 1.0e-5f)
            << c.inDb << " dB in, " << c.outDb << " dB out, mix " << c.mix << ", routing " << c.routing;

        for (auto* d : { rig.devices[0].get(), rig.devices[1].get(), rig.devices[2].get() })
            EXPECT_EQ (d->resets, 0);
    }
}

TEST (GainStaging, InputGainAtItsFloorIsOneThousandth)
{
    ProcessorRig rig;
    rig.set ("generalinputGain", -60.0f);
    rig.set ("generaldelayBypass", 0.0f);
    rig.set ("generalreverbBypass", 0.0f);
    rig.prepare();

    const auto out = rig.run (rig.samplesFor (0.3), 0.5f);
    EXPECT_NEAR (out.back(), 0.0005f, 1.0e-8f);
}

TEST (GainStaging, MonoInputFeedsBothOutputsTheSameSignal)
{
    ProcessorRig rig (48000.0, 256, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    rig.set ("generaldelayBypass", 0.0f);
    rig.set ("generalreverbBypass", 0.0f);
    rig.set ("generaloutputGain", -6.0f);
    // As after a preset load: the section switches start settled, so no device runs at all.
    rig.processor->forceUpdate();
    rig.prepare();
    ASSERT_EQ (rig.processor->getTotalNumInputChannels(), 1);
    ASSERT_EQ (rig.processor->getTotalNumOutputChannels(), 2);

    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    for (int block = 0; block < 80; ++block)
    {
        for (int i = 0; i < rig.blockSize; ++i)
        {
            buffer.setSample (0, i, 0.5f * std::sin (0.01f * (float) (block * rig.blockSize + i)));
            buffer.setSample (1, i, 123.0f); // whatever the host left in the output
        }
        rig.process (buffer);

        for (int i = 0; i < rig.blockSize; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << block << " " << i;
    }

    // Settled: the left output is the input at -6 dB.
    const auto last = 0.5f * std::sin (0.01f * (float) (80 * rig.blockSize - 1));
    EXPECT_NEAR (buffer.getSample (0, rig.blockSize - 1), last * std::pow (10.0f, -0.3f), 1.0e-5f);
}
