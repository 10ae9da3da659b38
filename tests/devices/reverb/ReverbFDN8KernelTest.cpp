/*
 * Runs two ReverbFDN8 networks side by side on the same noise bursts and the same per-block
 * settings, and requires their outputs to match bit for bit. One network is free to use its
 * four-lane kernel; the other is held to the two-lane path. Block sizes cycle through odd and even
 * lengths, so the settings changes fall at varied points. Each case's control function is applied
 * to both networks before every block, and the test skips when a probe network reports no wide
 * kernel.
 */
#include "devices/reverb/ReverbFDN8.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>

using Tarsk::ReverbFDN8;

namespace
{
// Settings written before each block, as the reverb device writes them: (network, block number).
using Fdn8Control = std::function<void (ReverbFDN8&, int)>;

// One scenario: its sample rate, whether the right channel reuses the left buffer, and the
// settings written before each block.
struct Fdn8KernelCase
{
    const char* name;
    double rate;
    bool mono;
    Fdn8Control control;
};

// Base settings that every case writes each block; setters that a case calls afterwards override
// them for that block.
void steadyFdn8 (ReverbFDN8& fdn, int)
{
    fdn.setLengthMs (1000.0);
    fdn.setRoomScale (1.19);
    fdn.setHoldGain (1.022);
    fdn.requestUpdate();
}
} // namespace

// The four-lane kernel must give exactly the two-lane network's bits, also across the switches
// between them: a reset (rings not yet filled), lines gliding under one sample and back, hold.
TEST (ReverbFDN8Kernel, WideKernelMatchesTheTwoLaneNetworkBitForBit)
{
    {
        ReverbFDN8 probe;
        // A default-constructed network reports whether the wide kernel is available here. Without
        // it, both networks would take the same path and a match would show nothing.
        if (! probe.usesWideKernel())
            GTEST_SKIP() << "no AVX on this processor: only the two-lane network runs";
    }

    const Fdn8KernelCase cases[] = {
        { "steady", 48000.0, false, steadyFdn8 },
        { "one channel", 44100.0, true, steadyFdn8 },
        { "hold on and off", 48000.0, false,
          [] (ReverbFDN8& fdn, int block) {
              steadyFdn8 (fdn, block);
              fdn.setHold (block % 900 > 300 && block % 900 < 700);
          } },
        { "room glides under one sample and back", 44100.0, false,
          [] (ReverbFDN8& fdn, int block) {
              steadyFdn8 (fdn, block);
              fdn.setRoomScale (block % 1200 < 600 ? 0.0 : 4.0);
              fdn.setDetuneDepth (block % 1200 < 600 ? 0.0 : 3.0);
          } },
        { "reset mid-tail, held for a while, then the longest detune", 48000.0, false,
          [] (ReverbFDN8& fdn, int block) {
              steadyFdn8 (fdn, block);
              if (block == 1500)
                  fdn.reset();
              fdn.setHold (block >= 1500 && block < 1900);
              fdn.setDetuneDepth (block < 1500 ? 5.0 : 1000.0);
          } },
        { "detune phases stepping past a whole turn", 48000.0, false,
          [] (ReverbFDN8& fdn, int block) {
              steadyFdn8 (fdn, block);
              // Cycles block by block through large positive and negative speeds, a slow one and
              // 1e9, so the detune phases step past whole turns.
              const double speeds[] = { 30000.0, -47000.0, 0.25, 1.0e9 };
              fdn.setDetuneSpeed (speeds[block % 4]);
          } },
        { "length changes, zero and huge", 32000.0, false,
          [] (ReverbFDN8& fdn, int block) {
              steadyFdn8 (fdn, block);
              // Length is 0 for the first 100 of every 500 blocks and otherwise 40 ms per block
              // number, e.g. block 300 gives 12000 ms. The room scale climbs from 0.2 by 0.004 per
              // block, reaching 4.196 at block 999.
              fdn.setLengthMs (block % 500 < 100 ? 0.0 : 40.0 * block);
              fdn.setRoomScale (0.2 + 0.004 * (block % 1000));
          } },
    };

    const int blockSizes[] = { 16, 1, 7, 64, 3, 16, 30 };
    for (const auto& c : cases)
    {
        ReverbFDN8 wide, narrow;
        // Turned off before prepare; the assertion confirms that the narrow network really takes
        // the two-lane path.
        narrow.setWideKernelAllowed (false);
        ASSERT_FALSE (narrow.usesWideKernel());
        for (auto* fdn : { &wide, &narrow })
        {
            fdn->setDampHi (5000.0);
            fdn->setDampLo (80.0);
            fdn->setDetuneDepth (5.0);
            fdn->setDetuneSpeed (0.25);
            fdn->MixableEffectBase::prepare ({ c.rate, 4096, 2 });
        }

        juce::Random random (3);
        const auto total = (int) (c.rate * 2.5);
        std::vector<float> buffers[2][2];
        int block = 0;
        for (int start = 0; start < total; ++block)
        {
            const auto n = std::min (blockSizes[block % 7], total - start);
            // Bursts of noise with silence between them, so tails decay towards the flush limits.
            const auto loud = (start / 20000) % 2 == 0;
            std::vector<float> input[2] { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
            for (int i = 0; i < n; ++i)
                for (auto& channel : input)
                    channel[(size_t) i] = loud ? random.nextFloat() - 0.5f : 0.0f;

            int index = 0;
            for (auto* fdn : { &wide, &narrow })
            {
                // In the mono case both pointers passed to process are l, so the network reads and
                // writes one buffer. r is then an unprocessed copy of the input, and channel 1
                // compares those copies.
                auto l = input[0], r = c.mono ? input[0] : input[1];
                c.control (*fdn, block);
                fdn->process (l.data(), c.mono ? l.data() : r.data(), n);
                auto& out = buffers[index++];
                out[0].insert (out[0].end(), l.begin(), l.end());
                out[1].insert (out[1].end(), r.begin(), r.end());
            }
            start += n;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& a = buffers[0][ch];
            const auto& b = buffers[1][ch];
            ASSERT_EQ (a.size(), b.size());
            size_t firstDifference = a.size();
            // memcmp compares bit patterns, so -0 against +0 counts as a difference where == would
            // not; the loop stops at the first one.
            for (size_t i = 0; i < a.size() && firstDifference == a.size(); ++i)
                if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                    firstDifference = i;
            // The streamed message, which indexes the buffers at firstDifference, is evaluated
            // only when the expectation fails, that is, when that index lies inside them.
            EXPECT_EQ (firstDifference, a.size()) << c.name << ", channel " << ch << ": " << a[firstDifference]
                                                  << " vs " << b[firstDifference];
        }
    }
}
