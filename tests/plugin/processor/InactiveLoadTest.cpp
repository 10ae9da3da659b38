// A host that deactivates an instance (releaseResources) may restore a state before it activates it
// again with the settings it had (prepareToPlay with the same rate and block size, which prepares
// nothing anew). The first block after the activation plays the restored state: the instance sounds
// exactly as one made afresh that took the state and was prepared, with nothing of the old sound
// before, through or after a fade.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

#include <cmath>
#include <vector>

using processor_test::ProcessorRig;

namespace inactive_load_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Old and new settings that sound apart: a long full reverb in series, a short faint one in parallel.
void applyOld (ProcessorRig& rig)
{
    rig.set ("reverbMix", 1.0f);
    rig.set ("reverblength", 3000.0f);
    rig.set ("generalrouting", 0.0f);
}

void applyNew (ProcessorRig& rig)
{
    rig.set ("reverbMix", 0.2f);
    rig.set ("reverblength", 400.0f);
    rig.set ("generalrouting", 3.0f);
}

// Plays a 440 Hz sine, sample `from` on, for `blocks` blocks; returns channel 0.
std::vector<float> play (ProcessorRig& rig, long from, int blocks)
{
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (from++) / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        rig.process (buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return output;
}

enum class LoadMade
{
    whileInactive,
    // Just before the deactivation: its fade had not begun.
    beforeDeactivation,
};
} // namespace

TEST (InactiveLoad, TheFirstBlockAfterActivationPlaysTheStateAsAFreshInstance)
{
    for (const auto made : { LoadMade::whileInactive, LoadMade::beforeDeactivation })
    {
        SCOPED_TRACE (made == LoadMade::whileInactive ? "loaded while inactive" : "loaded before the deactivation");

        juce::MemoryBlock newState;
        ProcessorRig reactivated (rate, blockSize);
        applyNew (reactivated);
        reactivated.processor->getStateInformation (newState);
        applyOld (reactivated);
        reactivated.prepare();
        const int before = (int) (0.5 * rate) / blockSize, after = (int) (0.5 * rate) / blockSize;
        const auto oldSound = play (reactivated, 0, before);

        const auto load = [&] { reactivated.processor->setStateInformation (newState.getData(), (int) newState.getSize()); };
        if (made == LoadMade::beforeDeactivation)
            load();
        reactivated.processor->releaseResources();
        if (made == LoadMade::whileInactive)
            load();
        reactivated.prepare();
        const auto fromActivation = play (reactivated, (long) before * blockSize, after);

        ProcessorRig fresh (rate, blockSize);
        fresh.processor->setStateInformation (newState.getData(), (int) newState.getSize());
        fresh.prepare();
        fresh.playHead.setTimeInSamples ((juce::int64) before * blockSize);
        const auto expected = play (fresh, (long) before * blockSize, after);

        // The old settings sound apart from the new ones, so any of the old sound would show.
        const auto tail = (size_t) (0.1 * rate);
        const auto level = [tail] (const std::vector<float>& x)
        {
            double sum = 0.0;
            for (auto i = x.size() - tail; i < x.size(); ++i)
                sum += (double) x[i] * x[i];
            return juce::Decibels::gainToDecibels ((float) std::sqrt (sum / (double) tail));
        };
        EXPECT_GT (std::abs (level (oldSound) - level (expected)), 1.0f);

        ASSERT_EQ (fromActivation.size(), expected.size());
        size_t firstDifference = expected.size();
        for (size_t i = 0; i < expected.size() && firstDifference == expected.size(); ++i)
            if (fromActivation[i] != expected[i])
                firstDifference = i;
        EXPECT_EQ (firstDifference, expected.size()) << "the output parts from a fresh instance's at sample "
                                                     << firstDifference << " after the activation";
    }
}
} // namespace inactive_load_test
