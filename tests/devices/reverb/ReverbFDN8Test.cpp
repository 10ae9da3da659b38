/*
 * Unit tests of ReverbFDN8, alone and through the reverbtails::Network wrapper. They cover the
 * percent controls' mapping, line gains from length, the room-scale glide, the mono and
 * double-precision paths, reset, unusable settings, and lines shorter than a sample. Three tests
 * check bit-for-bit matches: a reset network against one that only heard silence, a network that
 * swept deep once against one that never did, and rings sized for the longest room against default
 * ones. Networks are prepared through MixableEffectBase::prepare and stepped sample by sample or
 * in blocks.
 */
#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using Tarsk::ReverbFDN8;

namespace
{
// Calls the base-class prepare with a 4096-sample maximum block and two channels, and returns the
// network so calls can be chained.
ReverbFDN8& prepared (ReverbFDN8& fdn, double rate)
{
    fdn.MixableEffectBase::prepare ({ rate, 4096, 2 });
    return fdn;
}

// Steps the network on silence; updates run as the network itself schedules them.
void runSilence (ReverbFDN8& fdn, int samples)
{
    for (int i = 0; i < samples; ++i)
    {
        float l = 0.0f, r = 0.0f;
        fdn.processSample (l, r);
    }
}
} // namespace

TEST (ReverbFDN8, PercentControlsMapToLengthRoomScaleAndHoldGain)
{
    struct Case
    {
        double percent, lengthMs, roomScale, holdGain;
    };
    // Length maps at 65 ms per percent and room scale as 0.2 × 25^(percent/100), so 0, 50 and 100
    // give 0.2, 1 and 5. Hold gain starts at 1.016 and is already at 1.022 by 50, with 5 % sitting
    // 0.6 of the way up.
    const Case cases[] = {
        { 0.0, 0.0, 0.2, 1.016 },
        { 5.0, 325.0, std::pow (25.0, 0.05) * 0.2, 1.016 + 0.6 * 0.006 },
        { 50.0, 3250.0, 1.0, 1.022 },
        { 100.0, 6500.0, 5.0, 1.022 },
    };
    for (const auto& c : cases)
    {
        ReverbFDN8 fdn;
        fdn.setLength (c.percent);
        fdn.setRoomSize (c.percent);
        EXPECT_NEAR (fdn.getLengthMs(), c.lengthMs, 1.0e-9);
        EXPECT_NEAR (fdn.getRoomScale(), c.roomScale, 1.0e-12);
        EXPECT_NEAR (fdn.getHoldGain(), c.holdGain, 1.0e-12);
        // Setting either control must flag that an update is pending.
        EXPECT_TRUE (fdn.needsUpdate());
    }
}

// Each line loses 60 dB in `length` ms: gain = 0.001^(scale x base / length).
TEST (ReverbFDN8, LineGainsFollowLengthAndZeroLengthOpensTheLoop)
{
    for (double rate : { 44100.0, 48000.0 })
        for (double lengthMs : { 0.0, -10.0, 160.0, 1000.0, 25000.0 })
        {
            ReverbFDN8 fdn;
            prepared (fdn, rate);
            fdn.setLengthMs (lengthMs);
            fdn.requestUpdate();
            runSilence (fdn, (int) rate); // room smoother settles on 1
            for (int k = 0; k < ReverbFDN8::numPairs; ++k)
            {
                // Lengths of zero or below expect gain 0 rather than pow with a zero or negative
                // divisor. For a positive length, a line with a 50 ms base at 1000 ms would get
                // 0.001^0.05 ≈ 0.708.
                const auto expectedL = lengthMs > 0.0 ? std::pow (0.001, ReverbFDN8::leftBaseMs[(size_t) k] / lengthMs) : 0.0;
                const auto expectedR = lengthMs > 0.0 ? std::pow (0.001, ReverbFDN8::rightBaseMs[(size_t) k] / lengthMs) : 0.0;
                EXPECT_NEAR (fdn.getLeftGain (k), expectedL, 1.0e-12) << lengthMs;
                EXPECT_NEAR (fdn.getRightGain (k), expectedR, 1.0e-12) << lengthMs;
            }
        }
}

TEST (ReverbFDN8, ZeroLengthLeavesOnlyTheFirstPass)
{
    reverbtails::Network net (48000.0);
    std::vector<float> l, r;
    reverbtails::render (net, 48000.0, 3.0, 0.5, [] (double) { return std::pair<float, bool> { 0.0f, false }; }, l, r);
    // At 48 kHz a window of 4800 samples is 0.1 s, so window 4 starts 0.4 s in and window 10
    // starts 1 s in.
    const auto levels = reverbtails::windowLevelsDb (l, r, 4800);
    EXPECT_GT (levels[4], -40.0);                   // the burst passes once
    for (size_t w = 10; w < levels.size(); ++w)     // 0.5 s after it, nothing recirculates
        EXPECT_LT (levels[w], -200.0) << w;
}

TEST (ReverbFDN8, RoomScaleStepGlidesOverAboutAHundredMilliseconds)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        ReverbFDN8 fdn;
        prepared (fdn, rate);
        runSilence (fdn, (int) rate / 10);
        fdn.setRoomScale (2.0);
        fdn.requestUpdate();

        // After 20 ms the scale must lie between 1.1 and 1.9 on its way from 1 to 2, and the first
        // left delay must already follow the smoothed value rather than the target.
        runSilence (fdn, (int) (rate * 0.02));
        const auto early = fdn.getSmoothedRoomScale();
        EXPECT_GT (early, 1.1);
        EXPECT_LT (early, 1.9);
        EXPECT_NEAR (fdn.getLeftDelayMs (0), ReverbFDN8::leftBaseMs[0] * early, 1.0e-9);

        runSilence (fdn, (int) (rate * 0.08)); // 100 ms in: within 1 % of the distance
        EXPECT_NEAR (fdn.getSmoothedRoomScale(), 2.0, 0.011);
        runSilence (fdn, (int) (rate * 1.5)); // the last bits of double precision take longer
        // Exact equality: the smoother must land on the target itself. After that, needsUpdate
        // clears and the last right delay is exactly its base times 2.
        EXPECT_EQ (fdn.getSmoothedRoomScale(), 2.0);
        EXPECT_FALSE (fdn.needsUpdate());
        EXPECT_EQ (fdn.getRightDelayMs (7), ReverbFDN8::rightBaseMs[7] * 2.0);
    }
}

TEST (ReverbFDN8, IdenticalSidesStillGiveDifferentOutputs)
{
    reverbtails::Network net (44100.0);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::Random random (3);
    for (int i = 0; i < 4096; ++i)
    {
        const auto x = random.nextFloat() - 0.5f;
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    // Both channels carry the same noise, yet the outputs must differ by more than a tenth of the
    // left output's energy.
    net.process (buffer, 2000.0f, false);
    double difference = 0.0, energy = 0.0;
    for (int i = 0; i < 4096; ++i)
    {
        const auto d = buffer.getSample (0, i) - buffer.getSample (1, i);
        difference += d * d;
        energy += buffer.getSample (0, i) * buffer.getSample (0, i);
    }
    EXPECT_GT (difference, 0.1 * energy);
}

// A one-channel buffer feeds the sample to both sides and keeps the right output.
TEST (ReverbFDN8, OneChannelBufferKeepsTheRightOutput)
{
    ReverbFDN8 mono, pairs;
    prepared (mono, 48000.0);
    prepared (pairs, 48000.0);
    for (auto* fdn : { &mono, &pairs })
    {
        fdn->setDampHi (5000.0);
        fdn->setDampLo (80.0);
        fdn->setDetuneDepth (3.0);
    }
    juce::AudioBuffer<float> buffer (1, 2048);
    juce::Random random (5);
    for (int i = 0; i < 2048; ++i)
        buffer.setSample (0, i, random.nextFloat() - 0.5f);
    juce::AudioBuffer<float> input (buffer);
    // processBuffer on one channel is compared with processSample fed that sample on both sides,
    // keeping r; ASSERT_EQ demands exact float equality.
    mono.processBuffer (buffer);
    for (int i = 0; i < 2048; ++i)
    {
        float l = input.getSample (0, i), r = l;
        pairs.processSample (l, r);
        ASSERT_EQ (buffer.getSample (0, i), r) << i;
    }
}

TEST (ReverbFDN8, DoubleAndFloatSamplesRunTheSameNetwork)
{
    ReverbFDN8 a, b;
    prepared (a, 44100.0);
    prepared (b, 44100.0);
    juce::Random random (9);
    for (int i = 0; i < 20000; ++i)
    {
        // A tenth of a second of noise, then silence, with the right side the negation of the
        // left; float and double paths must stay within 1e-6 through the decay.
        const auto x = i < 4410 ? random.nextFloat() - 0.5f : 0.0f;
        float fl = x, fr = -x;
        double dl = x, dr = -x;
        a.processSample (fl, fr);
        b.processSample (dl, dr);
        ASSERT_NEAR (fl, dl, 1.0e-6) << i;
        ASSERT_NEAR (fr, dr, 1.0e-6) << i;
    }
}

TEST (ReverbFDN8, ResetSilencesTheTailAtOnce)
{
    reverbtails::Network net (48000.0);
    std::vector<float> l, r;
    reverbtails::render (net, 48000.0, 0.5, 0.5, [] (double) { return std::pair<float, bool> { 5000.0f, false }; }, l, r);
    // Reset comes straight after a tail rendered at 5000 ms, and the next 512 silent samples must
    // all be exactly 0.
    net.fdn.reset();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    net.process (buffer, 5000.0f, false);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
}

TEST (ReverbFDN8, UnusableSettingsKeepTheOutputFinite)
{
    reverbtails::Network net (44100.0);
    // The setters get a NaN, an infinity, a negative scale and a huge speed; 44100 samples with a
    // unit click every 100 must all stay finite.
    net.fdn.setLengthMs (std::nan (""));
    net.fdn.setRoomScale (std::numeric_limits<double>::infinity());
    net.fdn.setRoomScale (-3.0);
    net.fdn.setHoldGain (std::nan (""));
    net.fdn.setDetuneDepth (std::nan (""));
    net.fdn.setDampHi (std::nan (""));
    net.fdn.setDetuneSpeed (1.0e12);
    net.fdn.requestUpdate();
    for (int i = 0; i < 44100; ++i)
    {
        float l = i % 100 == 0 ? 1.0f : 0.0f, r = l;
        net.fdn.processSample (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
    }
}

// Room scale 0 leaves every line and, with depth 0, every detune under one sample: each pair then
// passes the current input, so both outputs are 0.35 x eight times the damped input of their side.
TEST (ReverbFDN8, LinesUnderOneSamplePassTheCurrentInput)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        ReverbFDN8 fdn;
        fdn.setDampHi (5000.0);
        fdn.setDampLo (80.0);
        fdn.setDetuneDepth (0.0);
        prepared (fdn, rate);
        fdn.setLengthMs (50.0);
        fdn.setRoomScale (0.0);
        fdn.requestUpdate();
        runSilence (fdn, (int) (rate * 2.0)); // the room glides to within a hair of 0
        for (int k = 0; k < ReverbFDN8::numPairs; ++k)
        {
            // ms × rate × 0.001 converts each delay to samples.
            ASSERT_LT (fdn.getLeftDelayMs (k) * rate * 0.001, 1.0e-20);
            ASSERT_LT (fdn.getRightDelayMs (k) * rate * 0.001, 1.0e-20);
        }
        // The reset clears whatever the two seconds of gliding left behind before the exact
        // comparison starts.
        fdn.reset();

        // One set of reference filters per side, in double precision, applied in the order the
        // expected output uses: the 5000 Hz low-pass, then the 80 Hz high-pass.
        OnePoleFilter lowPass[2] = { { OnePoleFilter::Type::lowPass, 5000.0 }, { OnePoleFilter::Type::lowPass, 5000.0 } };
        OnePoleFilter highPass[2] = { { OnePoleFilter::Type::highPass, 80.0 }, { OnePoleFilter::Type::highPass, 80.0 } };
        for (auto* f : { &lowPass[0], &lowPass[1], &highPass[0], &highPass[1] })
            f->setSampleRate (rate);

        juce::Random random (21);
        for (int i = 0; i < 4000; ++i)
        {
            const float in[2] = { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f };
            float l = in[0], r = in[1];
            fdn.processSample (l, r);
            for (int side = 0; side < 2; ++side)
            {
                const auto damped = highPass[side].process (lowPass[side].process ((double) in[side]));
                double sum = 0.0;
                for (int k = 0; k < ReverbFDN8::numPairs; ++k)
                    sum += damped;
                // The sum adds the damped value once per pair, e.g. a damped 0.1 over eight pairs
                // gives 0.35 × 0.8 = 0.28. The comparison is exact after rounding to float.
                ASSERT_EQ (side == 0 ? l : r, (float) (0.35 * sum)) << rate << " Hz, sample " << i << ", side " << side;
            }
        }
    }
}

// A reset must sound exactly like clearing every ring: a network reset mid-tail has to match,
// sample for sample, one whose rings only ever held silence, through room glides (reads reaching
// further back), detune sweeps, hold, a second reset and the whole second in which stale slots remain.
TEST (ReverbFDN8, ResetMatchesAFullClearBitForBit)
{
    struct Case
    {
        const char* name;
        double rate;
        int samplesBeforeReset;
        double roomAfterReset;
        bool holdAfterReset;
        int secondResetAt; // samples after the first reset, or -1
    };
    const Case cases[] = {
        { "short tail, room grows", 48000.0, 9000, 12.0, false, -1 },
        { "ring already wrapped", 44100.0, 70000, 3.0, false, -1 },
        { "held after reset", 48000.0, 30000, 2.0, true, -1 },
        { "reset again while fresh", 48000.0, 60000, 8.0, false, 7000 },
    };
    for (const auto& c : cases)
    {
        ReverbFDN8 tail, clear;
        for (auto* fdn : { &tail, &clear })
        {
            fdn->setDampHi (7000.0);
            fdn->setDampLo (50.0);
            fdn->setDetuneDepth (12.0);
            fdn->setDetuneSpeed (0.7);
            prepared (*fdn, c.rate);
            fdn->setLengthMs (5000.0);
            fdn->setRoomScale (1.5);
            fdn->requestUpdate();
        }

        juce::Random random (5);
        for (int i = 0; i < c.samplesBeforeReset; ++i)
        {
            float l = random.nextFloat() - 0.5f, r = random.nextFloat() - 0.5f;
            tail.processSample (l, r);
            float sl = 0.0f, sr = 0.0f;
            clear.processSample (sl, sr);
        }
        // Only tail is reset; clear has heard nothing but silence, so it stands for a network
        // whose rings were cleared.
        tail.reset();
        for (auto* fdn : { &tail, &clear })
        {
            // Both networks get the same room and hold after the reset, so the room's glide and
            // the hold are part of what must match.
            fdn->setRoomScale (c.roomAfterReset);
            fdn->setHold (c.holdAfterReset);
            fdn->requestUpdate();
        }

        for (int i = 0; i < (int) (c.rate * 1.5); ++i)
        {
            if (i == c.secondResetAt)
                tail.reset();
            // Until the last reset the reference hears only silence.
            const auto compared = i >= std::max (0, c.secondResetAt);
            const auto x = random.nextFloat() - 0.5f;
            float l = x, r = -0.5f * x, cl = compared ? l : 0.0f, cr = compared ? r : 0.0f;
            tail.processSample (l, r);
            clear.processSample (cl, cr);
            if (compared)
            {
                ASSERT_EQ (l, cl) << c.name << ", sample " << i;
                ASSERT_EQ (r, cr) << c.name << ", sample " << i;
            }
        }
    }
}

// A sweep made deeper while the tail rings reaches further back into the detune rings. A network
// that swept deep for one silent sample before (which changes nothing it holds) must give the same
// bits as one that never did, before and after the change.
TEST (ReverbFDN8, DeeperDetuneMidTailReadsWhatTheRingsHold)
{
    constexpr double rate = 48000.0;
    ReverbFDN8 grown, deepFirst;
    for (auto* fdn : { &grown, &deepFirst })
    {
        prepared (*fdn, rate);
        fdn->setLengthMs (4000.0);
        fdn->setDetuneSpeed (0.7);
    }
    // deepFirst sweeps at depth 90 for one silent sample while grown runs at depth 2. Both then
    // run at 2, so any later difference can come only from that deep step.
    deepFirst.setDetuneDepth (90.0);
    grown.setDetuneDepth (2.0);
    runSilence (deepFirst, 1);
    runSilence (grown, 1);
    deepFirst.setDetuneDepth (2.0);

    juce::Random random (58);
    std::vector<float> a[2] { std::vector<float> (2048), std::vector<float> (2048) };
    std::vector<float> b[2] { std::vector<float> (2048), std::vector<float> (2048) };
    for (int block = 0; block < 60; ++block)
    {
        // Both networks deepen to 60 at the same block, 40 × 2048 = 81920 samples in.
        if (block == 40) // after 1.7 s: the 100 ms rings have wrapped many times
            for (auto* fdn : { &grown, &deepFirst })
                fdn->setDetuneDepth (60.0);
        for (size_t i = 0; i < 2048; ++i)
        {
            // Noise for the first 50 blocks and silence for the last 10, identical on both
            // networks.
            a[0][i] = b[0][i] = block < 50 ? random.nextFloat() - 0.5f : 0.0f;
            a[1][i] = b[1][i] = block < 50 ? random.nextFloat() - 0.5f : 0.0f;
        }
        grown.process (a[0].data(), a[1].data(), 2048);
        deepFirst.process (b[0].data(), b[1].data(), 2048);
        for (size_t ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (a[ch].data(), b[ch].data(), 2048 * sizeof (float)), 0) << "block " << block << ", channel " << ch;
    }
}

// Lines sized for the longest room read exactly what second-long lines read, up to that room.
TEST (ReverbFDN8, LinesSizedForTheLongestRoomSoundAsSecondLongLines)
{
    // The exponent is formed in float and widened to double; 25^0.72 × 0.2 is about 2.03.
    const double longest = std::pow (25.0, (double) (1.0f * 0.9f * 0.8f)) * 0.2; // the reverb's largest size
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double scale : { longest, 1.0, 0.2 })
        {
            ReverbFDN8 sized, second;
            // Only sized is told the longest room scale, before prepare; second keeps its default
            // lines, and the three scales tested go no higher than that longest one.
            sized.setLongestRoomScale (longest);
            for (auto* fdn : { &sized, &second })
            {
                prepared (*fdn, rate);
                fdn->setLengthMs (3000.0);
                fdn->setRoomScale (scale);
                fdn->requestUpdate();
            }
            juce::Random random (7);
            std::vector<float> a[2] { std::vector<float> (1024), std::vector<float> (1024) };
            std::vector<float> b[2] { std::vector<float> (1024), std::vector<float> (1024) };
            for (int block = 0; block < (int) (rate * 1.5) / 1024; ++block)
            {
                for (size_t i = 0; i < 1024; ++i)
                {
                    // Noise for the first 20 blocks of 1024, then silence until about 1.5 s.
                    a[0][i] = b[0][i] = block < 20 ? random.nextFloat() - 0.5f : 0.0f;
                    a[1][i] = b[1][i] = block < 20 ? random.nextFloat() - 0.5f : 0.0f;
                }
                sized.process (a[0].data(), a[1].data(), 1024);
                second.process (b[0].data(), b[1].data(), 1024);
                for (size_t ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (std::memcmp (a[ch].data(), b[ch].data(), 1024 * sizeof (float)), 0)
                        << rate << " Hz, scale " << scale << ", block " << block;
            }
        }
}
