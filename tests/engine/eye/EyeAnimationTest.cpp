// The animated eye values from the delay and reverb readings, and the three-frame hand-off.
#include <gtest/gtest.h>

#include "engine/EyeAnimation.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Reads the ranges from default-constructed delay and reverb sections, so the expected numbers
// below follow the configuration's own slider tables. The delay time range is taken from
// delay::timeLeft.
EyeAnimation::Ranges tableRanges()
{
    // The delay and reverb tables' own ranges.
    KinoraConfiguration::Delay delaySection;
    KinoraConfiguration::Reverb reverbSection;
    // Copies a slider's start and end into the juce::Range form that EyeAnimation::Ranges holds.
    auto of = [] (const zod::parameters::ProcessorDescriptor& d, int slider)
    {
        const auto& r = d.sliders[(size_t) slider].range;
        return juce::Range<float> (r.start, r.end);
    };

    EyeAnimation::Ranges r;
    r.delayTime = of (delaySection, delay::timeLeft);
    r.modDepth = of (delaySection, delay::modDepth);
    r.modRate = of (delaySection, delay::modRate);
    r.delayTone = of (delaySection, delay::tone);
    r.size = of (reverbSection, reverb::size);
    r.length = of (reverbSection, reverb::length);
    r.character = of (reverbSection, reverb::character);
    r.distance = of (reverbSection, reverb::distance);
    r.stereo = of (reverbSection, reverb::stereo);
    r.reverbTone = of (reverbSection, reverb::tone);
    return r;
}

// These index a frame's parallel arrays by key: values holds the mapped number and produced says
// whether computeFrame set it.
float value (const EyeAnimation::Frame& f, EyeAnimation::Key k) { return f.values[(size_t) k]; }
bool produced (const EyeAnimation::Frame& f, EyeAnimation::Key k) { return f.produced[(size_t) k]; }

// These six keys are driven only by the reverb reading, and are used to check that they stay
// unproduced when no reverb reading is given.
constexpr EyeAnimation::Key reverbKeys[] = { EyeAnimation::waveShiftVariation, EyeAnimation::torusOuterRadius,
                                             EyeAnimation::colorHueShift,      EyeAnimation::lineBlurIntensity,
                                             EyeAnimation::lineWidthVariation, EyeAnimation::noiseColorIntensity };
} // namespace

TEST (EyeAnimationFrame, KeyNamesFollowTheEyeParameters)
{
    const Plugin::EyeParameters defaults;
    std::set<std::string> names;
    // Each key's name must appear exactly once in the default eye parameters.
    for (int k = 0; k < EyeAnimation::numKeys; ++k)
    {
        const std::string name = EyeAnimation::keyName ((EyeAnimation::Key) k);
        EXPECT_EQ (defaults.values.count (name), 1u) << name;
        names.insert (name);
    }

    // The fourteen names are exactly the keys the eye takes over.
    const auto& animated = Plugin::EyeParameters::animatedKeys();
    // The collected names must equal the animated list taken as a set, so the keys leave out no
    // animated name and add none.
    EXPECT_EQ (names, std::set<std::string> (animated.begin(), animated.end()));
}

TEST (EyeAnimationFrame, NothingActiveMapsAllZeroSums)
{
    const auto ranges = tableRanges();
    // These pin the delay time and mod rate ranges that the expected constants depend on, so a
    // table change fails here before it fails in the numbers.
    ASSERT_EQ (ranges.delayTime, juce::Range<float> (1.0f, 5000.0f));
    ASSERT_EQ (ranges.modRate, juce::Range<float> (0.05f, 10.0f));

    // With no readings every sum is zero, yet the delay keys are still produced. rotationVariation
    // is 0.28 + (0 - 4) * 1.8 / (20000 - 4) = 0.27964, and waveSpeed is (0 - 0.1) * 0.44 / 19.9 =
    // -0.0022111, the next test's formulas with zero input.
    const auto f = EyeAnimation::computeFrame (nullptr, nullptr, nullptr, ranges);

    struct Row { EyeAnimation::Key key; float expected; };
    for (const auto& row : { Row { EyeAnimation::rotationVariation, 0.27964f }, Row { EyeAnimation::chromaAngle, 2.65f },
                             Row { EyeAnimation::chromaIntensity, 0.5f }, Row { EyeAnimation::waveAmplitude, 0.0f },
                             Row { EyeAnimation::waveSpeed, -0.0022111f }, Row { EyeAnimation::gradientPosition, 0.45f } })
    {
        EXPECT_TRUE (produced (f, row.key)) << EyeAnimation::keyName (row.key);
        EXPECT_NEAR (value (f, row.key), row.expected, 1.0e-6f) << EyeAnimation::keyName (row.key);
    }

    // The ring opacities and every reverb key stay unproduced, so applyFrame leaves them at their
    // current values.
    EXPECT_FALSE (produced (f, EyeAnimation::ring1Opacity));
    EXPECT_FALSE (produced (f, EyeAnimation::ring2Opacity));
    for (auto k : reverbKeys)
        EXPECT_FALSE (produced (f, k)) << EyeAnimation::keyName (k);
}

TEST (EyeAnimationFrame, SumsRunOverTheActiveDelaysWithFixedScale)
{
    const auto ranges = tableRanges();

    // Every field sits at the top of its range, so a single delay fills a fixed share of each
    // span.
    EyeAnimation::DelayReading a;
    a.leftMs = 5000.0f;
    a.rightMs = 5000.0f;
    a.pan = 1.0f;
    a.feedbackLeft = 1.0f;
    a.feedbackRight = 1.0f;
    a.modDepth = 1.0f;
    a.modRate = 10.0f;
    a.tone = 1.0f;
    a.wetGain = 1.0f;

    // One delay at the top of every range covers only part of each mapping, since k counts both delays.
    const auto one = EyeAnimation::computeFrame (&a, nullptr, nullptr, ranges);
    // The sum runs over both channels of both delays, from 4 ms to 20000 ms in all. One delay
    // gives 10000 ms, which is just under half of the 1.8 span above 0.28.
    EXPECT_FLOAT_EQ (value (one, EyeAnimation::rotationVariation), 0.28f + (10000.0f - 4.0f) * 1.8f / (20000.0f - 4.0f));
    EXPECT_FLOAT_EQ (value (one, EyeAnimation::chromaAngle), 3.0f * 2.7f * 0.25f + 1.3f);
    EXPECT_FLOAT_EQ (value (one, EyeAnimation::chromaIntensity), 2.0f * 2.75f * 0.25f + 0.5f);
    EXPECT_FLOAT_EQ (value (one, EyeAnimation::waveAmplitude), 0.04f);
    // Mod rates sum the same way: one delay at 10 Hz against a total span of 0.1 to 20 Hz.
    EXPECT_FLOAT_EQ (value (one, EyeAnimation::waveSpeed), (10.0f - 0.1f) * 0.44f / 19.9f);
    EXPECT_FLOAT_EQ (value (one, EyeAnimation::gradientPosition), 0.65f - 3.0f * 0.4f / 4.0f);
    EXPECT_FALSE (produced (one, EyeAnimation::ring2Opacity));

    // Both delays at the top reach the far end of every mapping.
    const auto both = EyeAnimation::computeFrame (&a, &a, nullptr, ranges);
    EXPECT_FLOAT_EQ (value (both, EyeAnimation::rotationVariation), 2.08f);
    EXPECT_FLOAT_EQ (value (both, EyeAnimation::chromaAngle), 4.0f * 2.7f * 0.25f + 1.3f);
    EXPECT_FLOAT_EQ (value (both, EyeAnimation::chromaIntensity), 4.0f * 2.75f * 0.25f + 0.5f);
    EXPECT_FLOAT_EQ (value (both, EyeAnimation::waveAmplitude), 0.08f);
    EXPECT_FLOAT_EQ (value (both, EyeAnimation::waveSpeed), 0.44f);
    EXPECT_FLOAT_EQ (value (both, EyeAnimation::gradientPosition), 0.25f);

    // Only delay B active: ring 2 is produced, ring 1 keeps its default.
    const auto onlyB = EyeAnimation::computeFrame (nullptr, &a, nullptr, ranges);
    EXPECT_FALSE (produced (onlyB, EyeAnimation::ring1Opacity));
    EXPECT_TRUE (produced (onlyB, EyeAnimation::ring2Opacity));
    EXPECT_FLOAT_EQ (value (onlyB, EyeAnimation::rotationVariation), value (one, EyeAnimation::rotationVariation));
}

TEST (EyeAnimationFrame, RingOpacityFollowsTheWetLevelBetweenMinus48And0dB)
{
    const auto ranges = tableRanges();

    struct Row { float wetGain; float ring1; float ring2; };
    // Between -48 dB and 0 dB the opacities move linearly, ring 1 from 0.5 to 0.88 and ring 2 from
    // 0.3 to 0.65. At -24 dB, which is halfway, ring 1 gets 0.5 + 0.5 * 0.38 = 0.69. Zero,
    // negative and NaN gains all read as the -48 dB floor.
    const Row rows[] = {
        { 1.0f, 0.88f, 0.65f },                                           // 0 dB
        { 2.0f, 0.88f, 0.65f },                                           // above 0 dB is held at 0
        { std::pow (10.0f, -24.0f / 20.0f), 0.5f + 0.5f * 0.38f, 0.3f + 0.5f * 0.34999996f },
        { std::pow (10.0f, -60.0f / 20.0f), 0.5f, 0.3f },                 // below -48 dB
        { 0.0f, 0.5f, 0.3f },                                             // off shows as -48 dB
        { -1.0f, 0.5f, 0.3f },
        { std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.3f },
    };

    for (const auto& row : rows)
    {
        EyeAnimation::DelayReading d;
        d.wetGain = row.wetGain;
        // The same reading goes in both slots, so both rings come from one wet level.
        const auto f = EyeAnimation::computeFrame (&d, &d, nullptr, ranges);
        ASSERT_TRUE (produced (f, EyeAnimation::ring1Opacity));
        ASSERT_TRUE (produced (f, EyeAnimation::ring2Opacity));
        EXPECT_NEAR (value (f, EyeAnimation::ring1Opacity), row.ring1, 2.0e-6f) << row.wetGain;
        EXPECT_NEAR (value (f, EyeAnimation::ring2Opacity), row.ring2, 2.0e-6f) << row.wetGain;
    }
}

TEST (EyeAnimationFrame, ReverbKeysMapEachSliderRangeOntoItsOwnSpan)
{
    const auto ranges = tableRanges();

    // low and high set each reverb field to the start or end of its slider range, while middle
    // leaves every field but length and tone at its default.
    EyeAnimation::ReverbReading low;
    low.size = ranges.size.getStart();
    low.length = ranges.length.getStart();
    low.character = ranges.character.getStart();
    low.distance = ranges.distance.getStart();
    low.stereo = ranges.stereo.getStart();
    low.tone = ranges.reverbTone.getStart();

    EyeAnimation::ReverbReading high;
    high.size = ranges.size.getEnd();
    high.length = ranges.length.getEnd();
    high.character = ranges.character.getEnd();
    high.distance = ranges.distance.getEnd();
    high.stereo = ranges.stereo.getEnd();
    high.tone = ranges.reverbTone.getEnd();

    EyeAnimation::ReverbReading middle;
    middle.length = ranges.length.getStart() + ranges.length.getLength() * 0.5f;
    middle.tone = 0.0f;

    const auto lo = EyeAnimation::computeFrame (nullptr, nullptr, &low, ranges);
    const auto hi = EyeAnimation::computeFrame (nullptr, nullptr, &high, ranges);
    const auto mid = EyeAnimation::computeFrame (nullptr, nullptr, &middle, ranges);

    struct Row { EyeAnimation::Key key; float atStart; float atEnd; };
    // Each row gives a key's value at the start and end of its slider's range. colorHueShift falls
    // from 0.9 to 0.78, so a span may run downward.
    for (const auto& row : { Row { EyeAnimation::waveShiftVariation, 0.0f, 3.0f },
                             Row { EyeAnimation::torusOuterRadius, 0.24f, 0.48f },
                             Row { EyeAnimation::colorHueShift, 0.9f, 0.78f },
                             Row { EyeAnimation::lineBlurIntensity, 3.0f, 10.0f },
                             Row { EyeAnimation::lineWidthVariation, 0.02f, 0.045f },
                             Row { EyeAnimation::noiseColorIntensity, 0.05f, 0.65f } })
    {
        EXPECT_TRUE (produced (lo, row.key));
        EXPECT_NEAR (value (lo, row.key), row.atStart, 1.0e-6f) << EyeAnimation::keyName (row.key);
        EXPECT_NEAR (value (hi, row.key), row.atEnd, 1.0e-5f) << EyeAnimation::keyName (row.key);
    }

    // The expected values are the midpoints of the spans 0.24..0.48 and 0.05..0.65, for a length
    // halfway along its range and a tone of 0.
    EXPECT_NEAR (value (mid, EyeAnimation::torusOuterRadius), 0.36f, 1.0e-5f);
    EXPECT_NEAR (value (mid, EyeAnimation::noiseColorIntensity), 0.35f, 1.0e-6f);
}

TEST (EyeAnimationFrame, NonFiniteReadingsLeaveTheirKeysAtTheDefault)
{
    const auto ranges = tableRanges();
    const float inf = std::numeric_limits<float>::infinity();

    EyeAnimation::DelayReading d;
    d.leftMs = inf;
    d.pan = std::numeric_limits<float>::quiet_NaN();
    EyeAnimation::ReverbReading r;
    r.size = -inf;

    // An infinite delay time, a NaN pan and a negative infinite size must not leak into any
    // produced key, and with these readings chromaAngle must not be produced at all.
    const auto f = EyeAnimation::computeFrame (&d, nullptr, &r, ranges);
    for (int k = 0; k < EyeAnimation::numKeys; ++k)
        if (f.produced[(size_t) k])
            EXPECT_TRUE (std::isfinite (f.values[(size_t) k])) << EyeAnimation::keyName ((EyeAnimation::Key) k);
    EXPECT_FALSE (produced (f, EyeAnimation::chromaAngle));

    // An empty range never divides by zero.
    auto flat = ranges;
    // With a zero-length mod rate range and both delays active, waveSpeed must still be finite.
    flat.modRate = { 1.0f, 1.0f };
    const auto g = EyeAnimation::computeFrame (&d, &d, nullptr, flat);
    EXPECT_TRUE (std::isfinite (value (g, EyeAnimation::waveSpeed)));
}

TEST (EyeAnimationFrame, AppliedFrameSetsOnlyProducedKeys)
{
    // Only ring1Opacity is marked produced; ring2Opacity gets a value but no flag.
    EyeAnimation::Frame f;
    f.values[(size_t) EyeAnimation::ring1Opacity] = 0.77f;
    f.produced[(size_t) EyeAnimation::ring1Opacity] = true;
    f.values[(size_t) EyeAnimation::ring2Opacity] = 0.11f; // not produced

    Plugin::EyeParameters p;
    EyeAnimation::applyFrame (f, p);

    EXPECT_EQ (p.values.at ("ring_1_opacity").value, 0.77f);
    // The unflagged 0.11 is not applied, so ring 2 keeps its default of 0.5. The map still holds
    // 44 entries, so applyFrame adds no keys.
    EXPECT_EQ (p.values.at ("ring_2_opacity").value, 0.5f);
    EXPECT_EQ (p.values.size(), 44u);
}

//==============================================================================
namespace
{
// Writes one value into every slot and marks every key produced, so a frame that mixes two
// publishes shows up as unequal values.
void stamp (EyeAnimation::Frame& f, float v)
{
    f.values.fill (v);
    f.produced.fill (true);
}
} // namespace

TEST (EyeAnimationExchange, ConsumerSeesNothingBeforeTheFirstFrameThenTheLatest)
{
    EyeAnimation::Exchange exchange;

    // Before any publish, consume returns a frame with no key produced.
    const auto& before = exchange.consume();
    for (bool p : before.produced)
        EXPECT_FALSE (p);

    // Three publishes run with no consume in between.
    for (float v : { 1.0f, 2.0f, 3.0f })
    {
        stamp (exchange.producerFrame(), v);
        exchange.publish();
    }

    // Several frames between two reads: the latest wins, and reading again without a new frame repeats it.
    EXPECT_EQ (exchange.consume().values[0], 3.0f);
    EXPECT_EQ (exchange.consume().values[0], 3.0f);

    stamp (exchange.producerFrame(), 4.0f);
    exchange.publish();
    // Any index works here, since stamp fills the whole frame.
    EXPECT_EQ (exchange.consume().values[5], 4.0f);
}

TEST (EyeAnimationExchange, ProducerNeverWritesTheFrameTheConsumerHolds)
{
    EyeAnimation::Exchange exchange;
    stamp (exchange.producerFrame(), 1.0f);
    exchange.publish();

    // consume returns a reference, and the test keeps it across the publishes below.
    const auto& held = exchange.consume();
    ASSERT_EQ (held.values[0], 1.0f);

    for (int i = 0; i < 10; ++i)
    {
        // The producer's frame must never be the one the consumer still holds, and that held frame
        // must keep 1.0 through all ten publishes.
        ASSERT_NE (&exchange.producerFrame(), &held);
        stamp (exchange.producerFrame(), 100.0f + (float) i);
        exchange.publish();
        EXPECT_EQ (held.values[13], 1.0f);
    }

    // The next consume moves to the newest frame, the tenth stamp at 100 + 9.
    EXPECT_EQ (exchange.consume().values[0], 109.0f);
}

TEST (EyeAnimationExchange, PublishingAllocatesNothing)
{
    EyeAnimation::Exchange exchange;
    // Counts heap allocations made while it is in scope, covering producerFrame, publish and
    // consume.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 100; ++i)
    {
        stamp (exchange.producerFrame(), (float) i);
        exchange.publish();
        // A consume every third round mixes reads in among the publishes.
        if (i % 3 == 0)
            exchange.consume();
    }
    EXPECT_EQ (counter.getAllocations(), 0u);
}

TEST (EyeAnimationExchange, FramesArriveWholeAndInOrderAcrossThreads)
{
    EyeAnimation::Exchange exchange;
    constexpr int frames = 200000;
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        for (int i = 1; i <= frames; ++i)
        {
            stamp (exchange.producerFrame(), (float) i);
            exchange.publish();
        }
        done = true;
    });

    float last = 0.0f;
    // torn counts values in a frame that differ from its first value, and backwards counts frames
    // older than the one read before.
    int torn = 0, backwards = 0;
    auto check = [&]
    {
        const auto& f = exchange.consume();
        for (float v : f.values)
            torn += v != f.values[0] ? 1 : 0;
        backwards += f.values[0] < last ? 1 : 0;
        last = f.values[0];
    };

    // The consumer polls as fast as it can while the producer runs, so reads fall between and
    // during publishes.
    while (! done)
        check();
    producer.join();
    // One read after join must see the final frame, 200000.
    check();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (last, (float) frames);
}
