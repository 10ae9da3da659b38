// A routing change fades the device chain out completely over 0.12 s, whatever the block size, and
// only then switches the routing, resets the devices and fades back in over 0.12 s.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

using processor_test::ProcessorRig;
using processor_test::routingInput;
using processor_test::sumOfTwoGain;

namespace
{
constexpr int fadeSteps = 5291; // floor(44100 * 0.12f)
constexpr int compensationSteps = 4410;

int totalResets (const ProcessorRig& rig)
{
    return rig.devices[0]->resets + rig.devices[1]->resets + rig.devices[2]->resets;
}
} // namespace

TEST (RoutingFade, ChainFadesToSilenceBeforeTheSwitchAndBackAfterIt)
{
    for (int blockSize : { 32, 512, 8192 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorRig rig (44100.0, blockSize);
        rig.useGainDevices (1.0f, 1.0f, 1.0f);
        rig.prepare();
        rig.run (((rig.samplesFor (0.3) / blockSize) + 1) * blockSize, routingInput);
        ASSERT_EQ (totalResets (rig), 0);

        // "A + B -> C": the sum of two, with its compensation.
        rig.set ("generalrouting", 1.0f);

        const auto fadeOutBlocks = (fadeSteps + blockSize - 1) / blockSize;
        const auto fadeOut = rig.run (fadeOutBlocks * blockSize, routingInput);

        // The fade acts before and after the chain: the level follows its square.
        for (int k = 0; k < fadeSteps; k += 97)
        {
            const auto f = 1.0f - (float) (k + 1) / (float) fadeSteps;
            ASSERT_NEAR (fadeOut[(size_t) k] / routingInput, f * f, 1.0e-5f + f * f * 5.0e-4f) << k;
        }
        for (size_t k = fadeSteps - 1; k < fadeOut.size(); ++k)
            ASSERT_EQ (fadeOut[k], 0.0f) << k;

        // Nothing switched while the fade ran.
        EXPECT_EQ (totalResets (rig), 0);

        const auto fadeIn = rig.run (fadeSteps + blockSize, routingInput);
        for (const auto& d : rig.devices)
            EXPECT_EQ (d->resets, 1);

        for (int k = 0; k < fadeSteps; k += 89)
        {
            const auto f = (float) (k + 1) / (float) fadeSteps;
            const auto compensation = 1.0f + (sumOfTwoGain - 1.0f) * (float) juce::jmin (k + 1, compensationSteps) / compensationSteps;
            const auto expected = 2.0f * f * f * compensation;
            ASSERT_NEAR (fadeIn[(size_t) k] / routingInput, expected, 1.0e-5f + expected * 5.0e-4f) << k; // ramps summed in floats
        }
        EXPECT_NEAR (fadeIn.back() / routingInput, 2.0f * sumOfTwoGain, 1.0e-5f);
    }
}

TEST (RoutingFade, ChangesDuringAFadeWaitAndTheLatestOneApplies)
{
    ProcessorRig rig (44100.0, 512);
    rig.useGainDevices (1.0f, 1.0f, 1.0f);
    rig.prepare();
    rig.run (rig.samplesFor (0.3), routingInput);

    rig.set ("generalrouting", 1.0f);
    rig.run (1024, routingInput);
    rig.set ("generalrouting", 3.0f); // while fading out
    rig.run (fadeSteps, routingInput);
    rig.set ("generalrouting", 2.0f); // while fading in: waits for the fade to end
    rig.run (fadeSteps, routingInput);

    EXPECT_EQ (totalResets (rig), 3);
    const auto out = rig.run (rig.samplesFor (0.5), routingInput);
    EXPECT_EQ (totalResets (rig), 6);
    EXPECT_NEAR (out.back() / routingInput, 2.0f * sumOfTwoGain, 1.0e-5f); // "A -> B + C"

    // Back and forth between two blocks: the flag was raised, so the chain fades all the same.
    rig.set ("generalrouting", 3.0f);
    rig.set ("generalrouting", 2.0f);
    rig.run (rig.samplesFor (0.3), routingInput);
    EXPECT_EQ (totalResets (rig), 9);
    EXPECT_NEAR (rig.run (512, routingInput).back() / routingInput, 2.0f * sumOfTwoGain, 1.0e-5f);
}

// A restore or a preset load raises the flag too, so the old settings' echoes and tails never carry
// into the new ones, also when the routing stays; the first blocks of a new instance only fade in.
TEST (RoutingFade, RestoresFadeAndResetAndANewInstanceOnlyFadesIn)
{
    ProcessorRig rig (44100.0, 512);
    rig.useGainDevices (1.0f, 1.0f, 1.0f);
    rig.processor->forceUpdate(); // a restore before the first block
    rig.prepare();
    const auto first = rig.run (rig.samplesFor (0.3), routingInput);
    EXPECT_EQ (totalResets (rig), 0);
    EXPECT_NEAR (first.back(), routingInput, 1.0e-6f);

    juce::MemoryBlock state;
    rig.processor->getStateInformation (state);
    rig.processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto fade = rig.run (2 * fadeSteps + 1024, routingInput);
    EXPECT_EQ (totalResets (rig), 3);
    EXPECT_EQ (fade[(size_t) fadeSteps + 100], 0.0f);
    EXPECT_NEAR (fade.back(), routingInput, 1.0e-6f);
}

// Without a fade (as a test that restores many states sets it), a routing change or a restore silences
// the block it arrives in and switches at the start of the next one, which plays at full level.
TEST (RoutingFade, WithoutAFadeTheSwitchComesAtTheNextBlock)
{
    for (int blockSize : { 32, 512 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorRig rig (44100.0, blockSize);
        rig.useGainDevices (1.0f, 1.0f, 1.0f);
        rig.processor->setRoutingFadeSeconds (0.0f);
        rig.prepare();
        rig.run (((rig.samplesFor (0.3) / blockSize) + 1) * blockSize, routingInput);
        ASSERT_EQ (totalResets (rig), 0);

        const auto silentThenSwitched = [&] (int resetsBefore)
        {
            const auto silent = rig.run (blockSize, routingInput);
            EXPECT_EQ (totalResets (rig), resetsBefore);
            for (auto sample : silent)
                ASSERT_EQ (sample, 0.0f);

            rig.run (blockSize, routingInput);
            EXPECT_EQ (totalResets (rig), resetsBefore + 3);
        };

        rig.set ("generalrouting", 1.0f); // "A + B -> C"
        silentThenSwitched (0);
        // The sum of two at once, its compensation still ramping from 1.
        const auto afterRouting = rig.run (blockSize, routingInput);
        EXPECT_GT (afterRouting.front() / routingInput, 2.0f * sumOfTwoGain);

        juce::MemoryBlock state;
        rig.processor->getStateInformation (state);
        rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        silentThenSwitched (3);
        EXPECT_NEAR (rig.run (rig.samplesFor (0.2), routingInput).back() / routingInput, 2.0f * sumOfTwoGain, 1.0e-5f);
    }
}
