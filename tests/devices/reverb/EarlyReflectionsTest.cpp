#include "devices/reverb/EarlyReflections.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
constexpr float minus23dB = 0.070794578f;

struct Run
{
    std::vector<float> left, right;
};

// Feeds `input` (the same on every channel) through freshly prepared reflections, in blocks.
Run reflect (double rate, int channels, const std::vector<float>& input, float size, int blockSize = 256)
{
    EarlyReflections er;
    er.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    Run run;
    const auto padded = ((input.size() + (size_t) blockSize - 1) / (size_t) blockSize) * (size_t) blockSize;
    std::vector<float> source (input);
    source.resize (padded, input.empty() ? 0.0f : input.back());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    std::vector<float> sizes ((size_t) blockSize, size);
    for (size_t start = 0; start < padded; start += (size_t) blockSize)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, source[start + (size_t) i]);
        juce::dsp::AudioBlock<float> block (buffer);
        float* p = sizes.data();
        er.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (&p, 1, sizes.size()));
        run.left.insert (run.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        const auto* r = buffer.getReadPointer (channels - 1);
        run.right.insert (run.right.end(), r, r + blockSize);
    }
    return run;
}

// The input low-pass on its own, prepared as the reflections prepare it.
std::vector<float> lowPassed (double rate, const std::vector<float>& input)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare ({ rate, 1, 1 });
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency (15000.0f);
    filter.setResonance (0.70710677f);
    std::vector<float> out;
    for (auto x : input)
        out.push_back (filter.processSample (0, x));
    return out;
}

std::vector<float> impulse (size_t length)
{
    std::vector<float> v (length, 0.0f);
    v[0] = 1.0f;
    return v;
}
} // namespace

// Until the next echo arrives, the output is the low-passed input, 1.5 ms late, inverted, at -23 dB.
TEST (EarlyReflections, FirstTapIsTheInputInvertedAtMinus23dBAfterOneAndAHalfMilliseconds)
{
    struct Case
    {
        double rate;
        int delay;
    };
    for (const auto& c : { Case { 44100.0, 66 }, Case { 48000.0, 72 } })
        for (int channels : { 1, 2 })
        {
            const auto input = impulse (1024);
            const auto run = reflect (c.rate, channels, input, 137.0f);
            const auto h = lowPassed (c.rate, input);
            // The next arrival is the earliest second-stage echo of this same tap (time 39.37).
            const auto nextArrival = c.delay + (int) (39.37f * (float) (137.0 * c.rate * 1.0e-6));
            for (int i = 0; i < nextArrival; ++i)
            {
                const float expected = i < c.delay ? 0.0f : -minus23dB * h[(size_t) (i - c.delay)];
                ASSERT_NEAR (run.left[(size_t) i], expected, 1.0e-7f) << c.rate << " sample " << i;
                ASSERT_NEAR (run.right[(size_t) i], expected, 1.0e-7f) << c.rate << " sample " << i;
            }
            EXPECT_EQ (run.left[(size_t) c.delay - 1], 0.0f);
            EXPECT_LT (run.left[(size_t) c.delay], -0.02f);
        }
}

// The last first-stage tap (time 999.89, +0.03 on the right) lands at
// int(1.5 ms + time x size us) and nothing arrives after it.
TEST (EarlyReflections, LastFirstStageTapMovesWithSize)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float size : { 9.0f, 20.0f, 64.0f, 137.0f })
        {
            const auto f = (float) (size * (rate * 1.0e-6));
            const auto expectedLeft = (int) (rate * 0.0015 + (double) (999.89f * f));
            const auto expectedRight = (int) (rate * 0.0015 + (double) ((999.89f + 0.03f) * f));
            std::vector<float> step ((size_t) (expectedRight + 512), 1.0f);
            const auto run = reflect (rate, 2, step, size);

            // A step makes each arrival a jump; the last jump is the last tap.
            auto lastJump = [] (const std::vector<float>& y) {
                int last = -1;
                for (size_t i = 1; i < y.size(); ++i)
                    if (std::abs (y[i] - y[i - 1]) > 1.0e-3f)
                        last = (int) i;
                return last;
            };
            auto firstJumpFrom = [] (const std::vector<float>& y, int from) {
                for (size_t i = (size_t) from; i < y.size(); ++i)
                    if (std::abs (y[i] - y[i - 1]) > 1.0e-3f)
                        return (int) i;
                return -1;
            };
            EXPECT_EQ (firstJumpFrom (run.left, expectedLeft - 3), expectedLeft) << rate << " size " << size;
            if (size >= 64.0f) // smaller rooms put a second-stage echo within a few samples before it
            {
                EXPECT_EQ (firstJumpFrom (run.right, expectedRight - 3), expectedRight) << rate << " size " << size;
            }
            EXPECT_LT (lastJump (run.left), expectedLeft + 12) << rate << " size " << size;
            // the last tap adds +1 at -23 dB to the settled sum
            EXPECT_NEAR (run.left.back() - run.left[(size_t) expectedLeft - 1], minus23dB, 0.02f);
        }
}

TEST (EarlyReflections, ChannelsShareTimesExceptForTheSecondChannelsOffsets)
{
    const auto input = impulse (8192);
    const auto mono = reflect (48000.0, 1, input, 100.0f);
    const auto stereo = reflect (48000.0, 2, input, 100.0f);
    EXPECT_EQ (mono.left, stereo.left); // a one-channel block uses the times without offsets
    EXPECT_NE (stereo.left, stereo.right);

    // Same energy pattern but decorrelated: the channels' cross-correlation at lag 0 is small.
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        ll += (double) stereo.left[i] * stereo.left[i];
        rr += (double) stereo.right[i] * stereo.right[i];
        lr += (double) stereo.left[i] * stereo.right[i];
    }
    EXPECT_NEAR (ll, rr, 0.2 * ll);
    EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.5);
}

TEST (EarlyReflections, OutputIsTimeInvariantAtAConstantSize)
{
    std::vector<float> twoImpulses (8192, 0.0f);
    twoImpulses[0] = 1.0f;
    twoImpulses[4000] = 1.0f;
    const auto both = reflect (44100.0, 2, twoImpulses, 80.0f, 128);
    const auto one = reflect (44100.0, 2, impulse (8192), 80.0f, 128);
    for (size_t i = 4000; i < 8192; ++i)
        ASSERT_NEAR (both.left[i] - one.left[i], one.left[i - 4000], 1.0e-6f) << i;
}

TEST (EarlyReflections, UnusableSizesAndLongBlocksStaySafe)
{
    EarlyReflections er;
    er.prepare ({ 44100.0, 64, 2 });
    juce::AudioBuffer<float> buffer (2, 1000); // longer than prepared
    std::vector<float> sizes (1000);
    const float unusable[] = { std::nanf (""), -50.0f, 1.0e12f, std::numeric_limits<float>::infinity(), 137.0f };
    for (size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = unusable[i % 5];
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            buffer.setSample (ch, i, std::sin ((float) i * 0.05f));
    juce::dsp::AudioBlock<float> block (buffer);
    float* p = sizes.data();
    er.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (&p, 1, sizes.size()));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}
