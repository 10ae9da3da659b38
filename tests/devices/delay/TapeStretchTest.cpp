// The tape loops read a stretch of samples first and record it after where its reads stay behind its
// records: the output is the sample-by-sample loop's, bit for bit, for every layout the loops handle
// apart, at times long enough for the stretches to run apart, short enough that they cannot, gliding
// so fast that a stretch's reads reach into its own records (it then runs again sample by sample), and
// held short of the memory while longer memory is on its way. Ping-pong's right tape following the
// left's reads gives the output of its own search.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"
#include "devices/delay/TapeLoopStretches.h"

#include <cstdint>
#include <cstring>

using delay_test::DelayRig;
using delay_test::Stereo;

namespace
{
struct StretchCase
{
    const char* name;
    int channels;
    bool pingPong;
    bool linkTime;
    int blockSize;
};

// 2048-sample blocks make stretches long enough for a fast glide's reads to overtake their start.
const StretchCase stretchCases[] = {
    { "stereo, separate times", 2, false, false, 512 },
    { "stereo, separate times, long blocks", 2, false, false, 2048 },
    { "stereo, linked times", 2, false, true, 512 },
    { "stereo, linked times, long blocks", 2, false, true, 2048 },
    { "ping-pong", 2, true, false, 512 },
    { "ping-pong, long blocks", 2, true, false, 2048 },
    { "mono", 1, false, false, 512 },
    { "mono, odd blocks", 1, false, false, 997 },
};

std::vector<float> noise (size_t length, std::uint32_t seed)
{
    std::vector<float> x (length);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

void append (Stereo& all, const Stereo& part)
{
    all.left.insert (all.left.end(), part.left.begin(), part.left.end());
    all.right.insert (all.right.end(), part.right.begin(), part.right.end());
}

Stereo render (const StretchCase& c)
{
    DelayRig rig (48000.0, c.blockSize, c.channels);
    rig.setDelay ("repitch", 1.0f);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("pingpong", c.pingPong ? 1.0f : 0.0f);
    rig.setDelay ("linkTime", c.linkTime ? 1.0f : 0.0f);
    rig.setDelay ("linkFeedback", 0.0f);
    rig.setDelay ("feedbackLeft", 0.6f);
    rig.setDelay ("feedbackRight", 0.5f);
    rig.setDelay ("modDepth", 0.3f);
    rig.setDelay ("timeLeft", 400.0f);
    rig.setDelay ("timeRight", 450.0f);
    rig.prepare();

    Stereo out;
    const auto piece = [&] (double seconds, std::uint32_t seed)
    {
        const auto n = (size_t) rig.samplesFor (seconds);
        append (out, rig.run (noise (n, seed), noise (n, seed + 1)));
    };

    // Settled long times, then a drop to a few milliseconds (the glide's reads run many times faster
    // than the tape records), then times beyond the memory, held while longer memory comes.
    piece (1.5, 1);
    rig.setDelay ("timeLeft", 3.0f);
    rig.setDelay ("timeRight", 5.0f);
    piece (1.5, 3);
    rig.setDelay ("modDepth", 0.0f);
    rig.setDelay ("timeLeft", 2500.0f);
    rig.setDelay ("timeRight", 2600.0f);
    piece (2.0, 5);
    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return juce::jmin (a.size(), b.size());
}

struct StretchesApart
{
    explicit StretchesApart (bool allowed) { tape_loop::setStretchesApart (allowed); }
    ~StretchesApart() { tape_loop::setStretchesApart (true); }
};

struct Following
{
    explicit Following (bool allowed) { tape_loop::setFollowing (allowed); }
    ~Following() { tape_loop::setFollowing (true); }
};

// Ping-pong from a clear of both tapes (its right tape follows), then switched off and on again while
// the re-pitched tapes play on (tape B starts again alone and must search its own), then re-pitch
// switched off and on (both start again together), with the times gliding and the memory growing.
Stereo renderPingPongHistory (int blockSize)
{
    DelayRig rig (48000.0, blockSize, 2);
    rig.setDelay ("repitch", 1.0f);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("pingpong", 1.0f);
    rig.setDelay ("linkFeedback", 0.0f);
    rig.setDelay ("feedbackLeft", 0.6f);
    rig.setDelay ("feedbackRight", 0.5f);
    rig.setDelay ("modDepth", 0.3f);
    rig.setDelay ("timeLeft", 200.0f);
    rig.setDelay ("timeRight", 150.0f);
    rig.prepare();

    Stereo out;
    std::uint32_t seed = 11;
    const auto piece = [&] (double seconds)
    {
        const auto n = (size_t) rig.samplesFor (seconds);
        append (out, rig.run (noise (n, seed), noise (n, seed + 1)));
        seed += 2;
    };

    piece (0.6);
    rig.setDelay ("timeLeft", 30.0f);
    piece (0.4);
    rig.setDelay ("pingpong", 0.0f);
    piece (0.3);
    rig.setDelay ("pingpong", 1.0f);
    piece (0.6);
    rig.setDelay ("repitch", 0.0f);
    piece (0.2);
    rig.setDelay ("repitch", 1.0f);
    piece (0.5);
    rig.setDelay ("timeLeft", 900.0f);
    rig.setDelay ("timeRight", 1200.0f);
    piece (1.5);
    return out;
}
} // namespace

TEST (DelayTapeLoop, StretchesReadBeforeTheyRecordGiveTheSampleBySampleOutput)
{
    for (const auto& c : stretchCases)
    {
        SCOPED_TRACE (c.name);

        Stereo bySample, apart;
        {
            const StretchesApart off (false);
            bySample = render (c);
        }
        apart = render (c);

        ASSERT_GT (delay_test::peakMagnitude (bySample.left, 0, bySample.size()), 0.01f);
        EXPECT_TRUE (sameBits (apart.left, bySample.left)) << "first difference at " << firstDifference (apart.left, bySample.left);
        EXPECT_TRUE (sameBits (apart.right, bySample.right)) << "first difference at " << firstDifference (apart.right, bySample.right);
    }
}

TEST (DelayTapeLoop, PingPongsRightTapeFollowingTheLeftGivesItsOwnSearchsOutput)
{
    for (int blockSize : { 512, 61 })
    {
        SCOPED_TRACE (blockSize);

        Stereo searched, followed;
        {
            const Following off (false);
            searched = renderPingPongHistory (blockSize);
        }
        followed = renderPingPongHistory (blockSize);

        ASSERT_GT (delay_test::peakMagnitude (searched.right, 0, searched.size()), 0.01f);
        EXPECT_TRUE (sameBits (followed.left, searched.left)) << "first difference at " << firstDifference (followed.left, searched.left);
        EXPECT_TRUE (sameBits (followed.right, searched.right))
            << "first difference at " << firstDifference (followed.right, searched.right);
    }
}
