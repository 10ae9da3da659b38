// The global on switch: off and settled, blocks leave untouched and nothing downstream moves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

    // Processed level 0.2 to untouched 0.4 over floor(44100 * 0.05) samples: the switch's gain g falls
    // linearly, the chain hears its input times g and is heard times g.
    for (int k : { 0, 1000, 2204 })
    {
        const auto g = 1.0f - (float) (k + 1) / 2205.0f;
        EXPECT_NEAR (out[(size_t) k], 0.2f * g * g + 0.4f * (1.0f - g), 1.0e-5f) << k;
    }
    for (size_t k = 2205; k < out.size(); ++k)
        ASSERT_EQ (out[k], 0.4f) << k;
}

TEST (GlobalSwitch, SwitchedOffAndOnAgainTheEchoesHoldNoCut)
{
    // A sine through a delay with feedback: the chain stops on the switch and resumes where it stopped.
    // Its echoes (0.3 s apart) must not carry a cut where the tape stopped or resumed: switched on again
    // while the fade out lasts, after a short or after a long pause.
    for (const auto pauseSeconds : { 0.02, 0.2, 1.3 })
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        ProcessorRig rig (rate, block);
        rig.set ("delaysync0", 0.0f);
        rig.set ("delaytimeLeft0", 300.0f);
        rig.set ("delaytimeRight0", 300.0f);
        rig.set ("delayfeedbackLeft0", 0.5f);
        rig.set ("delayfeedbackRight0", 0.5f);
        rig.set ("delayindividualBypass1", 0.0f);
        rig.set ("generalreverbBypass", 0.0f);
        rig.set ("generallimiter", 0.0f);
        rig.prepare();

        double phase = 0.0;
        juce::AudioBuffer<float> buffer (2, block);
        std::vector<float> out;
        auto play = [&] (double seconds)
        {
            for (int done = 0; done < rig.samplesFor (seconds); done += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    const auto v = 0.25f * (float) std::sin (phase);
                    phase += juce::MathConstants<double>::twoPi * 440.0 / rate;
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                rig.process (buffer);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            }
        };
        auto largestStep = [&] (size_t from, size_t to)
        {
            float largest = 0.0f;
            for (auto i = juce::jmax<size_t> (from, 1); i < juce::jmin (to, out.size()); ++i)
                largest = juce::jmax (largest, std::abs (out[i] - out[i - 1]));
            return largest;
        };

        play (3.0);
        const auto steady = largestStep (out.size() - (size_t) rig.samplesFor (1.0), out.size());
        ASSERT_GT (steady, 0.0f);

        rig.set ("generalbypass", 0.0f);
        play (pauseSeconds);
        rig.set ("generalbypass", 1.0f);
        const auto resumed = out.size();
        play (2.0);

        EXPECT_LE (largestStep (resumed - (size_t) rig.samplesFor (pauseSeconds), out.size()), 2.0f * steady) << pauseSeconds << " s paused, steady step " << steady;
    }
}
