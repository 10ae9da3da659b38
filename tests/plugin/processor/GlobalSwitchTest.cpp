// The global on switch: off and settled, blocks leave untouched and nothing downstream moves.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

#include "support/TestClock.h"

using processor_test::ProcessorRig;

namespace
{
juce::AudioBuffer<float> noiseBlock (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
    return buffer;
}
} // namespace

TEST (GlobalSwitch, OffAndSettledPassesTheInputSampleForSampleAndFreezesTheEngine)
{
    using test_support::TestClock;
    ProcessorRig rig;
    rig.showEditor();
    rig.processor->setMillisecondClock (&TestClock::now);
    rig.set ("generalinputGain", -20.0f);
    rig.set ("generaloutputGain", 6.0f);
    rig.set ("generallimiter", 1.0f);
    rig.prepare();
    rig.run (rig.samplesFor (0.3), 0.5f);

    rig.set ("generalbypass", 0.0f);
    rig.run (rig.samplesFor (0.06), 0.5f); // the 50 ms crossfade to the dry input

    const auto inputLevel = rig.processor->inputMeter.value.load();
    const auto outputLevel = rig.processor->outputMeter.value.load();
    const auto followerLevel = rig.processor->followerMeter.value.load();
    EXPECT_GT (inputLevel, 0.0f);

    // The engine would otherwise move the hexagon channels back towards their rest values.
    rig.processor->kinoraProcessor->setChannelValue (3, 0.987f);
    const auto magnet = rig.processor->virodudiProcessor->getMagnetPosition();

    for (int block = 0; block < 8; ++block)
    {
        auto buffer = noiseBlock (2, rig.blockSize, block);
        const auto original = buffer;
        rig.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rig.blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << block << " " << ch << " " << i;
    }

    EXPECT_EQ (rig.processor->inputMeter.value.load(), inputLevel);
    EXPECT_EQ (rig.processor->outputMeter.value.load(), outputLevel);
    EXPECT_EQ (rig.processor->followerMeter.value.load(), followerLevel);
    EXPECT_EQ (rig.processor->kinoraProcessor->getChannelValue (3), 0.987f);
    EXPECT_EQ (rig.processor->virodudiProcessor->getMagnetPosition(), magnet);

    // Blocks that leave untouched do not count as processed.
    TestClock::advance (301);
    rig.run (rig.blockSize, 0.5f);
    EXPECT_TRUE (rig.processor->processBypassed());

    // Switched on again, the engine runs and overwrites the channel.
    rig.set ("generalbypass", 1.0f);
    rig.run (rig.blockSize, 0.5f);
    EXPECT_FALSE (rig.processor->processBypassed());
    EXPECT_NE (rig.processor->kinoraProcessor->getChannelValue (3), 0.987f);
}

TEST (GlobalSwitch, SwitchingOffCrossfadesToTheUntouchedInputIn50Milliseconds)
{
    ProcessorRig rig;
    rig.useGainDevices (0.5f, 1.0f, 1.0f);
    rig.prepare();
    rig.run (rig.samplesFor (0.3), 0.4f);

    rig.set ("generalbypass", 0.0f);
    const auto out = rig.run (2205 + 100, 0.4f);

    // Processed level 0.2 to untouched 0.4, linearly over floor(44100 * 0.05) samples.
    for (int k : { 0, 1000, 2204 })
        EXPECT_NEAR (out[(size_t) k], 0.2f + 0.2f * (float) (k + 1) / 2205.0f, 1.0e-5f) << k;
    for (size_t k = 2205; k < out.size(); ++k)
        ASSERT_EQ (out[k], 0.4f) << k;
}
