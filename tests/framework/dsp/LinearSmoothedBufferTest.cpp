/*
 * Tests LinearSmoothedBuffer, a linear ramp that writes its values into a multichannel block sized
 * at prepare. A test prepares it with a spec, sets a current or target value, then pulls blocks
 * with fillBlock or single values with getNextValue and skip. The ramp length in samples is the
 * rate times a ramp time: 0.02 s by the expected lengths, changed with setRampLength and applied
 * at prepare or reset. The cases check that the ramp lands exactly on target, copies to every
 * channel, restarts on retarget, ignores non-finite values, caps request sizes, fills without
 * allocating, matches juce::SmoothedValue bit for bit, and that fillValues writes exactly its
 * range.
 */
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

using zod::dsp::LinearSmoothedBuffer;

namespace
{
// Defaults to a 4096-sample, two-channel spec.
juce::dsp::ProcessSpec makeSpec (double rate, juce::uint32 block = 4096, juce::uint32 channels = 2)
{
    return { rate, block, channels };
}

// Pulls samples one block at a time until the ramp ends; returns how many samples that took.
int samplesUntilSettled (LinearSmoothedBuffer<float>& s, int block, std::vector<float>& values)
{
    int count = 0;
    while (s.isSmoothing())
    {
        // Each pass asks for a full block; only channel 0 is recorded, so callers can inspect the
        // ramp's shape.
        auto b = s.fillBlock ((size_t) block);
        for (size_t i = 0; i < b.getNumSamples(); ++i)
            values.push_back (b.getSample (0, (int) i));
        count += (int) b.getNumSamples();
        // Gives up after a million samples, so a ramp that never settles fails the test instead of
        // hanging it.
        if (count > 1000000)
            break;
    }
    return count;
}
} // namespace

// Each expected length is 0.02 s at its rate: 882/44100, 960/48000, 1920/96000.
struct RampCase
{
    double rate;
    int expectedSamples;
};

class SmootherRampLength : public ::testing::TestWithParam<RampCase> {};

TEST_P (SmootherRampLength, OneLinearRampEndingExactlyOnTarget)
{
    const auto [rate, expected] = GetParam();
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (rate));
    EXPECT_EQ (s.getRampLengthInSamples(), expected);

    s.setCurrentAndTargetValue (0.1f);
    s.setTargetValue (0.7f);

    // Ten samples past the ramp show that it holds on target.
    auto block = s.fillBlock ((size_t) expected + 10);
    ASSERT_EQ (block.getNumSamples(), (size_t) expected + 10);

    // At 48000 the step is 0.6/960 = 0.000625.
    const float step = (0.7f - 0.1f) / (float) expected;
    // Stops before the last step, which is checked for exact equality below rather than within a
    // tolerance.
    for (int i = 0; i < expected - 1; ++i)
    {
        // Strictly rising, evenly spaced.
        const float prev = i == 0 ? 0.1f : block.getSample (0, i - 1);
        EXPECT_NEAR (block.getSample (0, i) - prev, step, 1.0e-6f) << "sample " << i;
    }
    EXPECT_LT (block.getSample (0, expected - 2), 0.7f);
    EXPECT_EQ (block.getSample (0, expected - 1), 0.7f); // the last step lands exactly
    for (int i = expected; i < expected + 10; ++i)
        EXPECT_EQ (block.getSample (0, i), 0.7f);
    EXPECT_FALSE (s.isSmoothing());
}

INSTANTIATE_TEST_SUITE_P (Rates, SmootherRampLength,
                          ::testing::Values (RampCase { 44100.0, 882 }, RampCase { 48000.0, 960 }, RampCase { 96000.0, 1920 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate) + "Hz"; });

TEST (SmootherRamp, RampAcrossManySmallBlocksHasTheSameLength)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0, 64));
    s.setTargetValue (1.0f);
    std::vector<float> values;
    samplesUntilSettled (s, 64, values);
    // 960 is 15 blocks of 64: the ramp ends on the last sample of block 15.
    ASSERT_EQ (values.size(), 960u);
    EXPECT_EQ (values.back(), 1.0f);
    // Sample 958 is still short of the target, so the ramp reaches 1 only on sample 959, the
    // 960th.
    EXPECT_LT (values[958], 1.0f);
}

TEST (SmootherRamp, OtherChannelsCopyTheRamp)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (44100.0, 256, 3));
    s.setTargetValue (2.0f);
    auto b = s.fillBlock (256);
    ASSERT_EQ (b.getNumChannels(), 3u);
    for (int ch = 1; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (ch, i), b.getSample (0, i));

    // Once settled, every channel holds the target.
    s.setCurrentAndTargetValue (-0.5f);
    b = s.fillBlock (100);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (b.getSample (ch, i), -0.5f);
}

TEST (SmootherRamp, RetargetingRestartsFromTheCurrentValueOverTheFullLength)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0, 1024, 1));
    s.setTargetValue (1.0f);
    s.fillBlock (480); // half way
    const float midway = s.getCurrentValue();
    EXPECT_NEAR (midway, 0.5f, 1.0e-5f);

    s.setTargetValue (0.0f);
    EXPECT_TRUE (s.isSmoothing());
    std::vector<float> values;
    // Retargeting restarts the full 960-sample length from the midway value, so one 1024-sample
    // fill settles it; its first value is one 1/960 step down from midway.
    EXPECT_EQ (samplesUntilSettled (s, 1024, values), 1024);
    EXPECT_NEAR (values[0], midway - midway / 960.0f, 1.0e-6f);
    EXPECT_EQ (values[959], 0.0f);
}

TEST (SmootherRamp, SameTargetWhileSettledStartsNoRamp)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0));
    s.setCurrentAndTargetValue (0.3f);
    s.setTargetValue (0.3f);
    EXPECT_FALSE (s.isSmoothing());
}

TEST (SmootherRamp, UnpreparedSmootherJumps)
{
    LinearSmoothedBuffer<float> s;
    // Before prepare the rate reads -1 and the ramp length 0, so a new target is taken at once.
    EXPECT_EQ (s.getSampleRate(), -1.0);
    EXPECT_EQ (s.getRampLengthInSamples(), 0);
    s.setTargetValue (0.8f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getCurrentValue(), 0.8f);
    EXPECT_EQ (s.fillBlock (16).getNumChannels(), 0u); // nothing to fill before prepare
}

TEST (SmootherRamp, PrepareEndsARunningRampAtItsTarget)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (44100.0));
    s.setTargetValue (1.0f);
    s.fillBlock (10);
    // Preparing again, even at another rate, stops the running ramp at its target.
    s.prepare (makeSpec (96000.0));
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getCurrentValue(), 1.0f);
}

TEST (SmootherRamp, CustomRampLengthAppliesAtPrepareAndReset)
{
    LinearSmoothedBuffer<float> s;
    s.setRampLength (0.05f);
    s.prepare (makeSpec (44100.0));
    // 0.05 s at 44100 is 2205 samples; the 0.1 s length takes effect only at reset, giving 4410.
    EXPECT_EQ (s.getRampLengthInSamples(), 2205);
    s.setRampLength (0.1f);
    s.reset();
    EXPECT_EQ (s.getRampLengthInSamples(), 4410);
}

TEST (SmootherRamp, NonFiniteTargetsAreIgnored)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0, 512, 1));
    s.setCurrentAndTargetValue (0.25f);
    s.setTargetValue (std::numeric_limits<float>::quiet_NaN());
    s.setTargetValue (std::numeric_limits<float>::infinity());
    // A non-finite value passed to setCurrentAndTargetValue is dropped as well, leaving 0.25.
    s.setCurrentAndTargetValue (-std::numeric_limits<float>::infinity());
    auto b = s.fillBlock (512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.getSample (0, i), 0.25f);
}

TEST (SmootherRamp, OversizedRequestIsCutToThePreparedBlock)
{
#if JUCE_DEBUG
    // In debug builds the oversized request asserts, so the test only runs in release builds.
    GTEST_SKIP() << "asserts in debug builds";
#else
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0, 64, 2));
    s.setTargetValue (1.0f);
    // A 1000-sample request from a 64-sample prepare returns 64 samples.
    EXPECT_EQ (s.fillBlock (1000).getNumSamples(), 64u);
#endif
}

TEST (SmootherRamp, FillingAllocatesNothing)
{
    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0, 512, 2));
    // Only allocations inside the counter's scope are counted; prepare comes before it and may
    // allocate.
    ScopedAllocationCounter counter;
    s.setTargetValue (1.0f);
    for (int i = 0; i < 4; ++i)
        s.fillBlock (512);
    // Changing the ramp length and resetting must also reuse the prepared storage.
    s.setRampLength (0.01f);
    s.reset();
    s.fillBlock (512);
    EXPECT_EQ (counter.getAllocations(), 0u);
}

// The buffer's ramp keeps juce::SmoothedValue's arithmetic: a script of retargets, single values,
// skips and fills of every length round the ramp's end gives the same bits as the library's ramp
// taking the same steps one value at a time.
TEST (SmootherRamp, GivesTheLibraryRampsBitsThroughRetargetsSkipsAndFills)
{
    struct Step
    {
        char op;     // 't' retarget, 'c' set current and target, 'f' fill, 'n' one value, 's' skip
        float value; // target for 't' and 'c'
        int count;   // samples for 'f' and 's'
    };
    // The fills reach just before, exactly at and just past a 960-sample ramp end (959, 960, 961),
    // and the retargets land both mid-ramp and while settled.
    const std::vector<Step> script {
        { 't', 0.7f, 0 },   { 'f', 0.0f, 1 },    { 'f', 0.0f, 7 },     { 't', -0.3f, 0 }, { 'f', 0.0f, 512 },
        { 'n', 0.0f, 0 },   { 's', 0.0f, 100 },  { 'f', 0.0f, 346 },   { 'f', 0.0f, 2 },  { 'f', 0.0f, 64 },
        { 't', 1.0e-3f, 0 }, { 'f', 0.0f, 959 }, { 'f', 0.0f, 1 },     { 'f', 0.0f, 1 },  { 't', 5.0f, 0 },
        { 'f', 0.0f, 960 }, { 't', 2.5f, 0 },    { 'f', 0.0f, 961 },   { 'c', 0.1f, 0 },  { 't', 0.9f, 0 },
        { 's', 0.0f, 2000 }, { 't', -0.9f, 0 },  { 'f', 0.0f, 480 },   { 't', 0.9f, 0 },  { 'f', 0.0f, 1000 },
    };

    LinearSmoothedBuffer<float> s;
    s.prepare (makeSpec (48000.0, 1024, 1));
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> library;
    // The library ramp is reset to the same number of steps as the buffer's ramp.
    library.reset (s.getRampLengthInSamples());

    int index = 0;
    for (const auto& step : script)
    {
        SCOPED_TRACE ("step " + std::to_string (index++));
        switch (step.op)
        {
            case 't': s.setTargetValue (step.value); library.setTargetValue (step.value); break;
            case 'c': s.setCurrentAndTargetValue (step.value); library.setCurrentAndTargetValue (step.value); break;
            case 'n': EXPECT_EQ (s.getNextValue(), library.getNextValue()); break;
            case 's': s.skip (step.count); library.skip (step.count); break;
            default:
            {
                auto block = s.fillBlock ((size_t) step.count);
                ASSERT_EQ (block.getNumSamples(), (size_t) step.count);
                for (int i = 0; i < step.count; ++i)
                    ASSERT_EQ (block.getSample (0, i), library.getNextValue()) << "sample " << i;
            }
        }
        // After every step the current value and the smoothing flag must agree too, not only the
        // filled samples.
        EXPECT_EQ (s.getCurrentValue(), library.getCurrentValue());
        EXPECT_EQ (s.isSmoothing(), library.isSmoothing());
    }
}

// A settled ramp fills its blocks with fillValues, in wider registers where the processor has them:
// every length from none to several registers' worth, at every alignment, gets exactly its values and
// nothing beside them.
TEST (SmootherRamp, SettledFillsWriteExactlyTheirValues)
{
    // Nine guard floats sit on each side of the fill, and offsets 0 to 7 move its start through
    // every alignment.
    constexpr size_t guard = 9, longest = 300;
    std::vector<float> memory (longest + 2 * guard + 8);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; n <= longest; ++n)
        {
            // -1 marks untouched memory, so any write outside [first, first + n) shows up.
            std::fill (memory.begin(), memory.end(), -1.0f);
            const auto first = guard + offset;
            zod::dsp::fillValues (memory.data() + first, 0.25f, n);
            for (size_t i = 0; i < memory.size(); ++i)
                ASSERT_EQ (memory[i], i >= first && i < first + n ? 0.25f : -1.0f)
                    << "index " << i << " filling " << n << " values from " << first;
        }
}
