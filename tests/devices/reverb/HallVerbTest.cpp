/*
 * Exercises the hall tail two ways: processSizes feeds one block of silence with per-sample size,
 * length and cutoff blocks so the derived state can be read back, and the reverbtails::Hall
 * wrapper drives audio through it. The derived room value, feedback gain and delay scale are
 * checked against closed-form formulas, then the sixteen-sample boundary at which size changes are
 * taken, the shortest delay, left/right decorrelation, the one-channel output, clearing and
 * finiteness under unusable parameter values.
 */
#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <cmath>

using Hall = Tarsk::HallVerb<2, 4, 2>;

namespace
{
// Processes n samples of silence with a size block that switches from `first` to `then` at `switchAt`.
void processSizes (Hall& hall, int n, float first, float then, int switchAt, float lengthMs = 1000.0f)
{
    // Only size varies over the block; length, the 20 Hz low cut and the 22 kHz high cut stay
    // fixed, and the audio is cleared so the hall receives silence while the tests inspect its
    // state.
    std::vector<float> size ((size_t) n), length ((size_t) n, lengthMs), low ((size_t) n, 20.0f), high ((size_t) n, 22000.0f);
    for (int i = 0; i < n; ++i)
        size[(size_t) i] = i < switchAt ? first : then;
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    // The four parameter blocks are one-channel AudioBlocks over these pointers, passed in the
    // order size, length, low cut, high cut.
    float* p[] = { size.data(), length.data(), low.data(), high.data() };
    hall.process (juce::dsp::ProcessContextReplacing<float> (block),
                  juce::dsp::AudioBlock<float> (p, 1, (size_t) n), juce::dsp::AudioBlock<float> (p + 1, 1, (size_t) n),
                  juce::dsp::AudioBlock<float> (p + 2, 1, (size_t) n), juce::dsp::AudioBlock<float> (p + 3, 1, (size_t) n));
}

// Expected room value for a size, computed in float: 0 gives 15, 0.3 gives 34.5 and 0.72 gives
// 61.8, within float rounding of the multiply and divide by 0.8.
double roomValueFor (float size) { return (double) (((size * 0.8f) * 65.0f) / 0.8f + 15.0f); }
} // namespace

// Each connection loses 60 dB in length / (room delay scale x 200 ms).
TEST (HallVerb, FeedbackGainFollowsRoomAndLength)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float size : { 0.0f, 0.3f, 0.72f })
            for (float lengthMs : { 160.0f, 1000.0f, 25000.0f })
            {
                Hall hall;
                hall.prepare ({ rate, 4096, 2 });
                // With switchAt 0 every sample carries `size`, and 32 samples span the
                // sixteen-sample boundaries at 0 and 16.
                processSizes (hall, 32, size, size, 0, lengthMs);
                // Worked case: size 0.3 gives room 34.5, p = 25^0.345 ≈ 3.04, delay scale ≈ 0.607,
                // and for 1000 ms a feedback gain of 0.001^0.121 ≈ 0.43.
                const auto p = std::pow (25.0, roomValueFor (size) / 100.0);
                EXPECT_NEAR (hall.getRoomValue(), roomValueFor (size), 1.0e-9);
                EXPECT_NEAR (hall.getFeedbackGain(), std::pow (0.001, p * 0.2 * 200.0 / lengthMs), 1.0e-9);
                EXPECT_FLOAT_EQ (hall.getDelayScale(), (float) (p * 0.2));
            }
}

TEST (HallVerb, SizeChangeWaitsForTheNextSixteenSampleBoundary)
{
    Hall hall;
    hall.prepare ({ 48000.0, 4096, 2 });
    // The switch to 0.6 comes at sample 1 and no boundary follows within these 16 samples, so the
    // room is expected to stay at the value for 0.1.
    processSizes (hall, 16, 0.1f, 0.6f, 1); // the change lands mid-stretch
    EXPECT_NEAR (hall.getRoomValue(), roomValueFor (0.1f), 1.0e-9);
    // Here the 0.6 value arrives exactly on sample 16, a boundary, so the room follows it.
    processSizes (hall, 17, 0.1f, 0.6f, 16); // sample 16 is a boundary
    EXPECT_NEAR (hall.getRoomValue(), roomValueFor (0.6f), 1.0e-9);
}

TEST (HallVerb, ShortestDelayStaysAboveFifteenMillisecondsOverTheSizeRange)
{
    Hall hall;
    hall.prepare ({ 44100.0, 4096, 2 });
    for (float size : { 0.0f, 0.36f, 0.72f })
    {
        processSizes (hall, 16, size, size, 0);
        // Every delay line is checked at the smallest, middle and largest size the device can
        // send.
        for (int j = 0; j < Hall::numDelays; ++j)
            EXPECT_GT (hall.getDelays().getDelayMs (j), 15.0f) << size;
    }
}

TEST (HallVerb, IdenticalSidesStillGiveDifferentOutputs)
{
    reverbtails::Hall hall (44100.0);
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::Random random (3);
    for (int i = 0; i < 8192; ++i)
    {
        // The same noise feeds both sides, so any left/right difference must come from the hall;
        // the test asks for difference energy above a tenth of the left energy.
        const auto x = random.nextFloat() - 0.5f;
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    hall.process (buffer, 2000.0f, false);
    double difference = 0.0, energy = 0.0;
    for (int i = 0; i < 8192; ++i)
    {
        const auto d = buffer.getSample (0, i) - buffer.getSample (1, i);
        difference += d * d;
        energy += buffer.getSample (0, i) * buffer.getSample (0, i);
    }
    EXPECT_GT (difference, 0.1 * energy);
}

TEST (HallVerb, OneChannelBlockKeepsTheRightOutput)
{
    // A mono hall and a stereo hall fed identical channels must agree exactly: the single output
    // channel equals the stereo right channel.
    reverbtails::Hall mono (48000.0), stereo (48000.0);
    juce::AudioBuffer<float> one (1, 4096), two (2, 4096);
    juce::Random random (4);
    for (int i = 0; i < 4096; ++i)
    {
        const auto x = random.nextFloat() - 0.5f;
        one.setSample (0, i, x);
        two.setSample (0, i, x);
        two.setSample (1, i, x);
    }
    mono.process (one, 1500.0f, false);
    stereo.process (two, 1500.0f, false);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (1, i)) << i;
}

TEST (HallVerb, ClearingSilencesTheTailAtOnce)
{
    reverbtails::Hall hall (44100.0);
    std::vector<float> l, r;
    // Half a second of rendering fills the tail; after clear the next silent block must be exactly
    // zero in both channels, with no decay.
    reverbtails::render (hall, 44100.0, 0.5, 0.5, [] (double) { return std::pair<float, bool> { 5000.0f, false }; }, l, r);
    hall.hall.clear();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    hall.process (buffer, 5000.0f, false);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
}

TEST (HallVerb, UnusableParameterValuesKeepTheOutputFinite)
{
    reverbtails::Hall hall (44100.0);
    juce::AudioBuffer<float> buffer (2, 512);
    // Each value goes to length and the three trailing parameters at once, with a click every 64
    // samples keeping the hall excited; the same hall runs every pass, so state left by one value
    // carries into the next.
    const float odd[] = { std::nanf (""), -1.0f, 1.0e9f, std::numeric_limits<float>::infinity(), 0.0f };
    for (float v : odd)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, i % 64 == 0 ? 0.5f : 0.0f);
        hall.process (buffer, v, false, v, v, v);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << v;
    }
}
