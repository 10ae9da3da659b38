// The delay's ducker against the framework's ducking compressor it stands in for: the same gains,
// sample for sample and bit for bit, through silence, quiet keys below the threshold, loud bursts,
// long release tails, moving thresholds, mono blocks, channels whose keys differ and non-finite keys.
#include <gtest/gtest.h>

#include "devices/delay/DelayDucker.h"
#include "framework/zod_dsp/Compressor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    int preparedChannels;
    int blockChannels;
    int blockSize;
    int rightKeyLag = 0; // blocks by which the second channel's key runs behind the first's
};

// Key amplitude for a block: long stretches under any threshold, bursts above it, then silence long
// enough for the release to settle, and now and then a non-finite sample.
float keySample (juce::Random& random, int block, int i)
{
    const auto phase = block % 60;
    const auto amplitude = phase < 20 ? 0.2f : (phase < 25 ? 2.0f : (phase < 35 ? 0.05f : 0.0f));
    if (block == 41 && i == 3)
        return std::numeric_limits<float>::quiet_NaN();
    if (block == 47 && i == 0)
        return std::numeric_limits<float>::infinity();
    return amplitude * (random.nextFloat() * 2.0f - 1.0f);
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// The delay's ducker, with its eight-value conversions allowed or not, against the framework's ducker.
void expectFrameworkGains (const Case& c, bool wide)
{
    SCOPED_TRACE (wide ? "eight values at a time where the processor allows" : "four values at a time");
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) c.blockSize, (juce::uint32) c.preparedChannels };
    zod::dsp::Ducker reference;
    DelayDucker ducker;
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ (ducker.setWidePath (wide), wide && __builtin_cpu_supports ("avx2"));
#else
    ducker.setWidePath (wide);
#endif
    reference.prepare (spec);
    ducker.prepare (spec);

    juce::Random random (3);
    juce::AudioBuffer<float> key (c.blockChannels, c.blockSize), wet (c.blockChannels, c.blockSize),
        ducked (c.blockChannels, c.blockSize);

    for (int block = 0; block < 600; ++block)
    {
        const auto n = block % 5 == 4 ? c.blockSize / 3 + 1 : c.blockSize;
        for (int ch = 0; ch < c.blockChannels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                key.setSample (ch, i, keySample (random, ch == 1 ? juce::jmax (0, block - c.rightKeyLag) : block, i));
                wet.setSample (ch, i, random.nextFloat() - 0.5f);
            }
        ducked.makeCopyOf (wet);

        // The device sets these every block; the threshold follows the duck amount.
        const auto threshold = -48.0f * (float) ((block / 7) % 5) * 0.25f;
        reference.setThreshold (threshold);
        reference.setRelease (120.0f);
        ducker.setThreshold (threshold);
        ducker.setRelease (120.0f);

        auto keyBlock = juce::dsp::AudioBlock<float> (key).getSubBlock (0, (size_t) n);
        auto referenceBlock = juce::dsp::AudioBlock<float> (ducked).getSubBlock (0, (size_t) n);
        reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock), keyBlock);
        ducker.computeGains (keyBlock, n, c.blockChannels);

        for (int ch = 0; ch < c.blockChannels; ++ch)
        {
            const auto* g = ducker.getGains (ch);
            for (int i = 0; i < n; ++i)
            {
                const auto mine = ducker.isUnity (ch) ? wet.getSample (ch, i) : wet.getSample (ch, i) * g[i];
                ASSERT_TRUE (sameBits (mine, ducked.getSample (ch, i)))
                    << c.name << ": block " << block << " channel " << ch << " sample " << i << ": " << mine
                    << " against " << ducked.getSample (ch, i);
                if (ducker.isUnity (ch))
                    ASSERT_EQ (g[i], 1.0f);
            }
        }
        ASSERT_TRUE (sameBits (ducker.getGainMeter(), reference.getGainMeter()))
            << c.name << ": block " << block << " meter " << ducker.getGainMeter() << " against " << reference.getGainMeter();
    }
}
} // namespace

TEST (DelayDucker, GivesTheFrameworkDuckersGainsBitForBit)
{
    // Keys apart: one channel's key is loud while the other's is quiet, silent or releasing. Both the
    // eight-value conversions (where the processor has AVX2) and the four-value ones.
    for (const bool wide : { true, false })
        for (const auto& c : { Case { "stereo", 2, 2, 256 }, Case { "stereo, keys apart", 2, 2, 256, 13 },
                               Case { "mono block, stereo prepare", 2, 1, 97 }, Case { "mono", 1, 1, 64 } })
            expectFrameworkGains (c, wide);
}
