/*
 * Tests the compressor and its ducker preset: the soft-knee gain reduction curve and its range
 * limit, the default settings, the gain applied over time through attack and release, and the gain
 * meter. A reference built from JUCE ballistics filters and per-sample level conversions checks
 * process() bit for bit. Further tests compare a key taken from the block itself with a copied
 * key, the meter switched off with the meter on, a block split by beginBlock, pendingEnvelopes and
 * endBlock with process(), and the eight-value conversion path with the four-value one.
 * runCompressor is the common driver: it compresses a buffer in place, taking levels from a
 * separate key buffer.
 */
#include "framework/zod_dsp/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

using zod::dsp::Compressor;
using zod::dsp::Ducker;

namespace
{
// All tests run at 48 kHz; the release coefficient and the sample counts below rely on it.
constexpr double fs = 48000.0;

// Compresses signal in place, taking levels only from key.
void runCompressor (Compressor<float>& c, juce::AudioBuffer<float>& signal, const juce::AudioBuffer<float>& key)
{
    juce::dsp::AudioBlock<float> block (signal);
    c.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (key));
}

juce::AudioBuffer<float> constant (int channels, int n, float v)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, n);
    return b;
}

// dB to linear gain, computed in double and then narrowed; dbToGain (-30.0) is a key 10 dB above
// the -40 dB threshold.
float dbToGain (double dB) { return (float) std::pow (10.0, dB / 20.0); }
} // namespace

TEST (CompressorKnee, GainReductionFollowsTheSoftKnee)
{
    Ducker ducker; // ratio 10: reduction is 0.9 of the knee curve
    Compressor<float> two;
    two.setRatio (2.0f);

    struct Case { float over; float knee; };
    // The knee curve is zero at or below the threshold, over² / (4W) up to 2W above it and over -
    // W beyond: over 1 gives 0.25 / W, over 2 gives 1 / W = 0.5011872, over 10 gives 8.004738.
    const float W = 1.9952624f;
    for (auto c : { Case { -5.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { 1.0f, 0.25f / W }, Case { 2.0f, 0.5011872f },
                    Case { 2.0f * W, W }, Case { 10.0f, 8.004738f }, Case { 30.0f, 30.0f - W } })
    {
        // The reduction is (1 - 1 / ratio) times the curve: 0.9 at ratio 10, 0.5 at ratio 2.
        EXPECT_NEAR (ducker.computeGainReductionDb (-40.0f + c.over), 0.9f * c.knee, 2.0e-6f) << c.over;
        EXPECT_NEAR (two.computeGainReductionDb (-40.0f + c.over), 0.5f * c.knee, 2.0e-6f) << c.over;
    }
    // -30 dB is 10 dB over the threshold, so the ducker takes about 0.9 × 8.004738 = 7.2042637 dB.
    EXPECT_NEAR (ducker.computeGainReductionDb (-30.0f), 7.2042637f, 2.0e-6f);
}

TEST (CompressorKnee, RangeLimitCapsTheReduction)
{
    Ducker ducker;
    ducker.setRange (3.0f);
    // Without the limit the range is ignored: at 0 dB, 40 dB over, the reduction is 0.9 × (40 -
    // W), far above 3.
    EXPECT_NEAR (ducker.computeGainReductionDb (0.0f), 0.9f * (40.0f - 1.9952624f), 1.0e-4f);
    ducker.setRangeLimit (true);
    // With the limit on, the reduction stops exactly at the range.
    EXPECT_EQ (ducker.computeGainReductionDb (0.0f), 3.0f);
    // Below the cap the curve is unchanged: 2 dB over still gives 0.9 / W.
    EXPECT_NEAR (ducker.computeGainReductionDb (-38.0f), 0.9f * 0.5011872f, 1.0e-6f);
}

TEST (CompressorSettings, DuckerPresetOverCompressorDefaults)
{
    Compressor<float> c;
    EXPECT_EQ (c.getRatio(), 1.0f);
    EXPECT_EQ (c.getThreshold(), -40.0f);
    EXPECT_EQ (c.getAttack(), 1000.0f);
    EXPECT_EQ (c.getRelease(), 10.0f);
    EXPECT_EQ (c.getRange(), 24.0f);
    EXPECT_FALSE (c.getRangeLimit());

    Ducker d;
    // The ducker overrides ratio, attack and release and keeps the compressor's threshold.
    EXPECT_EQ (d.getRatio(), 10.0f);
    EXPECT_EQ (d.getAttack(), 0.0f);
    EXPECT_EQ (d.getRelease(), 90.0f);
    EXPECT_EQ (d.getThreshold(), -40.0f);
}

TEST (Compressor, RatioOneLeavesTheSignalUntouchedWhateverTheKey)
{
    Compressor<float> c;
    // Attack 0, so any reduction would show from the first sample.
    c.setAttack (0.0f);
    c.prepare ({ fs, 256, 2 });
    std::mt19937 rng (11);
    // Values up to ±4 go far above the threshold, yet at ratio 1 the factor 1 - 1 / ratio is zero.
    std::uniform_real_distribution<float> dist (-4.0f, 4.0f);
    juce::AudioBuffer<float> signal (2, 256), key (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
        {
            signal.setSample (ch, i, dist (rng));
            key.setSample (ch, i, dist (rng));
        }
    juce::AudioBuffer<float> original (signal);
    runCompressor (c, signal, key);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (signal.getSample (ch, i), original.getSample (ch, i));
}

// Key 10 dB over the threshold: the ducker takes 7.2042637 dB at once (attack 0) and releases over 90 ms.
TEST (Compressor, DuckerReducesAtOnceAndReleasesWithItsReleaseTime)
{
    Ducker d;
    d.prepare ({ fs, 4800, 1 });
    const float keyLevel = dbToGain (-30.0);
    auto signal = constant (1, 4800, 1.0f);
    auto key = constant (1, 4800, keyLevel);
    runCompressor (d, signal, key);
    const float ducked = dbToGain (-7.2042637);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (signal.getSample (0, i), ducked, 2.0e-5f) << i;

    signal = constant (1, 4800, 1.0f);
    // A silent key from here on: the 7.2042637 dB reduction decays by cte per sample.
    key = constant (1, 4800, 0.0f);
    runCompressor (d, signal, key);
    // cte is the per-sample release coefficient for 90 ms at 48 kHz; after k + 1 samples the
    // reduction is 7.2042637 × cte^(k+1), and k = 4319 is the 4320th sample, 90 ms in.
    const double cte = std::exp (-2.0 * 3.141592653589793 * 1000.0 / (90.0 * fs));
    for (int k : { 0, 100, 4319 })
    {
        const double reduction = 7.2042637 * std::pow (cte, k + 1);
        EXPECT_NEAR (signal.getSample (0, k), dbToGain (-reduction), 2.0e-5f) << k;
    }
}

TEST (Compressor, ChannelsAreCompressedByTheirOwnKey)
{
    Ducker d;
    d.prepare ({ fs, 512, 2 });
    auto signal = constant (2, 512, 0.5f);
    juce::AudioBuffer<float> key (2, 512);
    // Channel 0's key stays silent; channel 1's key sits at -20 dB, 20 dB over the threshold.
    key.clear();
    juce::FloatVectorOperations::fill (key.getWritePointer (1), dbToGain (-20.0), 512);
    runCompressor (d, signal, key);
    // Channel 0 passes unchanged, since its own key never crosses the threshold.
    EXPECT_EQ (signal.getSample (0, 300), 0.5f);
    // Channel 1 is ducked by 0.9 × (20 - W) dB from its own key.
    EXPECT_NEAR (signal.getSample (1, 300), 0.5f * dbToGain (-0.9 * (20.0 - 1.9952624)), 1.0e-5f);
}

TEST (Compressor, GainMeterSettlesOnTheAppliedGain)
{
    Ducker d;
    d.prepare ({ fs, 480, 2 });
    juce::AudioBuffer<float> key (2, 480);
    key.clear();
    // Only channel 0 is keyed, so channel 1 keeps unity gain.
    juce::FloatVectorOperations::fill (key.getWritePointer (0), dbToGain (-30.0), 480);
    const float ducked = dbToGain (-7.2042637);

    // 400 blocks of 480 samples at 48 kHz give the meter's smoothing time to settle.
    for (int n = 0; n < 400; ++n) // four seconds
    {
        auto signal = constant (2, 480, 1.0f);
        runCompressor (d, signal, key);
    }
    // Stereo: the mean of the two channels' smoothed gains.
    EXPECT_NEAR (d.getGainMeter(), (ducked + 1.0f) * 0.5f, 1.0e-3f);

    Ducker mono;
    mono.prepare ({ fs, 480, 1 });
    juce::AudioBuffer<float> monoKey (1, 480);
    juce::FloatVectorOperations::fill (monoKey.getWritePointer (0), dbToGain (-30.0), 480);
    for (int n = 0; n < 400; ++n)
    {
        auto signal = constant (1, 480, 1.0f);
        runCompressor (mono, signal, monoKey);
    }
    // With one channel the meter settles on that channel's gain alone.
    EXPECT_NEAR (mono.getGainMeter(), ducked, 1.0e-3f);
}

TEST (Compressor, NonFiniteKeyDoesNotPoisonTheGain)
{
    Ducker d;
    d.prepare ({ fs, 64, 1 });
    auto signal = constant (1, 64, 0.5f);
    auto key = constant (1, 64, 0.0f);
    // One NaN and one infinity in the first block only.
    key.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    key.setSample (0, 20, std::numeric_limits<float>::infinity());
    runCompressor (d, signal, key);
    // A thousand further blocks with a silent key.
    for (int n = 0; n < 1000; ++n)
    {
        signal = constant (1, 64, 0.5f);
        key = constant (1, 64, 0.0f);
        runCompressor (d, signal, key);
    }
    // The gain is back at unity, so the non-finite key values left no lasting NaN or infinite
    // state.
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (signal.getSample (0, i), 0.5f, 1.0e-6f);
}

namespace
{
// The compressor's block step written out with JUCE's ballistics filters and a logarithm and a power
// for every sample, each value converted on its own as the level blocks convert it.
struct ReferenceCompressor
{
    // The detector, with attack and release 0, follows the key's level sample by sample, as peak
    // or RMS; the gain ballistics take the compressor's attack and release once, at construction;
    // the meter smooths with 150 and 800.
    ReferenceCompressor (const Compressor<float>& settingsOf, bool rms, int channels)
        : settings (settingsOf)
    {
        const juce::dsp::ProcessSpec spec { fs, 256, (juce::uint32) channels };
        detector.setAttackTime (0);
        detector.setReleaseTime (0);
        if (rms)
            detector.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);
        detector.prepare (spec);
        gainBallistics.prepare (spec);
        gainBallistics.setAttackTime (settingsOf.getAttack());
        gainBallistics.setReleaseTime (settingsOf.getRelease());
        meterBallistics.prepare (spec);
        meterBallistics.setAttackTime (150);
        meterBallistics.setReleaseTime (800);
    }

    // Per sample: key level in dB, then the reduction from the live settings, then the smoothed
    // reduction, then the gain; the gains are applied after all channels are computed.
    float process (juce::AudioBuffer<float>& signal, const juce::AudioBuffer<float>& key)
    {
        const auto n = signal.getNumSamples();
        juce::AudioBuffer<float> gain (signal.getNumChannels(), n);
        bool settled = true;
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto level = zod::dsp::levels::gainToDecibelsLikeBlocks (detector.processSample (ch, key.getSample (ch, i)));
                const auto reduction = gainBallistics.processSample (ch, settings.computeGainReductionDb (level));
                gain.setSample (ch, i, zod::dsp::levels::decibelsToGainLikeBlocks (-reduction));
                // A channel whose smoothed reduction at the last sample is still at least 1e-15 dB
                // leaves the block unsettled.
                if (i == n - 1 && reduction >= 1.0e-15f)
                    settled = false;
            }
        // Only when every channel has settled are the gain ballistics reset.
        if (settled)
            gainBallistics.reset();
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply (signal.getWritePointer (ch), gain.getReadPointer (ch), n);
        // The meter smooths the applied gains after the signal has been multiplied.
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                gain.setSample (ch, i, meterBallistics.processSample (ch, gain.getSample (ch, i)));
        // Returns the metered gain at the block's first sample, the mean of channels 0 and 1 in
        // stereo; getGainMeter must match it after each block.
        return signal.getNumChannels() == 1 ? gain.getSample (0, 0) : (gain.getSample (0, 0) + gain.getSample (1, 0)) * 0.5f;
    }

    // Held by reference, so a threshold set on the compressor later changes the reference's
    // reduction too.
    const Compressor<float>& settings;
    juce::dsp::BallisticsFilter<float> detector, gainBallistics, meterBallistics;
};
} // namespace

// Identical output and meter to the plain computation, with the threshold anywhere (also beyond the
// level limits of +-200 dB), a key that is loud, quiet, silent or not finite, and a moving threshold.
TEST (Compressor, MatchesThePlainComputationBitForBit)
{
    // Thresholds inside the level limits, at 0 dB and beyond ±200 dB.
    for (float threshold : { -40.0f, -6.0f, 0.0f, -199.8f, -250.0f, 210.0f })
    {
        Ducker ducker;
        ducker.setThreshold (threshold);
        ducker.setRelease (120.0f);
        ducker.prepare ({ fs, 256, 2 });
        ReferenceCompressor reference (ducker, true, 2);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int block = 0; block < 30; ++block)
        {
            // Every fifth block has a silent key, every third of the rest a loud 1.5, the others a
            // quiet 0.01.
            const auto scale = block % 5 == 0 ? 0.0f : (block % 3 == 0 ? 1.5f : 0.01f);
            if (block == 20)
            {
                // The threshold drops by 12 dB from block 20 on, for the ducker and, through
                // settings, for the reference.
                ducker.setThreshold (threshold - 12.0f);
            }
            juce::AudioBuffer<float> signal (2, 256), key (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    signal.setSample (ch, i, noise (rng));
                    key.setSample (ch, i, noise (rng) * scale);
                }
            // A NaN in block 11's key and an infinity in block 12's.
            if (block == 11)
                key.setSample (1, 100, std::numeric_limits<float>::quiet_NaN());
            if (block == 12)
                key.setSample (0, 3, std::numeric_limits<float>::infinity());

            juce::AudioBuffer<float> expected;
            expected.makeCopyOf (signal);
            const auto meter = reference.process (expected, key);
            runCompressor (ducker, signal, key);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const auto a = signal.getSample (ch, i), b = expected.getSample (ch, i);
                    // NaN never equals itself, so two NaNs also count as a match.
                    ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b))) << threshold << " block " << block << " " << ch << " " << i;
                }
            ASSERT_TRUE (ducker.getGainMeter() == meter || (std::isnan (meter) && std::isnan (ducker.getGainMeter())))
                << threshold << " block " << block;
        }
    }
}

// Keyed by the very block it compresses (in place, also with the key's channels fewer than the
// block's or shorter than it), the compressor must act as it does with a separate copy of the key.
TEST (Compressor, KeyInTheBlockItselfActsAsASeparateCopy)
{
    struct Case { int keyChannels; int keySamples; };
    // A key with both channels at full length, with only the first channel, and with only the
    // first 100 samples.
    for (auto c : { Case { 2, 256 }, Case { 1, 256 }, Case { 2, 100 } })
    {
        Ducker inPlace, copied;
        for (auto* d : { &inPlace, &copied })
        {
            d->setThreshold (-30.0f);
            d->prepare ({ fs, 256, 2 });
        }

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> signal (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    signal.setSample (ch, i, noise (rng) * (ch == 0 ? 0.8f : 0.2f));

            juce::AudioBuffer<float> expected (signal), key (c.keyChannels, c.keySamples);
            for (int ch = 0; ch < c.keyChannels; ++ch)
                key.copyFrom (ch, 0, signal, ch, 0, c.keySamples);
            runCompressor (copied, expected, key);

            juce::dsp::AudioBlock<float> whole (signal);
            // keyView aliases the first channels and samples of the very block being compressed,
            // so key samples overwritten before being read would change the result.
            const auto keyView = whole.getSubsetChannelBlock (0, (size_t) c.keyChannels).getSubBlock (0, (size_t) c.keySamples);
            inPlace.process (juce::dsp::ProcessContextReplacing<float> (whole), juce::dsp::AudioBlock<const float> (keyView));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (expected.getSample (ch, i), signal.getSample (ch, i))
                        << "key " << c.keyChannels << "x" << c.keySamples << " block " << block << " channel " << ch << " sample " << i;
            // Both meters must agree as well.
            EXPECT_EQ (copied.getGainMeter(), inPlace.getGainMeter());
        }
    }
}

// Switching the gain meter off changes nothing in the output, in silence, in steady loud keys or in
// noise, and freezes the meter's last value; switched on again it carries on from there.
TEST (Compressor, GainMeterOffLeavesTheOutputAlone)
{
    Ducker metered, unmetered;
    for (auto* d : { &metered, &unmetered })
    {
        d->setThreshold (-20.0f);
        d->prepare ({ fs, 128, 2 });
    }

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    float frozen = 0.0f;
    for (int block = 0; block < 12; ++block)
    {
        // At block 4 the meter goes off, and the value it held is recorded.
        if (block == 4)
        {
            unmetered.setGainMeterActive (false);
            frozen = unmetered.getGainMeter();
        }
        if (block == 8)
            unmetered.setGainMeterActive (true);

        // Keys cycle through silent, loud (0.9) and quiet (0.05) by block % 3.
        const auto keyScale = block % 3 == 0 ? 0.0f : (block % 3 == 1 ? 0.9f : 0.05f);
        juce::AudioBuffer<float> signal (2, 128), key (2, 128);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
            {
                signal.setSample (ch, i, noise (rng));
                // Block 5's key is a steady 0.05 rather than noise.
                key.setSample (ch, i, block == 5 ? keyScale : noise (rng) * keyScale);
            }
        juce::AudioBuffer<float> other (signal);
        runCompressor (metered, signal, key);
        runCompressor (unmetered, other, key);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (signal.getSample (ch, i), other.getSample (ch, i)) << "block " << block << " " << ch << " " << i;
        // Blocks 4 to 7 must keep the frozen value; after block 8 the meter moves on again; block
        // 8 itself is not checked.
        if (block >= 4 && block < 8)
            EXPECT_EQ (unmetered.getGainMeter(), frozen) << block;
        else if (block > 8)
            EXPECT_NE (unmetered.getGainMeter(), frozen) << block;
    }
}

// A block in two halves, its envelopes stepped by the owner and its samples changed in between, against
// process() on the changed block: the same samples, gain meter and states, block after block, through
// loud and quiet keys, stereo and mono keys and a block shorter than prepared. A block longer than
// prepared is refused untouched.
TEST (Compressor, BlockInTwoHalvesMatchesProcessOnTheChangedBlock)
{
    const juce::dsp::ProcessSpec spec { fs, 256, 2 };
    std::mt19937 random (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int keyChannels : { 2, 1 })
    {
        Ducker halves, whole;
        for (auto* d : { &halves, &whole })
        {
            d->prepare (spec);
            d->setThreshold (-30.0f);
        }
        for (int block = 0; block < 40; ++block)
        {
            // Every fifth block is 100 samples, shorter than the 256 prepared.
            const auto n = block % 5 == 4 ? 100 : 256;
            // Four loud blocks alternate with four quiet ones.
            const auto level = block % 8 < 4 ? 0.8f : 0.001f;
            juce::AudioBuffer<float> key (keyChannels, n), mine (2, n), theirs (2, n);
            for (int ch = 0; ch < keyChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    key.setSample (ch, i, level * noise (random));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    mine.setSample (ch, i, noise (random));
            theirs.makeCopyOf (mine);

            juce::dsp::AudioBlock<float> myBlock (mine);
            // beginBlock accepts a block no longer than prepared and returns true.
            ASSERT_TRUE (halves.beginBlock (myBlock, juce::dsp::AudioBlock<const float> (key)));
            // The owner changes the samples between beginBlock and endBlock, here by halving them.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::multiply (mine.getWritePointer (ch), 0.5f, n);
            // pendingEnvelopes may be null; when present, it is stepped once for each sample
            // index.
            if (auto* envelopes = halves.pendingEnvelopes())
                for (int i = 0; i < n; ++i)
                    envelopes->step (i);
            // endBlock applies the gain to the block as it stands after the change.
            halves.endBlock (myBlock);

            // The whole-block ducker gets the already halved samples, the changed block.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::multiply (theirs.getWritePointer (ch), 0.5f, n);
            runCompressor (whole, theirs, key);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::memcmp (mine.getReadPointer (ch) + i, theirs.getReadPointer (ch) + i, sizeof (float)), 0)
                        << keyChannels << " key channels, block " << block << " channel " << ch << " sample " << i;
            ASSERT_EQ (halves.getGainMeter(), whole.getGainMeter()) << "block " << block;
        }
    }

    Ducker ducker;
    ducker.prepare (spec);
    auto longer = constant (2, 300, 0.5f);
    const auto key = constant (2, 300, 0.9f);
    juce::dsp::AudioBlock<float> block (longer);
    // 300 samples exceed the 256 prepared: beginBlock refuses, no envelopes are pending and the
    // samples stay as they were.
    EXPECT_FALSE (ducker.beginBlock (block, juce::dsp::AudioBlock<const float> (key)));
    EXPECT_EQ (ducker.pendingEnvelopes(), nullptr);
    EXPECT_EQ (longer.getSample (1, 299), 0.5f);
}

// The eight-value level conversions (AVX2) and the four-value ones give the same bits: blocks of every
// length (the eight-value loops leave tails to the four-value ones), keys loud, quiet, silent and not
// finite, with and without a range limit, through both the whole-block step and the two halves the
// reverb steps its envelopes between.
TEST (Compressor, EightValueConversionsMatchTheFourValueOnesBitForBit)
{
    struct Case
    {
        const char* name;
        bool rangeLimit;
        bool halves;
    };
    for (const auto& c : { Case { "whole blocks", false, false }, Case { "range limit", true, false },
                           Case { "two halves", false, true } })
    {
        SCOPED_TRACE (c.name);
        Ducker wide, narrow;
#if defined(__x86_64__) || defined(__i386__)
        // setWidePath (true) returns whether the eight-value path is taken, which here must equal
        // AVX2 support; setWidePath (false) returns false.
        EXPECT_EQ (wide.setWidePath (true), (bool) __builtin_cpu_supports ("avx2"));
#endif
        EXPECT_FALSE (narrow.setWidePath (false));
        for (auto* d : { &wide, &narrow })
        {
            d->prepare ({ fs, 256, 2 });
            d->setRangeLimit (c.rangeLimit);
            // A 9 dB range, which caps the reduction only in the range-limit case.
            d->setRange (9.0f);
        }

        std::mt19937 rng (17);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int block = 0; block < 80; ++block)
        {
            // Lengths 1, 38, 75 and so on up to 256, so blocks with and without tails beyond a
            // multiple of eight both occur.
            const auto n = 1 + (block * 37) % 256;
            // Keys silent, loud (2.0), very quiet (0.003) or moderate (0.3) by block.
            const auto scale = block % 6 == 0 ? 0.0f : (block % 4 == 0 ? 2.0f : (block % 3 == 0 ? 0.003f : 0.3f));
            // The threshold steps from -6 dB down to -42 dB in 6 dB steps, set on both duckers
            // before each block.
            const auto threshold = -6.0f - 6.0f * (float) (block % 7);
            juce::AudioBuffer<float> key (2, n), mine (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    key.setSample (ch, i, noise (rng) * scale);
                    mine.setSample (ch, i, noise (rng));
                }
            if (block == 31)
                key.setSample (1, n / 2, std::numeric_limits<float>::quiet_NaN());
            if (block == 45)
                key.setSample (0, 0, -std::numeric_limits<float>::infinity());
            juce::AudioBuffer<float> theirs;
            theirs.makeCopyOf (mine);

            // Both duckers take the same path with the same key, each on its own copy of the
            // signal.
            for (auto [d, signal] : { std::pair { &wide, &mine }, std::pair { &narrow, &theirs } })
            {
                d->setThreshold (threshold);
                juce::dsp::AudioBlock<float> audio (*signal);
                if (! c.halves)
                {
                    d->process (juce::dsp::ProcessContextReplacing<float> (audio), juce::dsp::AudioBlock<const float> (key));
                }
                else if (d->beginBlock (audio, juce::dsp::AudioBlock<const float> (key)))
                {
                    if (auto* envelopes = d->pendingEnvelopes())
                        for (int i = 0; i < n; ++i)
                            envelopes->step (i);
                    d->endBlock (audio);
                }
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::memcmp (mine.getReadPointer (ch) + i, theirs.getReadPointer (ch) + i, sizeof (float)), 0)
                        << "block " << block << " channel " << ch << " sample " << i << ": " << mine.getSample (ch, i)
                        << " against " << theirs.getSample (ch, i);
            const auto wideMeter = wide.getGainMeter(), narrowMeter = narrow.getGainMeter();
            // The meters are compared bit for bit as well.
            ASSERT_EQ (std::memcmp (&wideMeter, &narrowMeter, sizeof (float)), 0) << "block " << block;
        }
    }
}
