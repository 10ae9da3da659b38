#include "devices/reverb/EarlyReflections.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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

namespace
{
// The reflections computed the straightforward way: every tap of every sample read from the whole
// history, in the same order and with the same float and double arithmetic.
class StraightforwardReflections
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec, const EarlyReflections& reference)
    {
        rate = spec.sampleRate;
        capacity = (size_t) spec.maximumBlockSize;
        channels = std::min ((size_t) spec.numChannels, (size_t) 2);
        maxDelay = reference.getMaximumDelayInSamples();
        for (auto* h : { &first, &second })
            h->assign (channels, {});
        filter.prepare (spec);
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.setCutoffFrequency (std::min (15000.0f, (float) (0.499 * rate)));
        filter.setResonance (0.70710677f);
    }

    void process (juce::dsp::AudioBlock<float> block, const float* sizes, size_t numSizes)
    {
        const auto used = std::min (block.getNumChannels(), channels);
        if (capacity == 0 || used == 0)
            return;
        const auto total = std::min (block.getNumSamples(), numSizes);
        block = block.getSubsetChannelBlock (0, used);
        for (size_t start = 0; start < total; start += capacity)
        {
            auto chunk = block.getSubBlock (start, std::min (capacity, total - start));
            filter.process (juce::dsp::ProcessContextReplacing<float> (chunk));
            for (size_t ch = 0; ch < used; ++ch)
                for (size_t i = 0; i < chunk.getNumSamples(); ++i)
                    chunk.setSample ((int) ch, (int) i, reflect (ch, chunk.getSample ((int) ch, (int) i), sizes[start + i]));
        }
    }

private:
    int clamp (double samples) const { return samples > 0.0 ? (int) std::min (samples, (double) maxDelay) : 0; }

    static float past (const std::vector<float>& history, int delay)
    {
        const auto index = (long) history.size() - 1 - delay;
        return index >= 0 ? history[(size_t) index] : 0.0f;
    }

    float reflect (size_t ch, float x, float size)
    {
        auto& in = first[ch];
        auto& fed = second[ch];
        in.push_back (std::abs (x) < 1.0e-30f ? 0.0f : x);
        const auto f = (float) (size * (rate * 1.0e-6));
        const auto lead = rate * EarlyReflections::firstStageLeadMs * 0.001;
        float sum = 0.0f, feed = 0.0f;
        int k = 0;
        for (const auto& tap : er.getFirstStageTaps())
        {
            const auto t = ch >= 1 ? tap.time + tap.offset : tap.time;
            const auto v = past (in, clamp (lead + (double) (t * f))) * tap.sign * EarlyReflections::firstStageGain();
            sum += v;
            if (k++ < EarlyReflections::numSecondStageFeeds)
                feed += v;
        }
        fed.push_back (feed);
        for (const auto& tap : er.getSecondStageTaps())
        {
            const auto t = ch >= 1 ? tap.time + tap.offset : tap.time;
            sum += past (fed, clamp ((double) (t * f))) * tap.sign;
        }
        return sum;
    }

    EarlyReflections er; // only for its tables
    double rate = 44100.0;
    size_t capacity = 0, channels = 0;
    int maxDelay = 0;
    std::vector<std::vector<float>> first, second;
    juce::dsp::StateVariableTPTFilter<float> filter;
};

struct Scenario
{
    const char* name;
    double rate;
    int preparedChannels;
    int preparedBlock;
    std::vector<int> hostBlocks;   // cycled; may be longer than prepared
    std::vector<int> hostChannels; // cycled
    int length;
    std::function<float (int)> size; // room size at each sample
};

// Noise, then silence so the input filter decays through its snap, then noise again.
float signalAt (int i, juce::Random& random)
{
    const auto phase = i % 6000;
    return phase < 4000 ? random.nextFloat() - 0.5f : (phase < 5990 ? 0.0f : 1.0f);
}

// `fast` may have run before; prepare must leave nothing of that behind.
void expectSameAsStraightforward (const Scenario& s, EarlyReflections& fast)
{
    StraightforwardReflections slow;
    const juce::dsp::ProcessSpec spec { s.rate, (juce::uint32) s.preparedBlock, (juce::uint32) s.preparedChannels };
    fast.prepare (spec);
    slow.prepare (spec, fast);

    const auto longest = *std::max_element (s.hostBlocks.begin(), s.hostBlocks.end());
    juce::AudioBuffer<float> a (2, longest), b (2, longest);
    std::vector<float> sizes ((size_t) longest);
    juce::Random random (7);
    size_t blockIndex = 0;
    for (int start = 0; start < s.length; ++blockIndex)
    {
        const auto n = std::min (s.hostBlocks[blockIndex % s.hostBlocks.size()], s.length - start);
        const auto channels = s.hostChannels[blockIndex % s.hostChannels.size()];
        for (int i = 0; i < n; ++i)
        {
            sizes[(size_t) i] = s.size (start + i);
            const auto x = signalAt (start + i, random);
            for (int ch = 0; ch < 2; ++ch)
            {
                a.setSample (ch, i, ch == 0 ? x : -0.5f * x);
                b.setSample (ch, i, ch == 0 ? x : -0.5f * x);
            }
        }
        auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, (size_t) channels);
        auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, (size_t) channels);
        float* p = sizes.data();
        // Every other stereo block that fits goes in frame by frame through a feed, with its buffer
        // garbled: only the fed frames may count.
        const auto fed = blockIndex % 2 == 1 && channels == 2 && fast.takesStereoFeed ((size_t) n);
        if (fed)
        {
            auto feed = fast.beginStereoFeed();
            for (int i = 0; i < n; ++i)
            {
                feed.push (a.getSample (0, i), a.getSample (1, i));
                a.setSample (0, i, 1.0e6f);
                a.setSample (1, i, std::nanf (""));
            }
            fast.endStereoFeed (feed);
        }
        fast.process (juce::dsp::ProcessContextReplacing<float> (blockA), juce::dsp::AudioBlock<float> (&p, 1, (size_t) n), fed);
        slow.process (blockB, sizes.data(), (size_t) n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
                ASSERT_EQ (0, std::memcmp (&x, &y, sizeof (float)))
                    << s.name << ": channel " << ch << " sample " << start + i << " is " << x << ", expected " << y;
            }
        start += n;
    }
}
} // namespace

// Steady sizes, sizes that move inside a block (ramps, slow and fast wobble, jumps), delays held at the
// longest tap of the largest room, rings that wrap many times, odd and over-long host blocks, mono and mixed channel counts,
// stereo blocks fed frame by frame between ordinary ones: every output sample equals the straightforward
// algorithm's, bit for bit.
TEST (EarlyReflections, MatchesTheStraightforwardAlgorithmBitForBit)
{
    const std::vector<Scenario> scenarios {
        { "steady", 48000.0, 2, 512, { 512 }, { 2 }, 24000, [] (int) { return 137.0f; } },
        { "ramp inside blocks", 48000.0, 2, 512, { 512 }, { 2 }, 30000,
          [] (int i) { return 9.0f + 128.0f * (float) std::abs (std::sin (i * 1.0e-4)); } },
        { "slow wobble", 44100.0, 2, 256, { 256 }, { 2 }, 30000,
          [] (int i) { return 80.0f + 0.4f * (float) std::sin (i * 2.0e-4); } },
        { "jumps mid-block", 48000.0, 2, 512, { 512, 100, 7 }, { 2 }, 20000,
          [] (int i) { return (i / 777) % 2 == 0 ? 20.0f : 130.0f; } },
        { "rings wrap", 2000.0, 2, 64, { 64, 13, 50 }, { 2 }, 120000,
          [] (int i) { return i < 60000 ? 137.0f : 70.0f + 60.0f * (float) std::sin (i * 3.0e-4); } },
        { "at the clamp", 1000.0, 2, 64, { 64 }, { 2 }, 40000,
          [] (int i) { return i < 30000 ? 1.0e12f : 1.0e6f * (float) (i % 23); } },
        { "unusable sizes", 1000.0, 2, 64, { 64, 5 }, { 2 }, 30000, [] (int i) {
              const float v[] = { std::nanf (""), -50.0f, 1.0e12f, std::numeric_limits<float>::infinity(), 137.0f, 0.0f,
                                  -std::numeric_limits<float>::infinity() };
              return i < 15000 ? v[(i / 3000) % 7] : v[i % 7];
          } },
        { "long and odd host blocks", 44100.0, 2, 100, { 1, 37, 100, 250, 3, 1000 }, { 2 }, 30000,
          [] (int i) { return i < 15000 ? 50.0f : 50.0f + (float) (i % 300) * 0.1f; } },
        { "mono", 48000.0, 1, 512, { 512 }, { 1 }, 20000, [] (int i) { return i < 10000 ? 100.0f : 9.0f + (float) (i % 128); } },
        { "mono and stereo blocks", 48000.0, 2, 128, { 128, 64 }, { 2, 1, 1, 2, 2 }, 20000,
          [] (int i) { return i < 10000 ? 60.0f : 60.0f + (float) std::sin (i * 0.01) * 30.0f; } },
    };
    // Both the eight-sample kernels (where the processor has AVX) and the four-sample ones.
    for (const bool wide : { true, false })
        for (const auto& s : scenarios)
        {
            SCOPED_TRACE (wide ? "eight samples a register where the processor allows" : "four samples a register");
            EarlyReflections fresh;
#if defined(__x86_64__) || defined(__i386__)
            EXPECT_EQ (fresh.setWidePath (wide), wide && __builtin_cpu_supports ("avx"));
#else
            fresh.setWidePath (wide);
#endif
            expectSameAsStraightforward (s, fresh);
        }
}

TEST (EarlyReflections, PreparingAgainStartsFromSilence)
{
    // Long enough to fill every ring, then a new spec and rings no longer than the old ones.
    const Scenario before { "before", 1000.0, 2, 64, { 64 }, { 2 }, 30000, [] (int) { return 137.0f; } };
    const Scenario after { "after", 1000.0, 2, 32, { 32 }, { 2 }, 5000, [] (int) { return 100.0f; } };
    EarlyReflections er;
    expectSameAsStraightforward (before, er);
    expectSameAsStraightforward (after, er);
}

TEST (EarlyReflections, ProcessingAllocatesNothing)
{
    EarlyReflections er;
    er.prepare ({ 48000.0, 256, 2 });
    juce::AudioBuffer<float> buffer (2, 1000);
    std::vector<float> sizes (1000);
    for (size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = i < 500 ? 100.0f : 9.0f + (float) i * 0.1f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            buffer.setSample (ch, i, std::sin ((float) i * 0.05f));
    juce::dsp::AudioBlock<float> block (buffer);
    float* p = sizes.data();
    ScopedAllocationCounter counter;
    for (int repeat = 0; repeat < 3; ++repeat)
        er.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (&p, 1, sizes.size()));
    EXPECT_EQ (counter.getAllocations(), 0u);
}

// The lines hold the furthest tap of the largest room the reverb passes (about 139 ms), not seconds.
TEST (EarlyReflections, LinesHoldTheFurthestTapOfTheLargestRoom)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        EarlyReflections er;
        er.prepare ({ rate, 512, 2 });
        const auto furthest = rate * (EarlyReflections::firstStageLeadMs * 0.001 + (999.89 + 0.03) * 137.0e-6);
        EXPECT_GE (er.getMaximumDelayInSamples(), (int) furthest) << rate;
        EXPECT_LE (er.getMaximumDelayInSamples(), (int) furthest + 4) << rate;
    }
}
