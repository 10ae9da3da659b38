// Reversed chunks are captured from line A a few slots per sample rather than all at once. The
// output must not change: each render below is pinned by a hash of its sample bits, recorded with the
// capture that copied a whole chunk inside one sample. The renders cross many chunk boundaries under
// steady, changing, tempo-synced and very short or very long times, ping-pong, re-pitch, host jumps,
// a stopped transport and a reset, on mono and stereo blocks of 1 to 4096 samples.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

using delay_test::DelayRig;

namespace
{
struct CaptureCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    int channels;
    double seconds;
    juce::int64 start;
    std::function<void (DelayRig&)> settings;
    // Called before each block with the block's index; may change parameters or the play head.
    std::function<void (DelayRig&, int)> perBlock;
    std::uint64_t expected;
};

void reverseOn (DelayRig& rig, float timeMs, bool pingPong, bool repitch)
{
    rig.setDelay ("reverse", 1.0f);
    rig.setDelay ("pingpong", pingPong ? 1.0f : 0.0f);
    rig.setDelay ("repitch", repitch ? 1.0f : 0.0f);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("timeLeft", timeMs);
    rig.setDelay ("timeRight", timeMs);
    rig.setDelay ("feedbackLeft", 0.5f);
    rig.setDelay ("feedbackRight", 0.4f);
}

std::uint64_t hashOf (const delay_test::Stereo& out, int channels)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int ch = 0; ch < channels; ++ch)
        for (auto x : out.channel (ch))
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

delay_test::Stereo render (const CaptureCase& c)
{
    DelayRig rig (c.sampleRate, c.blockSize, c.channels);
    c.settings (rig);
    rig.playHead.setPlaying (true).setTimeInSamples (c.start);
    rig.prepare();

    const auto total = (size_t) rig.samplesFor (c.seconds);
    std::vector<float> left (total), right (total);
    std::uint32_t seed = 12345u;
    for (size_t i = 0; i < total; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
        seed = seed * 1664525u + 1013904223u;
        right[i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }

    delay_test::Stereo out;
    const auto blocks = (total + (size_t) c.blockSize - 1) / (size_t) c.blockSize;
    for (size_t b = 0; b < blocks; ++b)
    {
        if (c.perBlock)
            c.perBlock (rig, (int) b);
        const auto from = b * (size_t) c.blockSize;
        const auto to = juce::jmin (total, from + (size_t) c.blockSize);
        const std::vector<float> l (left.begin() + (long) from, left.begin() + (long) to);
        const std::vector<float> r (right.begin() + (long) from, right.begin() + (long) to);
        const auto part = rig.run (l, r);
        out.left.insert (out.left.end(), part.left.begin(), part.left.end());
        out.right.insert (out.right.end(), part.right.begin(), part.right.end());
    }
    return out;
}
} // namespace

TEST (DelayReverseCapture, RendersMatchTheWholeChunkCaptureBitForBit)
{
    const auto steady = [] (float ms, bool pp = false, bool repitch = false)
    { return [=] (DelayRig& rig) { reverseOn (rig, ms, pp, repitch); }; };

    const CaptureCase cases[] = {
        { "20 ms, blocks of 64", 48000.0, 64, 2, 1.0, 0, steady (20.0f), nullptr, 0xf3baa5ac61bacf81ull },
        { "20 ms, blocks of 1", 48000.0, 1, 2, 0.3, 777, steady (20.0f), nullptr, 0x4654d1093f38316bull },
        { "1 ms (shortest chunks), blocks of 4096", 48000.0, 4096, 2, 0.5, 0, steady (1.0f), nullptr, 0x538d36965138eb4bull },
        { "5 s, blocks of 4096", 48000.0, 4096, 2, 11.5, 1000003, steady (5000.0f), nullptr, 0x207c521e96bf72dfull },
        { "5 s, blocks of 64, ping-pong", 48000.0, 64, 2, 11.0, -240017, steady (5000.0f, true), nullptr, 0x0964b24a27302d63ull },
        { "300 ms, mono, blocks of 100", 48000.0, 100, 1, 2.0, 5, steady (300.0f), nullptr, 0x7202744ab651fc34ull },
        { "250 ms, re-pitch, blocks of 512", 48000.0, 512, 2, 2.0, 0, steady (250.0f, false, true), nullptr, 0x9532e3b1f1c967b5ull },
        { "tempo-synced, blocks of 256", 48000.0, 256, 2, 3.0, 0,
          [] (DelayRig& rig)
          {
              reverseOn (rig, 1000.0f, false, false);
              rig.setDelay ("sync", 1.0f);
              rig.setDelay ("timeLeftSync", 10.0f);
              rig.setDelay ("timeRightSync", 7.0f);
              rig.setDelay ("linkTime", 0.0f);
          },
          [] (DelayRig& rig, int b)
          {
              if (b == 200)
                  rig.playHead.setBpm (97.0);
          },
          0xdfc48a21f8f90dbeull },
        { "separate times and a right offset, blocks of 333", 48000.0, 333, 2, 3.0, 0,
          [] (DelayRig& rig)
          {
              reverseOn (rig, 180.0f, false, false);
              rig.setDelay ("timeOffset", 17.0f);
          },
          [] (DelayRig& rig, int b)
          {
              if (b == 150)
              {
                  rig.setDelay ("linkTime", 0.0f);
                  rig.setDelay ("timeRight", 430.0f);
              }
              if (b == 300)
              {
                  rig.setDelay ("linkTime", 1.0f);
                  rig.setDelay ("timeOffset", -23.0f);
              }
          },
          0xab30a0a118e431c8ull },
        // The times grow past what the memory held at the start (about 1.35 s of chunk): for the
        // blocks in which the longer memory is moved into, chunks stop at what is there. This render
        // was recorded anew with that growth; the whole-chunk capture with memory for every time from
        // the start gave 0xafac202ae108099c.
        { "times changed mid-chunk, blocks of 64", 48000.0, 64, 2, 8.0, 0, steady (900.0f),
          [] (DelayRig& rig, int b)
          {
              const float times[] = { 900.0f, 1700.0f, 130.0f, 2600.0f, 45.0f, 700.0f, 3.0f, 1100.0f };
              if (b % 431 == 0)
              {
                  const auto t = times[(size_t) (b / 431) % 8];
                  rig.setDelay ("timeLeft", t);
                  rig.setDelay ("timeRight", t * 0.75f);
                  rig.setDelay ("linkTime", (b / 431) % 2 == 0 ? 0.0f : 1.0f);
              }
          },
          0x6fc8ba17fed043ccull },
        { "5 s shortened to 2 s and lengthened again, blocks of 512", 48000.0, 512, 2, 14.0, 12345, steady (5000.0f),
          [] (DelayRig& rig, int b)
          {
              if (b == 400)
                  rig.setDelay ("timeLeft", 2000.0f);
              if (b == 700)
                  rig.setDelay ("timeLeft", 4900.0f);
          },
          0x1cf316e16ca966e0ull },
        // Reverse going off with ping-pong on (block 1800) crosses the channels through line B, which
        // held no memory while reverse was on: live, that block plays on without ping-pong while the
        // worker maps line B's memory, and the switch comes at the next one.
        { "transport stopped, host jumps and a reset, blocks of 128", 48000.0, 128, 2, 6.0, 0, steady (1200.0f),
          [] (DelayRig& rig, int b)
          {
              if (b == 300)
                  rig.playHead.setPlaying (false);
              if (b == 340)
                  rig.playHead.setPlaying (true);
              if (b == 600)
                  rig.playHead.setTimeInSamples (rig.playHead.info.getTimeInSamples().orFallback (0) - 30011);
              if (b == 900)
                  rig.playHead.setTimeInSamples (rig.playHead.info.getTimeInSamples().orFallback (0) + 91237);
              if (b == 1100)
                  rig.processor->delayA.reset();
              if (b == 1500)
                  rig.setDelay ("pingpong", 1.0f);
              if (b == 1800)
                  rig.setDelay ("reverse", 0.0f);
              if (b == 1900)
                  rig.setDelay ("reverse", 1.0f);
          },
          0x32eb7ed1281a35c0ull },
        { "host jumps right after a boundary, blocks of 128", 48000.0, 128, 2, 3.0, 0, steady (1200.0f),
          [] (DelayRig& rig, int b)
          {
              if (b == 451 || b == 680)
                  rig.playHead.setTimeInSamples (rig.playHead.info.getTimeInSamples().orFallback (0) + (b == 451 ? 20000 : -41000));
          },
          0x0a605ace00ca7283ull },
        // Long chunks: a chunk captured deep into its grid reads its oldest slots last. (A chunk
        // that starts on its grid takes line A's oldest slot as its first, faded-in sample; at
        // 192 kHz line A holds more than two of these chunks, so that slot is not yet written and
        // reads as silence within these renders.)
        { "5 s at 192 kHz, times changed mid-chunk, blocks of 4096", 192000.0, 4096, 2, 14.0, 0, steady (5000.0f),
          [] (DelayRig& rig, int b)
          {
              const float times[] = { 5000.0f, 4900.0f, 4990.0f, 4700.0f, 5000.0f, 4960.0f };
              if (b % 61 == 0)
                  rig.setDelay ("timeLeft", times[(size_t) (b / 61) % 6]);
          },
          0x49cd2bc91f195243ull },
        // A jump to just before a 4.9 s chunk's boundary, after the time went to 5 s, starts the new
        // chunk deep into its grid, so it is copied from both ends; before that copy is done, a jump
        // to a boundary of 4.8 s chunks cuts it short and the next chunk's tail reads it, partly
        // from its end-first copy.
        { "192 kHz, a chunk copied from both ends cut short while copying, blocks of 1000", 192000.0, 1000, 2, 12.5, 0,
          steady (4900.0f),
          [] (DelayRig& rig, int b)
          {
              if (b == 2000)
                  rig.setDelay ("timeLeft", 5000.0f);
              if (b == 2100)
                  rig.playHead.setTimeInSamples (940800 - 3000);
              if (b == 2103)
                  rig.setDelay ("timeLeft", 4800.0f);
              if (b == 2112)
                  rig.playHead.setTimeInSamples (2 * 921600 - 2000);
          },
          0x5a6918b0342f0473ull },
        // Cuts in quick succession: a chunk's tail is still being copied when the next cut takes the
        // half that tail reads, and stays open, read behind the new chunk's writes; the third cut
        // finishes the chunk with the open tail before leaving the next tail open.
        { "5 s cut to 3.7 s, back and again at once, blocks of 256", 48000.0, 256, 2, 12.5, 0, steady (5000.0f),
          [] (DelayRig& rig, int b)
          {
              if (b == 2000)
              {
                  rig.setDelay ("timeLeft", 3700.0f);
                  rig.playHead.setTimeInSamples (3 * 177600 - 3000);
              }
              if (b == 2016)
              {
                  rig.setDelay ("timeLeft", 5000.0f);
                  rig.playHead.setTimeInSamples (5 * 240000 - 1024);
              }
              if (b == 2032)
              {
                  rig.setDelay ("timeLeft", 3700.0f);
                  rig.playHead.setTimeInSamples (9 * 177600 - 1024);
              }
          },
          0x3ae4fd3ed700a90eull },
        // A new chunk whose grid is cut short by a time change keeps playing the old chunk's tail
        // under it. These change the time again before the old chunk is even fully copied, so tails
        // of tails arise, and the head jumps into slots neither copy has reached.
        { "times changed every 700 samples, blocks of 1", 48000.0, 1, 2, 0.7, 4321, steady (120.0f),
          [] (DelayRig& rig, int b)
          {
              const float times[] = { 120.0f, 95.0f, 150.0f, 61.0f, 133.0f, 80.0f, 140.0f };
              if (b % 700 == 0)
              {
                  rig.setDelay ("timeLeft", times[(size_t) (b / 700) % 7]);
                  rig.setDelay ("timeRight", times[(size_t) (b / 700 + 3) % 7]);
              }
          },
          0x645485d8a2e482d0ull },
        { "times swept every block, mono, blocks of 4096", 48000.0, 4096, 1, 12.0, 98765, steady (1500.0f),
          [] (DelayRig& rig, int b) { rig.setDelay ("timeLeft", 1500.0f + 900.0f * std::sin ((float) b * 0.37f)); },
          0xcd6f4b3fd0a7af0full },
        { "times swept every block with host jumps, a stop and a reset, blocks of 64", 48000.0, 64, 2, 9.0, -5000,
          steady (700.0f),
          [] (DelayRig& rig, int b)
          {
              rig.setDelay ("timeLeft", 700.0f + 400.0f * std::sin ((float) b * 0.011f));
              rig.setDelay ("timeRight", 500.0f + 300.0f * std::cos ((float) b * 0.023f));
              const auto now = rig.playHead.info.getTimeInSamples().orFallback (0);
              if (b % 500 == 250)
                  rig.playHead.setTimeInSamples (now + (b % 1000 == 250 ? 7919 : -12007));
              if (b == 3000)
                  rig.playHead.setPlaying (false);
              if (b == 3100)
                  rig.playHead.setPlaying (true);
              if (b == 4000)
                  rig.processor->delayA.reset();
              if (b == 5000)
                  rig.setDelay ("linkTime", 1.0f);
              if (b >= 5000)
                  rig.setDelay ("timeOffset", 40.0f * std::sin ((float) b * 0.05f));
          },
          0x7d40dde05cb82546ull },
        { "ping-pong, times changed every 300 ms, blocks of 480", 48000.0, 480, 2, 8.0, 0, steady (900.0f, true),
          [] (DelayRig& rig, int b)
          {
              if (b % 30 == 7)
                  rig.setDelay ("timeLeft", b % 60 == 7 ? 1300.0f : 760.0f);
          },
          0xe80b8c55f4fa2e5cull },
        { "tempo-synced, the tempo changed every 333 ms, blocks of 1024", 44100.0, 1024, 2, 10.0, 0,
          [] (DelayRig& rig)
          {
              reverseOn (rig, 1000.0f, false, false);
              rig.setDelay ("sync", 1.0f);
              rig.setDelay ("timeLeftSync", 9.0f);
              rig.setDelay ("timeRightSync", 11.0f);
          },
          [] (DelayRig& rig, int b)
          {
              if (b % 15 == 0)
                  rig.playHead.setBpm (100.0 + (double) ((b / 15) % 5) * 17.0);
          },
          0xb0c8951eaee0e9c7ull },
    };

    for (const auto& c : cases)
    {
        const auto out = render (c);
        const auto hash = hashOf (out, c.channels);
        EXPECT_GT (delay_test::peakMagnitude (out.left, 0, out.size()), 0.01f) << c.name;
        EXPECT_EQ (hash, c.expected) << c.name;
    }
}
