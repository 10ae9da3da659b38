// A held reverb is a freeze: its tails keep what they hold and take no new input, however long the
// input goes on, and they take input again once released. Through the whole processor.
#include "plugin/processor/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double freezeRate = 48000.0;
constexpr int freezeBlockSize = 512;
constexpr int window = 24000; // 0.5 s

struct FreezeRig
{
    processor_test::ProcessorRig rig { freezeRate, freezeBlockSize };
    juce::Random random { 3 };

    FreezeRig()
    {
        // Only the reverb's tails reach the output: no delays, no dry path, no early reflections.
        rig.set ("generaldelayBypass", 0.0f);
        rig.set ("reverblinkDryWet", 1.0f);
        rig.set ("reverbMix", 1.0f);
        rig.set ("reverbdistance", 1.0f);
        rig.set ("reverblength", 3000.0f);
        rig.prepare();
    }

    // RMS level in dB of each half second of continuous noise.
    std::vector<double> run (double seconds)
    {
        std::vector<double> levels;
        juce::AudioBuffer<float> buffer (2, freezeBlockSize);
        double sum = 0.0;
        int counted = 0;
        for (int done = 0; done < (int) (seconds * freezeRate); done += freezeBlockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < freezeBlockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            rig.process (buffer);
            for (int i = 0; i < freezeBlockSize; ++i)
            {
                const auto x = (double) buffer.getSample (0, i);
                sum += x * x;
                if (++counted == window)
                {
                    levels.push_back (10.0 * std::log10 (sum / window + 1.0e-30));
                    sum = 0.0;
                    counted = 0;
                }
            }
        }
        return levels;
    }
};
} // namespace

TEST (ReverbFreeze, HeldTailsTakeNoNewInputAndTakeItAgainWhenReleased)
{
    FreezeRig f;
    const auto steady = f.run (6.0).back();

    f.rig.set ("reverblength", 25000.0f); // the top of the range holds
    const auto held = f.run (31.0);
    const auto reference = held[1]; // one second after engaging
    EXPECT_GT (reference, steady - 12.0) << "the freeze keeps what the tails held";
    for (size_t w = 2; w < held.size(); ++w)
        EXPECT_NEAR (held[w], reference, 1.0) << "at " << (double) (w + 1) * 0.5 << " s of hold";

    f.rig.set ("reverblength", 3000.0f);
    const auto released = f.run (8.0);
    EXPECT_NEAR (released.back(), steady, 1.5) << "the released tails settle where they were before the hold";
}
