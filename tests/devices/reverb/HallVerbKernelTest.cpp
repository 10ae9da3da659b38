#include "devices/reverb/HallVerb.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

using Hall = Tarsk::HallVerb<2, 4, 2>;

namespace
{
// Per-sample parameter values for one block.
struct HallSettings
{
    float size = 0.55f; // 0 ... 0.72 from the device; others reach the room clamp
    float lengthMs = 2000.0f;
    float lowCut = 20.0f;
    float highCut = 7500.0f;
};

// Before each block: (hall, block number) -> settings, sample by sample through `ramp`.
using HallControl = std::function<HallSettings (Hall&, int)>;

struct HallKernelCase
{
    const char* name;
    double rate;
    bool mono;
    HallControl control;
    float sizeRamp = 0.0f; // added to the size across each block
    bool steps = false;    // in every other stretch of 80 samples one parameter moves, each in turn
    double longestRoom = 0.0; // above 0: the rings sized for this room value before prepare
};

// The settings of sample `at` when one parameter moves in every other stretch of 80 samples: held
// values between the moves, which change mid-block and mid-stretch of 16.
HallSettings steppedAt (HallSettings s, int at)
{
    const auto stretch = at / 80;
    if (stretch % 2 == 1)
    {
        switch ((stretch / 2) % 4)
        {
            case 0: s.size += 0.2f; break;
            case 1: s.lengthMs *= 0.5f; break;
            case 2: s.lowCut = 400.0f; break;
            default: s.highCut = 2500.0f; break;
        }
    }
    return s;
}

HallSettings steadyHall (Hall&, int) { return {}; }
} // namespace

// Every build of the frame kernel (SSE2, AVX, EVEX) must give the one-frame path's bits, across hold,
// clears (rings not yet rewritten), all-pass reads at their own write slot, delays under one
// sample and clamped reads.
TEST (HallVerbKernel, FrameKernelMatchesTheOneFramePathBitForBit)
{
    const HallKernelCase cases[] = {
        { "steady", 48000.0, false, steadyHall },
        { "one channel", 44100.0, true, steadyHall },
        { "hold on and off", 48000.0, false,
          [] (Hall& h, int block) {
              h.setHold (block % 60 > 20 && block % 60 < 45);
              return HallSettings {};
          } },
        { "size swept inside the stretches", 44100.0, false, steadyHall, 0.3f },
        { "each parameter stepping, held between steps", 48000.0, false, steadyHall, 0.0f, true },
        { "cleared mid-tail, then held", 48000.0, false,
          [] (Hall& h, int block) {
              if (block == 90 || block == 140)
                  h.clear();
              h.setHold (block >= 140 && block < 170);
              return HallSettings {};
          } },
        // Room clamped at its smallest: the swept all-passes reach a whole delay of 0.
        { "smallest room", 48000.0, false,
          [] (Hall& h, int block) {
              h.setHold (block % 50 > 35);
              return HallSettings { -3.0f, 800.0f, 20.0f, 7500.0f };
          } },
        { "smallest room at 2 kHz: delays under one sample", 2000.0, false,
          [] (Hall&, int) { return HallSettings { -3.0f, 800.0f, 20.0f, 900.0f }; } },
        // Room clamped at its largest: every read sits at the far end of its ring.
        { "largest room", 44100.0, false,
          [] (Hall& h, int block) {
              h.setHold (block % 40 > 30);
              return HallSettings { 3.0f, 25000.0f, 150.0f, 6000.0f };
          } },
        { "fast deep sweep", 48000.0, false,
          [] (Hall& h, int block) {
              h.setDetuneSpeed (block % 2 == 0 ? 40.0 : 3000.0);
              h.setDetuneDepth (block % 3 == 0 ? 20.0 : 2.5);
              return HallSettings { 0.3f, 1500.0f, 300.0f, 3000.0f };
          } },
        // Rings twice the reach: about a third of the frames read round a ring's end, the lanes
        // leaving their wrap one by one as the write position passes their whole delays.
        { "rings sized for the room", 48000.0, false,
          [] (Hall& h, int block) {
              h.setHold (block % 70 > 55);
              return HallSettings { 0.72f, 4000.0f, 20.0f, 9000.0f };
          },
          0.0f, false, Hall::roomValueOf (0.72f) },
        { "rings sized for the room, size swept", 44100.0, false, steadyHall, 0.15f, false, Hall::roomValueOf (0.72f) },
    };
    const int blockSizes[] = { 512, 37, 16, 1, 100, 255, 3, 48 };

    const std::pair<int, const char*> builds[] = { { Hall::sse2Build, " (SSE2)" }, { Hall::avxBuild, " (AVX)" }, { Hall::evexBuild, " (EVEX)" } };
    for (const auto& [build, buildName] : builds)
    {
        for (const auto& c : cases)
        {
            Hall kernel, reference;
            kernel.setFrameKernelBuild (build);
            if (kernel.getFrameKernelBuild() != build)
            {
                std::cout << "the processor does not run the frame kernel's" << buildName << " build\n";
                break;
            }
            reference.setFrameKernelAllowed (false);
            for (auto* h : { &kernel, &reference })
            {
                h->setDetuneDepth (2.5);
                h->setDetuneSpeed (0.25);
                if (c.longestRoom > 0.0)
                    h->setLongestRoomValue (c.longestRoom, 2.5);
                h->prepare ({ c.rate, 4096, 2 });
            }

            juce::Random random (11);
            const auto total = (int) (c.rate * 1.5);
            int block = 0;
            for (int start = 0; start < total; ++block)
            {
                const auto n = std::min (blockSizes[block % 8], total - start);
                // Noise bursts with silence between, so the tail decays towards the flush limits.
                const auto loud = (start / 9000) % 3 == 0;
                std::vector<float> input[2] { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
                for (int i = 0; i < n; ++i)
                    for (auto& channel : input)
                        channel[(size_t) i] = loud ? random.nextFloat() - 0.5f : 0.0f;

                std::vector<float> outputs[2][2];
                int index = 0;
                for (auto* h : { &kernel, &reference })
                {
                    const auto s = c.control (*h, block);
                    std::vector<float> size ((size_t) n), length ((size_t) n, s.lengthMs), low ((size_t) n, s.lowCut),
                        high ((size_t) n, s.highCut);
                    for (int i = 0; i < n; ++i)
                    {
                        size[(size_t) i] = s.size + c.sizeRamp * (float) i / (float) n;
                        if (c.steps)
                        {
                            const auto at = steppedAt (s, start + i);
                            size[(size_t) i] = at.size;
                            length[(size_t) i] = at.lengthMs;
                            low[(size_t) i] = at.lowCut;
                            high[(size_t) i] = at.highCut;
                        }
                    }
                    juce::AudioBuffer<float> buffer (c.mono ? 1 : 2, n);
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        buffer.copyFrom (ch, 0, input[ch].data(), n);
                    juce::dsp::AudioBlock<float> audio (buffer);
                    float* p[] = { size.data(), length.data(), low.data(), high.data() };
                    h->process (juce::dsp::ProcessContextReplacing<float> (audio),
                                juce::dsp::AudioBlock<float> (p, 1, (size_t) n), juce::dsp::AudioBlock<float> (p + 1, 1, (size_t) n),
                                juce::dsp::AudioBlock<float> (p + 2, 1, (size_t) n), juce::dsp::AudioBlock<float> (p + 3, 1, (size_t) n));
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        outputs[index][ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
                    ++index;
                }
                for (int ch = 0; ch < (c.mono ? 1 : 2); ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (0, std::memcmp (&outputs[0][ch][(size_t) i], &outputs[1][ch][(size_t) i], sizeof (float)))
                            << c.name << buildName << ": channel " << ch << ", sample " << start + i
                            << " (" << outputs[0][ch][(size_t) i] << " vs " << outputs[1][ch][(size_t) i] << ")";
                start += n;
            }
            EXPECT_EQ (kernel.getAllPasses().getReadPosition (5), reference.getAllPasses().getReadPosition (5)) << c.name;
            EXPECT_EQ (kernel.getDelays().getReadPosition (7), reference.getDelays().getReadPosition (7)) << c.name;
        }
    }
}

// processBuffer runs with the stored settings; the kernel must not change its output either.
TEST (HallVerbKernel, StoredSettingsPathMatchesTooBitForBit)
{
    Hall kernel, reference;
    kernel.setWideFrameKernelAllowed (false);
    reference.setFrameKernelAllowed (false);
    for (auto* h : { &kernel, &reference })
    {
        h->setDetuneDepth (2.5);
        h->setDetuneSpeed (0.25);
        h->setRoomValue (40.0);
        h->setLengthMs (3000.0);
        h->prepare ({ 44100.0, 4096, 2 });
    }
    juce::Random random (5);
    for (int block = 0; block < 150; ++block)
    {
        const auto n = 1 + (block * 37) % 300;
        juce::AudioBuffer<float> a (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                a.setSample (ch, i, block < 40 ? random.nextFloat() - 0.5f : 0.0f);
        juce::AudioBuffer<float> b (a);
        for (auto* h : { &kernel, &reference })
            h->setHold (block % 30 > 20);
        kernel.processBuffer (a);
        reference.processBuffer (b);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n))
                << "block " << block << ", channel " << ch;
    }
}
