// A delay whose times in use have needed at most half its memory for about 4 s gives the rest back
// while it runs: its lines and tapes move into memory for what the times reach now, and everything
// that plays sounds exactly as in a delay that kept its memory. A time that goes long again grows the
// memory again.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <functional>

using delay_test::DelayRig;

namespace
{
// Noise bursts: 100 ms every 700 ms.
std::vector<float> shrinkNoise (size_t length, std::uint32_t seed)
{
    std::vector<float> x (length, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = i % 33600 < 4800 ? ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.6f : 0.0f;
    }
    return x;
}

struct ShrinkCase
{
    const char* name;
    bool repitch, reverse, pingPong;
};

void setUpShrinkCase (DelayRig& rig, const ShrinkCase& c, float timeMs)
{
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("linkTime", 0.0f);
    rig.setDelay ("repitch", c.repitch ? 1.0f : 0.0f);
    rig.setDelay ("reverse", c.reverse ? 1.0f : 0.0f);
    rig.setDelay ("pingpong", c.pingPong ? 1.0f : 0.0f);
    rig.setDelay ("timeLeft", timeMs);
    rig.setDelay ("timeRight", timeMs * 0.8f);
    rig.setDelay ("feedbackLeft", 0.6f);
    rig.setDelay ("feedbackRight", 0.5f);
    rig.setDelay ("modDepth", 0.3f);
    rig.device().parameters.forceUpdate();
    rig.playHead.setPlaying (true).setTimeInSamples (0);
    rig.prepare();
}

// Runs the input through in blocks, calling `event` with each block's start (in samples) first.
delay_test::Stereo renderShrinkBlocks (DelayRig& rig, const std::vector<float>& input, const std::function<void (int)>& event)
{
    delay_test::Stereo out;
    const auto block = (size_t) rig.blockSize;
    for (size_t from = 0; from < input.size(); from += block)
    {
        event ((int) from);
        const std::vector<float> part (input.begin() + (long) from, input.begin() + (long) juce::jmin (input.size(), from + block));
        const auto result = rig.run (part);
        out.left.insert (out.left.end(), result.left.begin(), result.left.end());
        out.right.insert (out.right.end(), result.right.begin(), result.right.end());
    }
    return out;
}

size_t differingSamples (const std::vector<float>& a, const std::vector<float>& b, size_t& first)
{
    size_t differing = 0;
    first = a.size();
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
        {
            ++differing;
            first = juce::jmin (first, i);
        }
    return differing;
}
} // namespace

TEST (DelayMemoryShrink, ShortTimesHeldGiveMemoryBackAndPlayAsBefore)
{
    // Long times fill the memory with audio; short ones then play for 11 s, and go long again. The
    // delay that gives memory back must sound exactly as one that keeps what it grew into, feedback
    // carrying the history along: the lines (crossfading), the tapes (re-pitched), line A read by the
    // reverse captures, and ping-pong's sums. Before the long time comes back, the input and feedback
    // fall silent for 5.5 s, longer than any read reaches, so the history the short memory gave up is
    // silence in both and the long time that follows must play the same too.
    const ShrinkCase cases[] {
        { "crossfading", false, false, false },
        { "re-pitched", true, false, false },
        { "reversed", false, true, false },
        { "crossfading ping-pong", false, false, true },
        { "re-pitched ping-pong", true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<delay_test::Stereo, 2> outputs;
        std::array<int, 2> grown {}, shortHeld {}, beforeQuiet {}, regrown {};
        std::array<int, 2> grownChunk {}, shortChunk {};
        int shrankAt = -1;

        for (int gives = 0; gives < 2; ++gives)
        {
            DelayRig rig (48000.0, 256, 2);
            setUpShrinkCase (rig, c, 3000.0f);
            auto& device = rig.device();
            device.setKeepsGrownMemory (gives == 0);
            grown[(size_t) gives] = device.getDelayCapacity();
            grownChunk[(size_t) gives] = device.getChunkCapacity();

            const auto at = [&rig] (double seconds) { return rig.samplesFor (seconds) / rig.blockSize * rig.blockSize; };
            const auto shortFrom = at (2.0), silentFrom = at (7.5), silentUntil = at (13.0), end = at (17.0);
            auto input = shrinkNoise ((size_t) end, 21);
            std::fill (input.begin() + silentFrom, input.begin() + silentUntil, 0.0f);

            outputs[(size_t) gives] = renderShrinkBlocks (rig, input, [&] (int from)
            {
                if (from == shortFrom)
                {
                    rig.setDelay ("timeLeft", 300.0f);
                    rig.setDelay ("timeRight", 240.0f);
                }
                if (from == shortFrom + at (3.9))
                    beforeQuiet[(size_t) gives] = device.getDelayCapacity();
                if (gives == 1 && shrankAt < 0 && device.getDelayCapacity() < grown[1])
                    shrankAt = from;
                if (from == silentFrom)
                {
                    rig.setDelay ("feedbackLeft", 0.0f);
                    rig.setDelay ("feedbackRight", 0.0f);
                }
                if (from == silentUntil)
                {
                    shortHeld[(size_t) gives] = device.getDelayCapacity();
                    shortChunk[(size_t) gives] = device.getChunkCapacity();
                    rig.setDelay ("timeLeft", 2500.0f);
                    rig.setDelay ("timeRight", 2000.0f);
                    rig.setDelay ("feedbackLeft", 0.6f);
                    rig.setDelay ("feedbackRight", 0.5f);
                }
            });
            regrown[(size_t) gives] = device.getDelayCapacity();
        }

        const auto ms = [] (double milliseconds) { return (int) std::lround (milliseconds * 48.0); };
        // Ping-pong reads two times added together.
        const auto longReach = c.pingPong ? 2 * 3000.0 : 3000.0;
        EXPECT_GE (grown[1], ms (longReach));
        EXPECT_EQ (beforeQuiet[1], grown[1]) << "nothing goes back before about 4 s";
        EXPECT_GE (shrankAt, ms (2000.0 + 4000.0));
        EXPECT_LT (shrankAt, ms (2000.0 + 4500.0));
        EXPECT_EQ (shortHeld[0], grown[0]) << "the kept delay holds on to its memory";
        // Memory for the short times, each with the modulation's 50 ms times the depth squared: a tenth
        // more and a tenth of a second, in steps of 1024 samples (a quarter more for reversed chunks).
        const auto shortReach = (c.pingPong ? 2.0 : 1.0) * (300.0 + 50.0 * 0.3 * 0.3);
        EXPECT_GE (shortHeld[1], ms (shortReach));
        // Reversed, line A is the only ring read, and it holds two and a half of the reversed chunks.
        EXPECT_LE (shortHeld[1], c.reverse ? (int) std::ceil (2.5 * (ms (300.0 * 1.25 + 100.0) + 1024))
                                           : ms (shortReach * 1.1 + 100.0) + 1024);
        if (c.reverse)
            EXPECT_LT (shortChunk[1], grownChunk[1] / 2) << "line A, which the captures read, gave memory back too";
        EXPECT_GE (regrown[1], ms (c.pingPong ? 2 * 2500.0 : 2500.0)) << "and grows again";

        for (int ch = 0; ch < 2; ++ch)
        {
            size_t first = 0;
            EXPECT_EQ (differingSamples (outputs[0].channel (ch), outputs[1].channel (ch), first), 0u)
                << "channel " << ch << ", first at sample " << first;
        }
        EXPECT_GT (delay_test::peakMagnitude (outputs[1].left, (size_t) ms (6500.0), (size_t) ms (7500.0)), 0.01f);
        EXPECT_GT (delay_test::peakMagnitude (outputs[1].left, (size_t) ms (16000.0), outputs[1].size()), 0.01f);
    }
}

TEST (DelayMemoryShrink, AReachThatComesBackWithinTheQuietPeriodKeepsTheMemory)
{
    // Short times for 3 s, a moment long, short for 3 s more: the quiet period starts again from the
    // long moment, and nothing goes back in the 6 s. Held short after that, the memory goes.
    DelayRig rig (48000.0, 256, 2);
    setUpShrinkCase (rig, { "crossfading", false, false, false }, 3000.0f);
    auto& device = rig.device();
    const auto grown = device.getDelayCapacity();
    const auto at = [&rig] (double seconds) { return rig.samplesFor (seconds) / rig.blockSize * rig.blockSize; };

    int lowest = grown;
    renderShrinkBlocks (rig, shrinkNoise ((size_t) at (6.5), 5), [&] (int from)
    {
        const bool longMoment = from == at (3.0);
        if (from == 0 || from == at (3.0) + rig.blockSize || longMoment)
        {
            rig.setDelay ("timeLeft", longMoment ? 3000.0f : 300.0f);
            rig.setDelay ("timeRight", longMoment ? 2400.0f : 240.0f);
        }
        lowest = juce::jmin (lowest, device.getDelayCapacity());
    });
    EXPECT_EQ (lowest, grown);

    rig.run (shrinkNoise ((size_t) at (2.0), 6));
    EXPECT_LT (device.getDelayCapacity(), grown / 2);
}

TEST (DelayMemoryShrink, ALongTimeArrivingAsMemoryGoesBackCallsTheShrinkOff)
{
    // The long time comes back in the block after the shorter memory was asked for: the shrink is
    // called off, the memory stays, and the long time hears the history a kept delay hears.
    std::array<delay_test::Stereo, 2> outputs;
    int askedAt = -1, lowest = 0;
    for (int gives = 1; gives >= 0; --gives)
    {
        DelayRig rig (48000.0, 256, 2);
        setUpShrinkCase (rig, { "crossfading", false, false, false }, 3000.0f);
        auto& device = rig.device();
        device.setKeepsGrownMemory (gives == 0);
        const auto grown = device.getDelayCapacity();
        lowest = grown;
        const auto shortFrom = rig.samplesFor (1.0) / rig.blockSize * rig.blockSize;

        outputs[(size_t) gives] = renderShrinkBlocks (rig, shrinkNoise ((size_t) rig.samplesFor (9.0), 7), [&] (int from)
        {
            if (gives == 1 && askedAt < 0 && from > shortFrom && device.isMemoryChanging())
                askedAt = from;
            const bool isLong = from < shortFrom || (askedAt >= 0 && from >= askedAt);
            rig.setDelay ("timeLeft", isLong ? 3000.0f : 300.0f);
            rig.setDelay ("timeRight", isLong ? 2400.0f : 240.0f);
            if (gives == 1)
                lowest = juce::jmin (lowest, device.getDelayCapacity());
        });
        if (gives == 1)
            EXPECT_EQ (lowest, grown);
    }

    EXPECT_GE (askedAt, 48000 * 5) << "shorter memory asked for after the quiet period";
    for (int ch = 0; ch < 2; ++ch)
    {
        size_t first = 0;
        EXPECT_EQ (differingSamples (outputs[0].channel (ch), outputs[1].channel (ch), first), 0u)
            << "channel " << ch << ", first at sample " << first;
    }
}
