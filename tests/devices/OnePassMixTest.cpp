/*
 * Checks mixInOnePass, which takes a SimpleDryWet mixer, a wet block written in place, a dry block
 * and a gain block. A second mixer is given the same data through pushDrySamples and then
 * mixWetSamples, with the gain taken as wet. Each case must either apply and give that reference's
 * output bit for bit, or return false and leave the wet block exactly as it was. The cases that
 * decline are: wet or gain wider than the prepared channels, dry narrower or shorter than wet,
 * gain shorter than wet, or no gain channel.
 */
#include "devices/OnePassMix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
// Uniform noise in [low, high) on every channel and sample, drawn from the caller's generator so
// that successive buffers differ.
juce::AudioBuffer<float> noiseBuffer (int channels, int n, std::mt19937& rng, float low, float high)
{
    std::uniform_real_distribution<float> dist (low, high);
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}
} // namespace

// Against the mixer's own push and mix: the same bits where the one pass applies, and a refusal that
// leaves the wet block alone where the mixer would act differently.
TEST (OnePassMix, MatchesTheMixerBitForBitOrDeclines)
{
    struct Case
    {
        const char* name;
        int mixerChannels, wetChannels, dryChannels, gainChannels, n, drySamples, gainSamples;
        bool applies;
    };
    const Case cases[] = {
        { "stereo, one gain channel", 2, 2, 2, 1, 256, 256, 256, true },
        { "stereo, a gain per channel", 2, 2, 2, 2, 256, 256, 256, true },
        { "mono", 1, 1, 1, 1, 100, 100, 100, true },
        { "odd length", 2, 2, 2, 1, 37, 37, 37, true },
        { "wet wider than the mixer", 1, 2, 2, 1, 64, 64, 64, false },
        { "gain wider than the mixer", 1, 1, 1, 2, 64, 64, 64, false },
        { "dry narrower than wet", 2, 2, 1, 1, 64, 64, 64, false },
        { "dry shorter than wet", 2, 2, 2, 1, 64, 32, 64, false },
        { "gain shorter than wet", 2, 2, 2, 1, 64, 64, 32, false },
        { "no gain", 2, 2, 2, 0, 64, 64, 64, false },
    };

    // A fixed seed makes every run draw the same noise, so any mismatch can be reproduced.
    std::mt19937 rng (11);
    for (const auto& c : cases)
    {
        // Both mixers get the same prepare, so the reference starts from the same state as the
        // mixer under test.
        SimpleDryWet<float> mixer, reference;
        for (auto* m : { &mixer, &reference })
            m->prepare ({ 48000.0, 256, (juce::uint32) c.mixerChannels });

        auto wet = noiseBuffer (c.wetChannels, c.n, rng, -1.0f, 1.0f);
        auto dry = noiseBuffer (c.dryChannels, c.drySamples, rng, -1.0f, 1.0f);
        auto gain = noiseBuffer (c.gainChannels, c.gainSamples, rng, 0.0f, 1.0f);
        if (c.gainChannels > 0)
            gain.setSample (0, 0, 1.0f), gain.setSample (0, 1 % c.gainSamples, 0.0f);
        // Copied before the call, since mixInOnePass writes into wet. When the call declines, this
        // copy is the untouched original, so the comparison below proves nothing was written.
        juce::AudioBuffer<float> expected (wet);

        const bool applied = mixInOnePass (mixer, juce::dsp::AudioBlock<float> (wet), juce::dsp::AudioBlock<const float> (dry),
                                           juce::dsp::AudioBlock<const float> (gain));
        ASSERT_EQ (applied, c.applies) << c.name;

        if (applied)
        {
            reference.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
            reference.mixWetSamples (juce::dsp::AudioBlock<float> (expected), juce::dsp::AudioBlock<float> (gain), true);
        }

        for (int ch = 0; ch < c.wetChannels; ++ch)
            ASSERT_EQ (0, std::memcmp (wet.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) c.n))
                << c.name << " channel " << ch;
    }
}
