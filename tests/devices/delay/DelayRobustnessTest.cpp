// Hostile transports and times: NaN, infinite, tiny and huge tempos, negative and extreme host
// positions, delays longer than the tape and the lines hold. Every block completes, stays finite and
// allocates nothing.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"
#include "support/AllocationCounter.h"

#include <limits>

using delay_test::DelayRig;

namespace
{
struct Transport
{
    double bpm;
    juce::int64 position;
};

const Transport transports[] = {
    { std::numeric_limits<double>::quiet_NaN(), 0 },
    { std::numeric_limits<double>::infinity(), 4800 },
    { 1.0e12, -1 },
    { 20.0, -123456789 },
    { 20.0, std::numeric_limits<juce::int64>::max() - 100000 },
    { 20.0, std::numeric_limits<juce::int64>::min() + 100000 },
    { 0.001, 0 },
};

struct Mode
{
    bool repitch, pingpong, reverse, sync;
};

const Mode modes[] = {
    { true, false, false, true }, { true, true, false, true },  { false, true, false, true },
    { false, false, true, true }, { true, true, true, false },  { false, false, false, false },
};

::testing::AssertionResult finite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 100.0f)
                return ::testing::AssertionFailure() << buffer.getSample (ch, i) << " at " << ch << ", " << i;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (DelayRobustness, HostileTransportsAndOverlongDelaysNeitherHangNorBreakTheOutput)
{
    DelayRig rig (96000.0, 512);
    rig.prepare();
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, 512);

    for (const auto& mode : modes)
        for (const auto& transport : transports)
        {
            SCOPED_TRACE (testing::Message() << "repitch " << mode.repitch << " pingpong " << mode.pingpong << " reverse "
                                             << mode.reverse << " sync " << mode.sync << ", bpm " << transport.bpm
                                             << ", position " << transport.position);

            rig.setDelay ("repitch", mode.repitch ? 1.0f : 0.0f);
            rig.setDelay ("pingpong", mode.pingpong ? 1.0f : 0.0f);
            rig.setDelay ("reverse", mode.reverse ? 1.0f : 0.0f);
            rig.setDelay ("sync", mode.sync ? 1.0f : 0.0f);
            rig.setDelay ("linkTime", 0.0f);
            // The longest free and synced times: at 96 kHz ping-pong reaches 10 s, beyond the tape,
            // and "1/1" at 20 bpm is 12 s.
            rig.setDelay ("timeLeft", 5000.0f);
            rig.setDelay ("timeRight", 5000.0f);
            rig.setDelay ("timeLeftSync", 18.0f);
            rig.setDelay ("timeRightSync", 18.0f);
            rig.setDelay ("feedbackLeft", 1.0f);
            rig.setDelay ("modDepth", 1.0f);
            rig.setDelay ("modRate", 10.0f);
            rig.playHead.setBpm (transport.bpm).setTimeInSamples (transport.position).setPlaying (true);

            for (int block = 0; block < 12; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                rig.process (buffer);
                ASSERT_TRUE (finite (buffer)) << "block " << block;
            }
        }
}

TEST (DelayRobustness, ProcessingAllocatesNothingInAnyMode)
{
    DelayRig rig (48000.0, 256);
    rig.playHead.setPlaying (true).setTimeInSamples (-1000);
    rig.prepare();
    rig.warmUp (0.05);

    auto& device = rig.device();
    juce::AudioBuffer<float> stereo (2, 256), mono (1, 256);
    juce::Random random (2);

    for (const auto& mode : modes)
    {
        rig.setDelay ("repitch", mode.repitch ? 1.0f : 0.0f);
        rig.setDelay ("pingpong", mode.pingpong ? 1.0f : 0.0f);
        rig.setDelay ("reverse", mode.reverse ? 1.0f : 0.0f);
        rig.setDelay ("sync", mode.sync ? 1.0f : 0.0f);
        rig.setDelay ("timeLeft", 7.0f);
        rig.setDelay ("timeRight", 11.0f);
        rig.setDelay ("linkDryWet", mode.pingpong ? 1.0f : 0.0f);

        for (auto* buffer : { &stereo, &mono })
            for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                    buffer->setSample (ch, i, random.nextFloat() - 0.5f);

        // As after a preset load, once the processor has faded the chain out and hands the held values
        // to the device: the next block clears the tapes, line B and the heads.
        device.parameters.forceUpdate();
        device.parameters.takeHeldForcedValues();

        ScopedAllocationCounter counter;
        // Many blocks, so chunk boundaries of the reverse heads fall inside the counted calls.
        for (int block = 0; block < 40; ++block)
        {
            juce::dsp::AudioBlock<float> s (stereo), m (mono);
            device.process (juce::dsp::ProcessContextReplacing<float> (s));
            device.process (juce::dsp::ProcessContextReplacing<float> (m));
        }
        device.reset();
        juce::dsp::AudioBlock<float> s (stereo);
        device.process (juce::dsp::ProcessContextReplacing<float> (s));
        EXPECT_EQ (counter.getAllocations(), 0u) << mode.repitch << mode.pingpong << mode.reverse << mode.sync;
    }
}
