/*
 * Drives MixableEffectBase through Probe, which records the spec and sample rate visible inside
 * initialize, then reads back the mix smoothers. Prepare must store the rate before calling
 * initialize and size two ramps, and setMix together with setIsPowered must turn the mix into a
 * decibel target.
 */
#include "devices/reverb/MixableEffectBase.h"

#include <gtest/gtest.h>

namespace
{
struct Probe : MixableEffectBase
{
    juce::dsp::ProcessSpec seen {};
    double rateDuringInitialize = 0.0;
    void initialize (const juce::dsp::ProcessSpec& spec) override
    {
        seen = spec;
        rateDuringInitialize = getSampleRate();
    }
    void processBuffer (juce::AudioBuffer<float>&) override {}
};
} // namespace

TEST (MixableEffectBase, PrepareSizesTheRampsThenInitialises)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        Probe probe;
        // Before prepare the rate reads 48 kHz.
        EXPECT_EQ (probe.getSampleRate(), 48000.0);
        probe.prepare ({ rate, 256, 2 });
        EXPECT_EQ (probe.rateDuringInitialize, rate);
        EXPECT_EQ (probe.seen.maximumBlockSize, 256u);
        // Two smoothers for the two-channel spec.
        ASSERT_EQ (probe.getMixSmoothers().size(), 2u);

        // The ramp lasts floor(0.035 s x rate) samples.
        probe.setMix (50.0);
        // A copy, so stepping it leaves the probe's own ramp untouched.
        auto ramp = probe.getMixSmoothers()[0];
        // At 48 kHz this is 1680 steps: after 1679 the ramp is still moving, and the 1680th lands
        // on 20·log10(0.5) ≈ -6.02 dB, the level for mix 50.
        const auto steps = (int) std::floor (0.035 * rate);
        for (int i = 0; i < steps - 1; ++i)
            ramp.getNextValue();
        EXPECT_TRUE (ramp.isSmoothing());
        EXPECT_NEAR (ramp.getNextValue(), 20.0f * std::log10 (0.5f), 1.0e-4f);
        EXPECT_FALSE (ramp.isSmoothing());
    }
}

TEST (MixableEffectBase, MixAndPowerSetTheLevelInDecibels)
{
    struct Case
    {
        double mix;
        bool powered;
        float expectedDb;
    };
    // Mix is a percentage mapped to 20·log10(mix/100) and floored at -100 dB: 1e-9 would give -220
    // dB, so it sits at the floor, as do zero, negative, NaN and unpowered cases.
    const Case cases[] = {
        { 100.0, true, 0.0f },
        { 50.0, true, -6.0206f },
        { 10.0, true, -20.0f },
        { 0.0, true, -100.0f },
        { 100.0, false, -100.0f },
        { 1.0e-9, true, -100.0f }, // floored
        { -20.0, true, -100.0f },
        { std::nan (""), true, -100.0f },
    };
    for (const auto& c : cases)
    {
        Probe probe;
        probe.prepare ({ 48000.0, 64, 2 });
        probe.setIsPowered (c.powered);
        probe.setMix (c.mix);
        for (const auto& smoother : probe.getMixSmoothers())
            EXPECT_NEAR (smoother.getTargetValue(), c.expectedDb, 1.0e-3f) << c.mix << " " << c.powered;
    }
}
