// The envelope follower as the seventh modulator: 0 at or below the threshold, 1 at 0 dB and above,
// linear in decibels between; its level in decibels stays readable for the meter.
#include <gtest/gtest.h>

#include "engine/modulation/ModulationRig.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

using modulation_test::ModulationRig;

TEST (Follower, ConstantInputSettlesOnItsPlaceBetweenThresholdAndZeroDecibels)
{
    struct Case { float inputDb, gainDb, thresholdDb, expected; };
    const Case cases[] = {
        { -24.0f, 0.0f, -48.0f, 0.5f },     // the default threshold
        { -48.0f, 0.0f, -48.0f, 0.0f },     { -60.0f, 0.0f, -48.0f, 0.0f },
        { 0.0f, 0.0f, -48.0f, 1.0f },       { 6.0f, 0.0f, -48.0f, 1.0f },
        { -36.0f, 12.0f, -48.0f, 0.5f },    // the gain adds to the level
        { -18.0f, 0.0f, -72.0f, 0.75f },    { -3.0f, 0.0f, -6.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        ModulationRig rig;
        rig.set ("followerfollowgain", c.gainDb);
        rig.set ("followerThreshold", c.thresholdDb);
        float value = -1.0f;
        for (int block = 0; block < 40; ++block)
            value = rig.follow (std::pow (10.0f, c.inputDb / 20.0f), 512);
        EXPECT_NEAR (value, c.expected, 1.0e-4f) << c.inputDb << " dB, gain " << c.gainDb << ", threshold " << c.thresholdDb;
    }
}

TEST (Follower, SilenceGivesZeroAndTheLowestLevel)
{
    ModulationRig rig;
    EXPECT_EQ (rig.follow (0.0f, 512), 0.0f);

    auto level = rig.source.getFollowerLevelBlock (512);
    ASSERT_EQ (level.getNumSamples(), 512u);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (level.getSample (0, i), -200.0f);
}

TEST (Follower, AttackAndReleaseShapeTheEnvelope)
{
    // The same rising input with a short and a long attack: the long one lags behind.
    auto afterRise = [] (float attackMs)
    {
        ModulationRig rig;
        rig.set ("followerAttack", attackMs);
        rig.follow (0.0f, 512);
        return rig.follow (1.0f, 441); // 10 ms
    };
    EXPECT_GT (afterRise (10.0f), afterRise (500.0f) + 0.1f);

    // After a hold at full level, a short release falls further within 100 ms than a long one.
    auto afterFall = [] (float releaseMs)
    {
        ModulationRig rig (44100.0, 4410);
        rig.set ("followerfollowrelease", releaseMs);
        for (int block = 0; block < 20; ++block)
            rig.follow (1.0f, 512);
        return rig.follow (0.0f, 4410);
    };
    EXPECT_LT (afterFall (10.0f), afterFall (2000.0f) - 0.1f);
}

// The envelope is a one-pole filter on the input's magnitude, y = x + c (y' - x), with c =
// exp(-2 pi 1000 / (fs ms)) from the attack time while the magnitude rises above it and from the release
// time while it falls. A step from silence to L thus reads L (1 - c^k) after k samples, a step from a
// settled L down to silence L c^k; the level is 20 log10 of that plus "followgain", the value that level
// placed between the threshold (0) and 0 dB (1).
TEST (Follower, StepsUpAndDownFollowTheOnePoleLawOfTheirAttackAndReleaseTimes)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 4410;
    constexpr double amplitude = 0.5;

    struct Case { bool up; float ms; float gainDb; float thresholdDb; };
    const Case cases[] = {
        { true, 10.0f, 0.0f, -48.0f },  { true, 100.0f, 6.0f, -60.0f },
        { false, 50.0f, 0.0f, -48.0f }, { false, 500.0f, -6.0f, -72.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.up ? "attack " : "release ") + juce::String (c.ms) + " ms");
        ModulationRig rig (sampleRate, blockSize);
        rig.set (c.up ? "followerAttack" : "followerfollowrelease", c.ms);
        rig.set ("followerfollowgain", c.gainDb);
        rig.set ("followerThreshold", c.thresholdDb);

        // From a settled start: silence before a step up, the full amplitude for a second before a step down.
        for (int block = 0; block < 10; ++block)
            rig.follow (c.up ? 0.0f : (float) amplitude, blockSize);
        rig.follow (c.up ? (float) amplitude : 0.0f, blockSize);

        const auto coefficient = std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (sampleRate * c.ms));
        const auto levels = rig.source.getFollowerLevelBlock (blockSize);
        const auto values = rig.source.getModulationBlock (KinoraProcessor::followerIndex, blockSize, 0);

        for (const int k : { 1, 10, 100, 441, 2000, blockSize })
        {
            const auto envelope = c.up ? amplitude * (1.0 - std::pow (coefficient, k)) : amplitude * std::pow (coefficient, k);
            const auto levelDb = 20.0 * std::log10 (envelope) + c.gainDb;
            const auto value = juce::jlimit (0.0, 1.0, (levelDb - c.thresholdDb) / -c.thresholdDb);

            EXPECT_NEAR (levels.getSample (0, k - 1), levelDb, 1.0e-2) << "level after " << k << " samples";
            EXPECT_NEAR (values.getSample (0, k - 1), value, 3.0e-4) << "value after " << k << " samples";
        }
    }
}

// Levels and values are taken from the envelope only when read, but the envelope runs every block: a
// follower read in some blocks only (as when a destination is assigned to it mid-session, or the meter
// shows) gives the very values of one read in every block, whichever of the two it is read through first.
TEST (Follower, BlocksNobodyReadsLeaveLaterReadsUnchanged)
{
    constexpr int blockSize = 97;
    ModulationRig everyBlock (48000.0, blockSize), someBlocks (48000.0, blockSize);
    for (auto* rig : { &everyBlock, &someBlocks })
        rig->set ("followerAttack", 5.0f);

    juce::Random random (3);
    juce::AudioBuffer<float> in (1, blockSize);
    for (int block = 0; block < 24; ++block)
    {
        const auto loudness = block % 6 < 3 ? 0.8f : 0.01f;
        for (int i = 0; i < blockSize; ++i)
            in.setSample (0, i, loudness * (random.nextFloat() * 2.0f - 1.0f));

        for (auto* rig : { &everyBlock, &someBlocks })
        {
            rig->source.setInputBlock (juce::dsp::AudioBlock<const float> (in));
            rig->source.generate (blockSize);
        }
        const auto expectedValues = everyBlock.source.getModulationBlock (KinoraProcessor::followerIndex, blockSize, 0);
        const auto expectedLevels = everyBlock.source.getFollowerLevelBlock (blockSize);
        if (block % 5 != 4)
            continue;

        // Read in two pieces, level first on every other read.
        const auto levelFirst = block % 10 == 4;
        const auto levels = levelFirst ? someBlocks.source.getFollowerLevelBlock (blockSize) : juce::dsp::AudioBlock<float>();
        const auto head = someBlocks.source.getModulationBlock (KinoraProcessor::followerIndex, 40, 0);
        const auto tail = someBlocks.source.getModulationBlock (KinoraProcessor::followerIndex, blockSize - 40, 40);
        const auto levelsAfter = levelFirst ? levels : someBlocks.source.getFollowerLevelBlock (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (levelsAfter.getSample (0, i), expectedLevels.getSample (0, i)) << "block " << block << ", sample " << i;
            ASSERT_EQ (i < 40 ? head.getSample (0, i) : tail.getSample (0, i - 40), expectedValues.getSample (0, i))
                << "block " << block << ", sample " << i;
        }
    }
}

// The envelope is JUCE's ballistics filter on the input with non-finite samples taken as silence, bit for
// bit, peak and RMS, on every prepared channel (a channel past them gives the input's magnitude), while
// the attack and release times move between blocks, come back to an earlier value, and across a prepare
// at another rate; the largest finite samples count as finite.
TEST (Follower, EnvelopeIsTheBallisticsFilterOnFiniteInputBitForBit)
{
    using Type = juce::dsp::BallisticsFilterLevelCalculationType;
    constexpr int blockSize = 67;
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -0.0f, 1.0e-39f };
    struct Times { float attackMs, releaseMs; double rate; };
    const Times times[] = { { 15.0f, 200.0f, 48000.0 }, { 10.0f, 200.0f, 48000.0 }, { 10.0f, 1500.0f, 48000.0 },
                            { 15.0f, 200.0f, 48000.0 }, { 15.0f, 200.0f, 96000.0 }, { 600.0f, 10.0f, 96000.0 } };

    for (const auto type : { Type::peak, Type::RMS })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE ((type == Type::RMS ? "RMS, " : "peak, ") + juce::String (channels) + " channel(s)");
            ModulationRig rig;
            FollowerProcessor follower (rig.processor->parameters);
            follower.filter.setLevelCalculationType (type);
            juce::dsp::BallisticsFilter<float> reference;
            reference.setLevelCalculationType (type);
            double preparedRate = 0.0;

            juce::Random random (11);
            juce::AudioBuffer<float> buffer (channels + 1, blockSize);
            for (int step = 0; step < 24; ++step)
            {
                const auto& t = times[(size_t) (step / 4)];
                if (t.rate != preparedRate)
                {
                    const juce::dsp::ProcessSpec spec { t.rate, (juce::uint32) blockSize, (juce::uint32) channels };
                    follower.prepare (spec);
                    reference.prepare (spec);
                    preparedRate = t.rate;
                }
                rig.set ("followerAttack", t.attackMs);
                rig.set ("followerfollowrelease", t.releaseMs);
                reference.setAttackTime (follower.parameters.getParameter (sidechain::attack));
                reference.setReleaseTime (follower.parameters.getParameter (sidechain::followrelease));

                // Loud and quiet stretches, so the envelope both rises and falls, with non-finite and
                // extreme samples scattered through.
                for (int ch = 0; ch <= channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto loudness = (i / 16 + ch + step) % 2 == 0 ? 0.9f : 0.002f;
                        auto x = loudness * (random.nextFloat() * 2.0f - 1.0f);
                        if (random.nextInt (9) == 0)
                            x = specials[(size_t) random.nextInt ((int) std::size (specials))];
                        buffer.setSample (ch, i, x);
                    }
                // The largest finite magnitudes pass, last, as they would hold the envelope up for long.
                if (step == 23)
                    for (int ch = 0; ch <= channels; ++ch)
                        buffer.setSample (ch, blockSize - 3 + ch, (ch % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
                juce::AudioBuffer<float> expected;
                expected.makeCopyOf (buffer);
                for (int ch = 0; ch <= channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto x = expected.getSample (ch, i);
                        const auto finite = std::isfinite (x) ? x : 0.0f;
                        expected.setSample (ch, i, ch < channels ? std::abs (reference.processSample (ch, finite)) : std::abs (finite));
                    }

                juce::dsp::AudioBlock<float> block (buffer);
                follower.processEnvelope (juce::dsp::ProcessContextReplacing<float> (block));

                for (int ch = 0; ch <= channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto got = buffer.getSample (ch, i), want = expected.getSample (ch, i);
                        ASSERT_EQ (std::memcmp (&got, &want, sizeof (float)), 0)
                            << "step " << step << ", channel " << ch << ", sample " << i << ": " << got << " against " << want;
                    }
            }
        }
    }
}
