#include "ReverbDeviceRig.h"

using namespace reverb_device_test;

namespace
{
// Seconds after the end of the burst until the tail has fallen 40 dB below its level right then.
double decayTime (const juce::AudioBuffer<float>& output, double sampleRate, double burstSeconds)
{
    const int window = (int) (sampleRate * 0.05);
    const auto levels = windowLevelsDb (output, window);
    const auto start = (size_t) std::ceil (burstSeconds / 0.05);
    for (size_t w = start; w < levels.size(); ++w)
        if (levels[w] < levels[start] - 40.0)
            return (double) (w - start) * 0.05;
    return 1.0e9;
}
} // namespace

// A longer "length" lets the tail ring longer, for both tails.
TEST (ReverbDecay, GrowsWithLength)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float character : { 0.0f, 1.0f })
        {
            double previous = 0.0;
            for (float lengthMs : { 1000.0f, 3000.0f, 9000.0f })
            {
                DeviceRig rig (rate);
                rig.isolateTail();
                rig.set ("distance", 1.0f);
                rig.set ("character", character);
                rig.set ("length", lengthMs);
                rig.prepare();
                const auto output = rig.run (noise (2, (int) (rate * 8.5), (int) (rate * 0.5), 21));
                const auto t = decayTime (output, rate, 0.5);

                EXPECT_GT (t, previous * 1.5) << rate << " Hz, character " << character << ", length " << lengthMs;
                EXPECT_LT (t, 7.9) << rate << " Hz, character " << character << ", length " << lengthMs;
                previous = t;
            }
        }
}

// The top of "length" holds both tails; any lower value of the control releases them.
TEST (ReverbDecay, HoldFollowsTheTopOfLength)
{
    struct Case
    {
        float lengthMs;
        bool holds;
    };
    const Case cases[] = { { 25000.0f, true }, { 24990.0f, false }, { 1000.0f, false }, { 160.0f, false } };

    DeviceRig rig;
    rig.prepare();
    juce::AudioBuffer<float> buffer (2, 512);
    for (const auto& c : cases)
    {
        rig.set ("length", c.lengthMs);
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        rig.device->process (juce::dsp::ProcessContextReplacing<float> (block));
        EXPECT_EQ (rig.device->getHall().isHolding(), c.holds) << c.lengthMs;
        EXPECT_EQ (rig.device->getNetwork().isHolding(), c.holds) << c.lengthMs;
    }
}

// Held at the top of "length", the tail sustains for a minute within 3 dB, never grows and never
// turns into inf or NaN.
TEST (ReverbDecay, HeldTailSustainsForAMinute)
{
    struct Case
    {
        double sampleRate;
        float character;
    };
    const Case cases[] = { { 44100.0, 0.0f }, { 48000.0, 1.0f }, { 44100.0, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, character " << c.character);
        DeviceRig rig (c.sampleRate);
        rig.isolateTail();
        rig.set ("distance", 1.0f);
        rig.set ("character", c.character);
        rig.set ("length", 3000.0f);
        rig.prepare();
        // A held reverb takes no new input: the burst rings first, then the hold keeps it.
        const auto burst = rig.run (noise (2, (int) (c.sampleRate * 1.0), (int) (c.sampleRate * 1.0), 31));
        rig.set ("length", 25000.0f);
        const auto output = rig.run (silence (2, (int) (c.sampleRate * 61.0)));

        ASSERT_TRUE (allFinite (burst) && allFinite (output));
        const auto levels = windowLevelsDb (output, (int) (c.sampleRate * 0.5));
        const auto reference = levels[1]; // 0.5 s after engaging: past the reflections
        EXPECT_GT (reference, -40.0);
        for (size_t w = 1; w < levels.size(); ++w)
        {
            EXPECT_LE (levels[w], reference + 0.5) << "at " << (double) w * 0.5 << " s";
            EXPECT_GE (levels[w], reference - 3.0) << "at " << (double) w * 0.5 << " s";
        }
    }
}
