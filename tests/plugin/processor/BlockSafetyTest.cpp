// Whatever blocks the host sends: longer than prepared, odd sizes, more channels, any sample rate,
// hostile samples. Nothing overruns, nothing becomes NaN or subnormal, nothing allocates.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"
#include "support/AllocationCounter.h"

using processor_test::makeProcessor;
using processor_test::ProcessorRig;

namespace
{
// Fills every channel with uniform noise in [-0.9, 0.9), since nextFloat() lies in [0, 1). Passing
// the same Random object on keeps consecutive blocks different while a seed makes the whole run
// repeatable.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.8f - 0.9f);
}

::testing::AssertionResult finiteAndNormal (const juce::AudioBuffer<float>& buffer)
{
    // Stops at the first NaN, infinite or subnormal sample and reports its channel and index.
    // Exact zeros pass, since FP_ZERO is not FP_SUBNORMAL.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (ch, i);
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "sample " << x << " at " << ch << ", " << i;
        }
    return ::testing::AssertionSuccess();
}

// Every parameter somewhere in its range, so the whole chain runs: all sections on, limiter on.
void busySettings (ProcessorRig& rig)
{
    rig.set ("generallimiter", 1.0f);
    rig.set ("generalinputGain", 12.0f);
    rig.set ("generaloutputGain", 12.0f);
    rig.set ("generalrouting", 3.0f);
    rig.set ("generalmix", 0.7f);
}
} // namespace

// Each rate gets a fresh rig prepared for 512-sample blocks. It is then fed blocks from 1 to 20000
// samples, including 4097 and 20000, which are longer than prepared. The seed-7 noise runs on
// across sizes, so each block is new audio.
TEST (BlockSafety, OddSizesLongBlocksAndSampleRatesStayFinite)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ProcessorRig rig (rate, 512);
        busySettings (rig);
        rig.prepare();

        juce::Random random (7);
        for (int size : { 1, 7, 512, 4097, 511, 1024, 3, 20000 })
        {
            juce::AudioBuffer<float> buffer (2, size);
            fillNoise (buffer, random);
            rig.process (buffer);
            ASSERT_TRUE (finiteAndNormal (buffer)) << rate << " Hz, block " << size;
        }

        // A routing change across long blocks still completes.
        rig.set ("generalrouting", 0.0f);
        // Four 9000-sample blocks, each far past the prepared 512, follow the routing change. The
        // switch must finish across oversized blocks without leaving bad samples.
        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 9000);
            fillNoise (buffer, random);
            rig.process (buffer);
            ASSERT_TRUE (finiteAndNormal (buffer)) << rate;
        }
    }
}

// Both rigs use default settings and are prepared for 256. One hears 3072 samples in a single
// call, the other hears them as twelve 256-sample blocks. ASSERT_EQ demands bit-identical output,
// so splitting an oversized block internally must match prepared-size blocks exactly.
TEST (BlockSafety, LongBlocksMatchTheSameAudioInPreparedPieces)
{
    ProcessorRig whole (44100.0, 256), pieces (44100.0, 256);
    whole.prepare();
    pieces.prepare();

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, 256 * 12);
    fillNoise (input, random);

    // Processes a copy so that the untouched input stays available for slicing into pieces.
    auto longBlock = input;
    whole.process (longBlock);

    juce::AudioBuffer<float> piece (2, 256);
    for (int start = 0; start < input.getNumSamples(); start += 256)
    {
        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, start, 256);
        pieces.process (piece);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (longBlock.getSample (ch, start + i), piece.getSample (ch, i)) << ch << " " << start + i;
    }
}

// Mono in and mono out with a three-channel buffer, so channels 1 and 2 exceed the layout.
TEST (BlockSafety, SurplusChannelsAreClearedBeforeAndAfterPrepare)
{
    auto processor = makeProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (3, 64);
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 64);

    // Unprepared: the input passes, the rest is silent.
    processor->processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.25f);
        EXPECT_EQ (buffer.getSample (1, i), 0.0f);
        EXPECT_EQ (buffer.getSample (2, i), 0.0f);
    }

    processor->prepareToPlay (44100.0, 64);
    // Every block refills all three channels with 0.25. Zeros in channels 1 and 2 therefore show
    // they are cleared on each block, not just left silent from an earlier one.
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 3; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 64);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (finiteAndNormal (buffer));
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_EQ (buffer.getSample (1, i), 0.0f);
            EXPECT_EQ (buffer.getSample (2, i), 0.0f);
        }
    }
}

TEST (BlockSafety, HostileSamplesNeverReachTheOutput)
{
    ProcessorRig rig (48000.0, 128);
    busySettings (rig);
    rig.prepare();

    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, std::numeric_limits<float>::denorm_min() };
    juce::Random random (11);
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        fillNoise (buffer, random);
        // Only blocks 0, 4, …, 36 get a hostile sample. That is ten blocks, which cycle through
        // the five values twice. Because these block numbers are even, block % 2 always picks
        // channel 0. The position is (block * 13) % 128, for example 52 for block 4.
        if (block % 4 == 0)
            buffer.setSample (block % 2, (block * 13) % 128, hostile[(size_t) (block / 4) % 5]);
        rig.process (buffer);
        ASSERT_TRUE (finiteAndNormal (buffer)) << block;
    }

    // The follower and the meters recover.
    rig.run (rig.samplesFor (0.2), 0.1f);
    EXPECT_TRUE (std::isfinite (rig.processor->followerMeter.value.load()));
    EXPECT_TRUE (std::isfinite (rig.processor->inputMeter.value.load()));
    EXPECT_TRUE (std::isfinite (rig.processor->kinoraProcessor->getModulationBlock (6, 1, 0).getSample (0, 0)));
}

TEST (BlockSafety, ProcessingAllocatesNothing)
{
    ProcessorRig rig (48000.0, 512);
    busySettings (rig);
    rig.prepare();

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, 512), longBuffer (2, 1500), shortBuffer (2, 7);
    juce::MidiBuffer midi;
    fillNoise (buffer, random);
    // An uncounted first block runs before any counting starts.
    rig.processor->processBlock (buffer, midi);

    // Parameter changes come from another thread in a host; only the block calls are counted.
    size_t allocations = 0;
    // The counter's scope covers only the processBlock call. The rig.set calls in the loop fall
    // outside it and are not counted.
    auto countedBlock = [&] (juce::AudioBuffer<float>& b)
    {
        ScopedAllocationCounter counter;
        rig.processor->processBlock (b, midi);
        allocations += counter.getAllocations();
    };

    // Changes routing at block 10 and bypass at blocks 20 and 35. This puts the blocks right after
    // each change under the counter.
    for (int block = 0; block < 50; ++block)
    {
        fillNoise (buffer, random);
        countedBlock (buffer);
        if (block == 10)
            rig.set ("generalrouting", 0.0f);
        if (block == 20)
            rig.set ("generalbypass", 0.0f);
        if (block == 35)
            rig.set ("generalbypass", 1.0f);
    }
    // Also counts one block longer than the prepared 512 and one of only 7 samples.
    countedBlock (longBuffer);
    countedBlock (shortBuffer);
    EXPECT_EQ (allocations, 0u);
}
