#include "ReverbDeviceRig.h"

using namespace reverb_device_test;

namespace
{
// Index of the first sample of channel 0 above a small threshold, or -1.
int firstArrival (const juce::AudioBuffer<float>& buffer)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > 1.0e-4f)
            return i;
    return -1;
}

juce::AudioBuffer<float> earlyOnlyImpulseResponse (double sampleRate, float preDelayMs, int numSamples)
{
    DeviceRig rig (sampleRate);
    rig.isolateTail();
    rig.set ("distance", 0.0f);
    rig.set ("predelay", preDelayMs);
    rig.prepare();
    return rig.run (impulse (2, numSamples));
}
} // namespace

// The first reflection (tap time 0) arrives 1.5 ms after the pre-delayed input, and every later
// sample of the response moves by the pre-delay: the reflections' taps sit behind the pre-delay.
TEST (ReverbPreDelay, AddsToTheEarlyReflectionTaps)
{
    struct Case
    {
        double sampleRate;
        float preDelayMs;
        int preDelaySamples;
        int firstTapSamples;
    };
    const Case cases[] = {
        { 44100.0, 10.0f, 441, 66 },
        { 44100.0, 100.0f, 4410, 66 },
        { 48000.0, 10.0f, 480, 72 },
        { 48000.0, 250.0f, 12000, 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.preDelayMs << " ms");
        const int length = 16384;
        const auto direct = earlyOnlyImpulseResponse (c.sampleRate, 0.0f, length + c.preDelaySamples);
        const auto delayed = earlyOnlyImpulseResponse (c.sampleRate, c.preDelayMs, length + c.preDelaySamples);

        EXPECT_EQ (firstArrival (direct), c.firstTapSamples);
        EXPECT_EQ (firstArrival (delayed), c.firstTapSamples + c.preDelaySamples);
        // The first tap is inverted.
        EXPECT_LT (direct.getSample (0, c.firstTapSamples), 0.0f);

        // The reflections (up to where the tails come in) are the same, shifted by the pre-delay.
        const int reflectionsSpan = (int) (c.sampleRate * 0.015);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reflectionsSpan; ++i)
                ASSERT_NEAR (delayed.getSample (ch, i + c.preDelaySamples), direct.getSample (ch, i), 5.0e-5f)
                    << "channel " << ch << " sample " << i;

        for (int i = 0; i < c.preDelaySamples; ++i)
            ASSERT_NEAR (delayed.getSample (0, i), 0.0f, 5.0e-5f) << "sample " << i;
    }
}
