#include "devices/reverb/ThiranDelay.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

// The pre-delay must give exactly what juce::dsp::DelayLine<float, Thiran> gives when each sample
// is pushed and then popped with the frame's delay: swept, stepped, whole-sample, clamped delays.
TEST (ThiranDelay, MatchesJuceThiranDelayLineSampleForSample)
{
    struct Case
    {
        const char* name;
        double rate;
        float (*delayAt) (int i, float maxDelay);
    };
    const Case cases[] = {
        { "slow sweep", 44100.0, [] (int i, float) { return 300.0f + 250.0f * std::sin ((float) i * 0.0007f); } },
        { "steps", 48000.0, [] (int i, float) { return (float) ((i / 700) % 5) * 113.37f; } },
        { "whole samples", 22050.0, [] (int i, float) { return (float) ((i / 50) % 40); } },
        { "fast jitter under two samples", 96000.0, [] (int i, float) { return (float) (i % 7) * 0.3f; } },
        { "full length and beyond", 22050.0, [] (int i, float maxDelay) { return i % 3000 < 1500 ? maxDelay : maxDelay - 0.5f; } },
    };

    for (const auto& c : cases)
    {
        const int channels = 2;
        const int maxDelay = (int) c.rate + 1;
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> reference;
        reference.prepare ({ c.rate, 512, (juce::uint32) channels });
        reference.setMaximumDelayInSamples (maxDelay);
        ThiranDelay delay;
        delay.prepare (channels, maxDelay);
        ASSERT_EQ (delay.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        juce::Random random (11);
        for (int i = 0; i < 3 * maxDelay; ++i)
        {
            const auto d = juce::jlimit (0.0f, (float) delay.getMaximumDelayInSamples(), c.delayAt (i, (float) delay.getMaximumDelayInSamples()));
            delay.setDelay (d);
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto x = random.nextFloat() - 0.5f;
                reference.pushSample (ch, x);
                const auto expected = reference.popSample (ch, d, true);
                ASSERT_EQ (delay.process (ch, x), expected) << c.name << ", sample " << i << ", channel " << ch;
            }
        }
    }
}

// Channels keep their own positions: a channel left out for a while picks up where it stopped.
TEST (ThiranDelay, ChannelsAdvanceOnlyWhenProcessed)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> reference;
    reference.prepare ({ 48000.0, 512, 2 });
    reference.setMaximumDelayInSamples (1000);
    ThiranDelay delay;
    delay.prepare (2, 1000);

    for (int i = 0; i < 3000; ++i)
    {
        const auto d = 10.25f + (float) (i % 100);
        delay.setDelay (d);
        const int channels = (i / 400) % 2 == 0 ? 2 : 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = (float) ((i * 7 + ch * 3) % 23) - 11.0f;
            reference.pushSample (ch, x);
            ASSERT_EQ (delay.process (ch, x), reference.popSample (ch, d, true)) << i << " " << ch;
        }
    }
}

// A run of samples at one delay gives what pushing and popping each of them gives, whatever the runs'
// lengths, with the channels' runs interleaved.
TEST (ThiranDelay, RunsAtOneDelayMatchJuceThiranDelayLine)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> reference;
    reference.prepare ({ 48000.0, 512, 2 });
    reference.setMaximumDelayInSamples (2000);
    ThiranDelay delay;
    delay.prepare (2, 2000);

    juce::Random random (5);
    for (int run = 0; run < 400; ++run)
    {
        const auto length = 1 + random.nextInt (37);
        const auto d = run % 3 == 0 ? (float) random.nextInt (40) : random.nextFloat() * 1999.0f;
        delay.setDelay (d);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> x ((size_t) length), expected ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                x[(size_t) i] = random.nextFloat() - 0.5f;
                reference.pushSample (ch, x[(size_t) i]);
                expected[(size_t) i] = reference.popSample (ch, d, true);
            }
            delay.processRun (ch, x.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (x[(size_t) i], expected[(size_t) i]) << "run " << run << ", channel " << ch << ", sample " << i;
        }
    }
}

// Runs at a delay of 0 only record their samples; every run must give the bits of a sample at a time
// through process(), also into and out of a delay of 0: across the ring's end, at the longest delay,
// in runs longer than the delay, and with negative zeros and differences too large for a float.
TEST (ThiranDelay, RunsGiveTheBitsOfSingleSamples)
{
    constexpr int maxDelay = 600;
    ThiranDelay runs, samples;
    runs.prepare (2, maxDelay);
    samples.prepare (2, maxDelay);

    const float delays[] = { 0.0f, 1.0f, 7.0f, 600.0f, 599.0f, 2.5f, 48.0f, 0.0f, 1200.0f, 333.0f };
    juce::Random random (9);
    for (int run = 0; run < 600; ++run)
    {
        const auto d = delays[(size_t) (run / 3) % std::size (delays)];
        const auto length = 1 + random.nextInt (run % 5 == 0 ? 1500 : 90);
        runs.setDelay (d);
        samples.setDelay (d);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> x ((size_t) length), expected ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                const auto kind = (run / 7 + i / 50) % 6;
                auto value = random.nextFloat() - 0.5f;
                if (kind == 1)
                    value = i % 2 == 0 ? -0.0f : 0.0f;
                if (kind == 2)
                    value = (i % 2 == 0 ? 3.0e38f : -3.0e38f);
                if (kind == 3)
                    value = -0.0f;
                x[(size_t) i] = value;
                expected[(size_t) i] = samples.process (ch, value);
            }
            runs.processRun (ch, x.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (std::memcmp (&x[(size_t) i], &expected[(size_t) i], sizeof (float)), 0)
                    << "run " << run << ", delay " << d << ", channel " << ch << ", sample " << i << ": " << x[(size_t) i]
                    << " against " << expected[(size_t) i];
        }
    }
}

// Stereo runs give the bits of each channel's own runs, and hand exactly those frames on in order:
// fractional, whole and zero delays, the longest delay (too long for a run to be recorded first), runs
// across the ring's end, and channels whose positions differ after one of them ran alone.
TEST (ThiranDelay, StereoRunsGiveTheBitsOfChannelRuns)
{
    constexpr int maxDelay = 700;
    ThiranDelay stereo, channels;
    stereo.prepare (2, maxDelay);
    channels.prepare (2, maxDelay);

    const float delays[] = { 37.3f, 0.0f, 1.0f, 699.5f, 700.0f, 2.25f, 120.0f, 450.8f, 685.1f };
    juce::Random random (17);
    for (int run = 0; run < 500; ++run)
    {
        const auto d = delays[(size_t) (run / 4) % std::size (delays)];
        const auto length = 1 + random.nextInt (run % 6 == 0 ? 1600 : 120);
        stereo.setDelay (d);
        channels.setDelay (d);

        std::vector<float> left ((size_t) length), right ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = random.nextFloat() - 0.5f;
            right[(size_t) i] = run % 9 == 0 ? -0.0f : random.nextFloat() * 2.0f - 1.0f;
        }
        auto expectedLeft = left, expectedRight = right;

        if (run % 50 == 49)
        {
            // The left channel runs alone: the two channels' positions part.
            stereo.processRun (0, left.data(), length);
            channels.processRun (0, expectedLeft.data(), length);
        }
        else if (run % 2 == 0)
        {
            stereo.processStereoRun (left.data(), right.data(), length);
            channels.processRun (0, expectedLeft.data(), length);
            channels.processRun (1, expectedRight.data(), length);
        }
        else
        {
            std::vector<float> handedLeft, handedRight;
            stereo.processStereoRun (left.data(), right.data(), length, [&] (float l, float r) {
                handedLeft.push_back (l);
                handedRight.push_back (r);
            });
            ASSERT_EQ (handedLeft.size(), (size_t) length) << "run " << run << ", delay " << d;
            ASSERT_EQ (std::memcmp (handedLeft.data(), left.data(), sizeof (float) * (size_t) length), 0) << "run " << run;
            ASSERT_EQ (std::memcmp (handedRight.data(), right.data(), sizeof (float) * (size_t) length), 0) << "run " << run;
            channels.processRun (0, expectedLeft.data(), length);
            channels.processRun (1, expectedRight.data(), length);
        }

        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (std::memcmp (&left[(size_t) i], &expectedLeft[(size_t) i], sizeof (float)), 0)
                << "run " << run << ", delay " << d << ", left sample " << i;
            ASSERT_EQ (std::memcmp (&right[(size_t) i], &expectedRight[(size_t) i], sizeof (float)), 0)
                << "run " << run << ", delay " << d << ", right sample " << i;
        }
    }
}
