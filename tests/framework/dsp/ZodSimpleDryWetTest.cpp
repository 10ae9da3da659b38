/*
 * Tests the dry/wet mixer. prepare sizes it, pushDrySamples keeps a copy of the dry block, and
 * mixWetSamples then overwrites the wet block in place with a crossfade against that copy. The
 * crossfade is driven either by a gain block, with one channel shared by all or one per channel,
 * or by the mixer's smoothed mix value.
 */
#include "framework/zod_dsp/SimpleDryWet.h"

#include <gtest/gtest.h>

using zod::dsp::SimpleDryWet;

namespace
{
SimpleDryWet<float> preparedMixer (int channels, int block)
{
    SimpleDryWet<float> m;
    m.prepare ({ 48000.0, (juce::uint32) block, (juce::uint32) channels });
    return m;
}
} // namespace

TEST (ZodDryWet, OneGainChannelCrossfadesEveryChannelLinearly)
{
    auto mixer = preparedMixer (2, 8);
    juce::AudioBuffer<float> dry (2, 8), wet (2, 8), gains (1, 8);
    for (int i = 0; i < 8; ++i)
    {
        dry.setSample (0, i, 1.0f);
        dry.setSample (1, i, -2.0f);
        wet.setSample (0, i, 3.0f);
        wet.setSample (1, i, 5.0f);
        // The gains ramp from 0 to 1 over eight samples: at i = 0 the output is pure dry and at i
        // = 7 pure wet, so channel 1 goes from -2 to 5.
        gains.setSample (0, i, (float) i / 7.0f);
    }
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    EXPECT_EQ (mixer.getDrySampleCount(), 8);
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet), juce::dsp::AudioBlock<float> (gains));
    for (int i = 0; i < 8; ++i)
    {
        const float g = (float) i / 7.0f;
        EXPECT_NEAR (wet.getSample (0, i), 3.0f * g + 1.0f * (1.0f - g), 1.0e-6f);
        EXPECT_NEAR (wet.getSample (1, i), 5.0f * g - 2.0f * (1.0f - g), 1.0e-6f);
    }
}

TEST (ZodDryWet, PerChannelGainsApplyChannelByChannel)
{
    auto mixer = preparedMixer (2, 4);
    juce::AudioBuffer<float> dry (2, 4), wet (2, 4), gains (2, 4);
    dry.clear();
    for (int i = 0; i < 4; ++i)
    {
        wet.setSample (0, i, 1.0f);
        wet.setSample (1, i, 1.0f);
        gains.setSample (0, i, 0.25f);
        gains.setSample (1, i, 0.75f);
    }
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet), juce::dsp::AudioBlock<float> (gains));
    // With silent dry input each output equals gain × wet, so the two channels come out at their
    // own gains, 0.25 and 0.75.
    EXPECT_EQ (wet.getSample (0, 2), 0.25f);
    EXPECT_EQ (wet.getSample (1, 2), 0.75f);
}

TEST (ZodDryWet, MixRampSetsTheWetProportion)
{
    auto mixer = preparedMixer (1, 64);
    // Setting current and target together skips smoothing, so every sample mixes 0.25 × 8 + 0.75 ×
    // 4 = 5.
    mixer.getMix().setCurrentAndTargetValue (0.25f);
    juce::AudioBuffer<float> dry (1, 64), wet (1, 64);
    for (int i = 0; i < 64; ++i)
    {
        dry.setSample (0, i, 4.0f);
        wet.setSample (0, i, 8.0f);
    }
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (wet.getSample (0, i), 5.0f);
}

TEST (ZodDryWet, WiderWetBlockThanPreparedNeverReadsPastTheDryCopy)
{
    auto mixer = preparedMixer (1, 16);
    // Mix 1 leaves only the wet signal; the mixer was prepared for one channel but the wet block
    // has three, and all three keep 2.0 up to their last sample.
    mixer.getMix().setCurrentAndTargetValue (1.0f);
    juce::AudioBuffer<float> dry (1, 16), wet (3, 16);
    dry.clear();
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 2.0f, 16);
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (wet.getSample (ch, 15), 2.0f);
}
