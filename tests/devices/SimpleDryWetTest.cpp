/*
 * Tests SimpleDryWet, which stores a dry block with pushDrySamples and blends it into a wet block
 * in place with mixWetSamples. The blend weight is either a caller's gain block or, without one,
 * the mixer's own smoothed `mix` value. A gain block may be given as wet gain or as dry gain; a
 * dry gain is turned into wet gain in the caller's buffer. The tests cover the per-sample blend,
 * per-channel gains, the reset on prepare, the 50 ms ramp across blocks, and dry storage that is
 * shorter, mono or oversized. They also check that prepared mixing allocates nothing.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "devices/SimpleDryWet.h"
#include "tests/support/AllocationCounter.h"

#include <vector>

namespace
{
constexpr int dryWetBlockSize = 512;

juce::dsp::ProcessSpec stereoSpec (double rate = 44100.0, int maxBlock = dryWetBlockSize)
{
    return { rate, (juce::uint32) maxBlock, 2 };
}

// Distinct values per channel and sample, so a mix-up of channels or positions shows.
void fill (juce::AudioBuffer<float>& buffer, float base)
{
    // Channel 1 sits 0.25 above channel 0 and each sample 0.001 above the last. For example, with
    // base -3, channel 1 sample 2 is -2.748.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, base + 0.25f * (float) ch + 0.001f * (float) i);
}

struct Signals
{
    // Wet values start at 1 and dry at -3, so the two signals never overlap and any blend weight
    // can be read back from the output.
    explicit Signals (int numSamples = dryWetBlockSize) : wet (2, numSamples), dry (2, numSamples)
    {
        fill (wet, 1.0f);
        fill (dry, -3.0f);
    }

    juce::AudioBuffer<float> wet, dry;
};
} // namespace

TEST (SimpleDryWet, CallerGainBlendsWetAndDryPerSample)
{
    struct Case
    {
        float gain;
        bool gainIsWet;
        int gainChannels;
        // The wet weight the output must show: the gain itself when it is wet gain, or 1 minus it
        // when it is dry gain. For example, 0.25 dry gives 0.75.
        float expectedWetGain;
    };
    const Case cases[] = {
        { 1.0f, true, 1, 1.0f },  { 0.0f, true, 1, 0.0f },  { 0.25f, true, 1, 0.25f },
        { 1.0f, false, 1, 0.0f }, { 0.0f, false, 1, 1.0f }, { 0.25f, false, 1, 0.75f },
        { 1.0f, true, 2, 1.0f },  { 0.0f, true, 2, 0.0f },  { 0.25f, false, 2, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((juce::String (c.gain) + (c.gainIsWet ? " wet" : " dry") + " gain, channels " + juce::String (c.gainChannels)).toStdString());

        SimpleDryWet<float> mixer;
        mixer.prepare (stereoSpec());
        Signals s;
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));

        // With two gain channels, each output channel is driven by its own gain channel; both
        // carry the same value here.
        juce::AudioBuffer<float> gain (c.gainChannels, dryWetBlockSize);
        for (int ch = 0; ch < c.gainChannels; ++ch)
            juce::FloatVectorOperations::fill (gain.getWritePointer (ch), c.gain, dryWetBlockSize);

        // The output starts as a copy of the wet signal, so s.wet stays available as the
        // reference.
        auto out = s.wet;
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), c.gainIsWet);

        const auto g = c.expectedWetGain;
        // Checks every 37th sample of each channel against wet·g + dry·(1−g).
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < dryWetBlockSize; i += 37)
                ASSERT_FLOAT_EQ (out.getSample (ch, i), s.wet.getSample (ch, i) * g + s.dry.getSample (ch, i) * (1.0f - g))
                    << "channel " << ch << " sample " << i;

        // The exact ends: full wet is the wet block untouched, full dry the stored samples.
        if (g == 1.0f)
            EXPECT_EQ (out.getSample (1, 100), s.wet.getSample (1, 100));
        // With a zero wet weight, the output must be the stored dry sample exactly, not merely
        // close to it.
        if (g == 0.0f)
            EXPECT_EQ (out.getSample (1, 100), s.dry.getSample (1, 100));

        // A dry-gain block is turned into the wet gain in place, and the caller sees that.
        for (int ch = 0; ch < c.gainChannels; ++ch)
            EXPECT_FLOAT_EQ (gain.getSample (ch, dryWetBlockSize - 1), g);
    }
}

// Channel 0's gain rises from 0 and channel 1's falls from 1, so a channel mixed with the other's
// gain shows at once.
TEST (SimpleDryWet, PerChannelGainBlocksDriveTheirOwnChannel)
{
    SimpleDryWet<float> mixer;
    mixer.prepare (stereoSpec());
    Signals s;
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));

    juce::AudioBuffer<float> gain (2, dryWetBlockSize);
    for (int i = 0; i < dryWetBlockSize; ++i)
    {
        gain.setSample (0, i, (float) i / (float) dryWetBlockSize);
        gain.setSample (1, i, 1.0f - (float) i / (float) dryWetBlockSize);
    }
    // Kept aside because mixWetSamples receives the gain buffer for writing; the expected values
    // come from this copy.
    const auto gainCopy = gain;

    auto out = s.wet;
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), true);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < dryWetBlockSize; i += 31)
        {
            const auto g = gainCopy.getSample (ch, i);
            EXPECT_NEAR (out.getSample (ch, i), s.wet.getSample (ch, i) * g + s.dry.getSample (ch, i) * (1.0f - g), 1.0e-5f);
        }
}

TEST (SimpleDryWet, PreparedMixerIsFullyDryUntilItsRampIsRaised)
{
    SimpleDryWet<float> mixer;
    // Prepared for 1024-sample blocks so the 1024-sample warm-up below fits in one call.
    mixer.prepare (stereoSpec (48000.0, 1024));

    // A mixer that was running wet starts dry again after a new prepare.
    mixer.mix.setTargetValue (1.0f);
    {
        Signals warmUp (1024);
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (warmUp.dry));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (warmUp.wet));
    }

    // A second prepare must reset the ramp to 0, both its current value and its target, with no
    // smoothing in progress.
    mixer.prepare (stereoSpec());
    EXPECT_EQ (mixer.mix.getCurrentValue(), 0.0f);
    EXPECT_EQ (mixer.mix.getTargetValue(), 0.0f);
    EXPECT_FALSE (mixer.mix.isSmoothing());

    Signals s;
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));
    auto out = s.wet;
    // With no gain block, the blend follows `mix`, which is 0 here, so the output must equal the
    // dry signal bit for bit.
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < dryWetBlockSize; ++i)
            ASSERT_EQ (out.getSample (ch, i), s.dry.getSample (ch, i));
}

TEST (SimpleDryWet, RampCrossfadesOverFiftyMillisecondsAcrossBlocks)
{
    struct Case
    {
        double rate;
        int block;
        int expectedSteps;
    };
    // Each expected step count is 50 ms of samples: 0.05 × 44100 = 2205, 0.05 × 48000 = 2400 and
    // 0.05 × 96000 = 4800. The 64- and 1000-sample blocks show that the ramp length does not
    // depend on block size.
    const Case cases[] = { { 44100.0, 512, 2205 }, { 48000.0, 64, 2400 }, { 48000.0, 1000, 2400 }, { 96000.0, 480, 4800 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((juce::String (c.rate) + " Hz, block " + juce::String (c.block)).toStdString());

        SimpleDryWet<float> mixer;
        mixer.prepare (stereoSpec (c.rate, c.block));
        mixer.mix.setTargetValue (1.0f);

        // Wet 1 against dry 0 makes the output the ramp itself.
        juce::AudioBuffer<float> ones (2, c.block), zeros (2, c.block);
        std::vector<float> ramp;

        // Runs until the whole ramp plus at least one further block has been captured, so the tail
        // that must hold at 1 is also checked.
        while ((int) ramp.size() < c.expectedSteps + c.block)
        {
            zeros.clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, c.block);

            mixer.pushDrySamples (juce::dsp::AudioBlock<float> (zeros));
            mixer.mixWetSamples (juce::dsp::AudioBlock<float> (ones));

            for (int i = 0; i < c.block; ++i)
            {
                ASSERT_EQ (ones.getSample (0, i), ones.getSample (1, i));
                ramp.push_back (ones.getSample (0, i));
            }
        }

        const auto step = 1.0f / (float) c.expectedSteps;
        // The first output sample is already one step in. At 44100 Hz that is 1/2205.
        EXPECT_NEAR (ramp[0], step, 1.0e-6f);
        const auto half = (size_t) c.expectedSteps / 2;
        // For 2205 steps, half is 1102, and sample 1101 must be about 1102/2205.
        EXPECT_NEAR (ramp[half - 1], (float) half * step, 1.0e-4f);
        EXPECT_LT (ramp[(size_t) c.expectedSteps - 2], 1.0f);
        // The ramp reaches exactly 1 on its last step, and sample expectedSteps − 2 must still be
        // below it.
        EXPECT_EQ (ramp[(size_t) c.expectedSteps - 1], 1.0f);

        // No sample falls below the one before it, across block boundaries included.
        for (size_t i = 1; i < ramp.size(); ++i)
            ASSERT_GE (ramp[i], ramp[i - 1]) << i;
        for (size_t i = (size_t) c.expectedSteps; i < ramp.size(); ++i)
            ASSERT_EQ (ramp[i], 1.0f) << i;
    }
}

TEST (SimpleDryWet, RepeatedTargetDoesNotRestartTheRamp)
{
    SimpleDryWet<float> mixer;
    mixer.prepare (stereoSpec());
    mixer.mix.setTargetValue (1.0f);

    Signals s;
    for (int block = 0; block < 2; ++block)
    {
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));
        auto out = s.wet;
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out));
        mixer.mix.setTargetValue (1.0f);
    }

    // Setting the same target again after each block leaves the ramp running. After 2 × 512
    // samples at 44100 Hz the value is about 1024/2205; a restarted ramp would show less.
    EXPECT_NEAR (mixer.mix.getCurrentValue(), 1024.0f / 2205.0f, 1.0e-4f);
}

TEST (SimpleDryWet, WetBeyondTheStoredDrySamplesIsOnlyScaled)
{
    SimpleDryWet<float> mixer;
    mixer.prepare (stereoSpec());

    Signals shortDry (100);
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (shortDry.dry));
    // Only the 100 samples pushed are stored, even though the mixer was prepared for 512.
    EXPECT_EQ (mixer.numDrySamples, 100);

    Signals s;
    juce::AudioBuffer<float> gain (1, dryWetBlockSize);
    juce::FloatVectorOperations::fill (gain.getWritePointer (0), 0.5f, dryWetBlockSize);

    auto out = s.wet;
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), true);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (out.getSample (ch, 99), 0.5f * s.wet.getSample (ch, 99) + 0.5f * shortDry.dry.getSample (ch, 99));
        // From sample 100 on there is no stored dry signal, so the output is just the wet signal
        // times 0.5.
        EXPECT_FLOAT_EQ (out.getSample (ch, 100), 0.5f * s.wet.getSample (ch, 100));
        EXPECT_FLOAT_EQ (out.getSample (ch, dryWetBlockSize - 1), 0.5f * s.wet.getSample (ch, dryWetBlockSize - 1));
    }
}

TEST (SimpleDryWet, MonoDryBlockLeavesNoOlderAudioOnTheOtherChannel)
{
    SimpleDryWet<float> mixer;
    mixer.prepare (stereoSpec());

    Signals old;
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (old.dry));

    juce::AudioBuffer<float> monoDry (1, dryWetBlockSize);
    fill (monoDry, 2.0f);
    // A mono dry block follows a stereo one, so the stereo block's channel 1 could linger if it
    // were not cleared.
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (monoDry));

    juce::AudioBuffer<float> out (2, dryWetBlockSize);
    out.clear();
    juce::AudioBuffer<float> gain (1, dryWetBlockSize);
    gain.clear();
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), true);

    EXPECT_EQ (out.getSample (0, 10), monoDry.getSample (0, 10));
    // With a zero wet weight and a cleared wet buffer, channel 1 must come out as 0, not as the
    // earlier stereo block's audio.
    EXPECT_EQ (out.getSample (1, 10), 0.0f);
}

TEST (SimpleDryWet, OversizedOrUnpreparedBlocksStayInsideTheBuffers)
{
    // Unprepared: nothing is stored, so the blend is the scaled wet signal.
    {
        SimpleDryWet<float> mixer;
        Signals s;
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));
        // Without prepare, the mixer stores none of the pushed samples.
        EXPECT_EQ (mixer.numDrySamples, 0);

        juce::AudioBuffer<float> gain (1, dryWetBlockSize);
        juce::FloatVectorOperations::fill (gain.getWritePointer (0), 0.5f, dryWetBlockSize);
        auto out = s.wet;
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), true);
        EXPECT_FLOAT_EQ (out.getSample (1, 7), 0.5f * s.wet.getSample (1, 7));
    }

    // A block twice the prepared size keeps only its first part as dry signal.
    {
        SimpleDryWet<float> mixer;
        mixer.prepare (stereoSpec (44100.0, 256));
        Signals s;
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));
        // A 512-sample push into a mixer prepared for 256 keeps only the first 256 samples.
        EXPECT_EQ (mixer.numDrySamples, 256);

        juce::AudioBuffer<float> gain (1, dryWetBlockSize);
        gain.clear();
        auto out = s.wet;
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), true);
        EXPECT_EQ (out.getSample (0, 255), s.dry.getSample (0, 255));
        // Sample 256 is past the stored dry signal, and zero wet gain scales the wet signal to 0.
        EXPECT_EQ (out.getSample (0, 256), 0.0f);
    }
}

TEST (SimpleDryWet, MixingAllocatesNothingOncePrepared)
{
    SimpleDryWet<float> mixer;
    mixer.prepare (stereoSpec());
    mixer.mix.setTargetValue (1.0f);

    Signals s;
    juce::AudioBuffer<float> gain (1, dryWetBlockSize);
    juce::FloatVectorOperations::fill (gain.getWritePointer (0), 0.3f, dryWetBlockSize);
    auto out = s.wet;

    // Counts allocations only while this object is in scope, so the setup above is not counted.
    ScopedAllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        // Alternates a full block mixed on the ramp with a 100-sample dry push mixed by a dry-gain
        // block, so both mixing paths and a short push run under the counter.
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out));
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (s.dry).getSubBlock (0, 100));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out), juce::dsp::AudioBlock<float> (gain), false);
    }
    EXPECT_EQ (counter.getAllocations(), 0u);
}
