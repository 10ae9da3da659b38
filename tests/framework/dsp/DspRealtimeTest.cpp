/*
 * Builds one prepared instance of each DSP block at 48 kHz, stereo, 256-sample blocks, and wraps
 * each in a Rig lambda so every block is driven the same way. One Blocks object is shared by all
 * rigs, so each block keeps its state from block to block. The tests drive Blocks::blockIndex, and
 * the lambdas read it to change parameters over time. The first test runs 200 noise blocks per rig
 * under an allocation counter and expects no allocations; the second feeds noise and then long
 * silence and expects no subnormal or non-finite output and an exactly silent final block.
 */
#include "framework/zod_dsp/Compressor.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_dsp/Lfo.h"
#include "framework/zod_dsp/Limiter.h"
#include "framework/zod_dsp/ProcessorWithBypass.h"
#include "framework/zod_dsp/SVF.h"
#include "framework/zod_dsp/SimpleDryWet.h"
#include "framework/zod_dsp/TiltFilter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
constexpr int realtimeBlockSize = 256;
constexpr int channels = 2;
// Every prepare call uses this spec, so no buffer passed to a rig may exceed 256 samples or 2
// channels.
const juce::dsp::ProcessSpec realtimeSpec { 48000.0, (juce::uint32) realtimeBlockSize, (juce::uint32) channels };

// Every block behind one signature: process the buffer in place, given a per-sample control block.
struct Rig
{
    std::string name;
    // The second argument is the per-sample control block; only the tilt and lfo+smoother rigs
    // read it.
    std::function<void (juce::AudioBuffer<float>&, juce::dsp::AudioBlock<float>)> process;
};

struct Blocks
{
    // One filter per SVFType value 0 to 5, set by the index cast in the constructor.
    zod::dsp::SVF<float> svf[6];
    zod::dsp::TiltFilter tilt { 12.0f, 635.0f };
    zod::dsp::ProcessorWithBypass<zod::dsp::Limiter<float>> limiter;
    zod::dsp::Compressor<float> compressor;
    zod::dsp::Ducker ducker;
    zod::dsp::SimpleDryWet<float> dryWet;
    zod::dsp::LfoWrapper<float> lfo;
    zod::dsp::LinearSmoothedBuffer<float> smoother;
    // Sized once here so the side-chain rigs can copy the input into it without allocating during
    // processing.
    juce::AudioBuffer<float> key { channels, realtimeBlockSize };
    // Driven by the test loops, not by the rigs themselves.
    int blockIndex = 0;

    Blocks()
    {
        for (int t = 0; t < 6; ++t)
        {
            svf[t].setType ((zod::dsp::SVFType) t);
            svf[t].setGain (6.0f);
            svf[t].prepare (realtimeSpec);
        }
        tilt.prepare (realtimeSpec);
        limiter.prepare (realtimeSpec);
        compressor.setRatio (4.0f);
        compressor.setAttack (5.0f);
        compressor.prepare (realtimeSpec);
        ducker.prepare (realtimeSpec);
        dryWet.getMix().setRampLength (0.05f);
        dryWet.prepare (realtimeSpec);
        lfo.prepare (realtimeSpec);
        // The wrapper's prepare does not set the oscillator's rate, so the oscillator is prepared
        // on its own as well.
        lfo.getOscillator().prepare (realtimeSpec);
        lfo.getOscillator().setBipolar (false);
        smoother.prepare (realtimeSpec);
    }

    std::vector<Rig> rigs()
    {
        return {
            { "svf", [this] (auto& b, auto) {
                  for (int t = 0; t < 6; ++t)
                  {
                      // The cutoff steps through 200, 500, … up to 2000 Hz as blockIndex % 7 runs
                      // 0 to 6, so update() runs with a new value every block.
                      svf[t].setCutoffFrequency (200.0f + 300.0f * (float) (blockIndex % 7));
                      svf[t].update();
                  }
                  for (int ch = 0; ch < b.getNumChannels(); ++ch)
                      for (int i = 0; i < b.getNumSamples(); ++i)
                      {
                          float x = b.getSample (ch, i);
                          for (auto& f : svf)
                              x = f.processSample (ch, x) * 0.5f;
                          b.setSample (ch, i, x);
                      }
              } },
            { "tilt", [this] (auto& b, auto control) {
                  juce::dsp::AudioBlock<float> block (b);
                  tilt.process (juce::dsp::ProcessContextReplacing<float> (block), control);
              } },
            { "limiter", [this] (auto& b, auto) {
                  juce::dsp::AudioBlock<float> block (b);
                  // The flag alternates every 40 blocks: true for blockIndex 0 to 39, false for 40
                  // to 79, and so on.
                  limiter.process (juce::dsp::ProcessContextReplacing<float> (block), (this->blockIndex / 40) % 2 == 0);
              } },
            { "compressor", [this] (auto& b, auto) {
                  // The side-chain key is a copy of the input, so the compressor is keyed by its
                  // own signal; passing true reuses the preallocated key buffer.
                  key.makeCopyOf (b, true);
                  juce::dsp::AudioBlock<float> block (b);
                  compressor.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (key));
              } },
            { "ducker", [this] (auto& b, auto) {
                  key.makeCopyOf (b, true);
                  juce::dsp::AudioBlock<float> block (b);
                  // A threshold of −24 dB.
                  ducker.setThreshold (-48.0f * 0.5f);
                  ducker.setRelease (120.0f);
                  ducker.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (key));
              } },
            { "dryWet", [this] (auto& b, auto) {
                  juce::dsp::AudioBlock<float> block (b);
                  // The dry signal is captured before the wet path is halved, so the mix blends
                  // two different signals.
                  dryWet.pushDrySamples (block);
                  block.multiplyBy (0.5f);
                  // The mix target flips between 0.8 and 0.2 every 30 blocks, which keeps the ramp
                  // set in the constructor in use.
                  dryWet.getMix().setTargetValue ((this->blockIndex / 30) % 2 == 0 ? 0.8f : 0.2f);
                  dryWet.mixWetSamples (block);
              } },
            { "lfo+smoother", [this] (auto& b, auto control) {
                  // The smoother target toggles between 1 and 0 every 10 blocks, so a ramp is
                  // often in progress.
                  smoother.setTargetValue ((this->blockIndex / 10) % 2 == 0 ? 1.0f : 0.0f);
                  auto ramp = smoother.fillBlock ((size_t) b.getNumSamples());
                  auto out = lfo.generate ((size_t) b.getNumSamples(), control);
                  juce::dsp::AudioBlock<float> block (b);
                  // The noise is scaled sample by sample by the smoothed ramp and then by the LFO
                  // output.
                  block.multiplyBy (ramp).multiplyBy (out);
              } },
        };
    }
};

void makeNoise (juce::AudioBuffer<float>& b, std::mt19937& rng)
{
    // Uniform noise in [−1, 1) on every channel and sample.
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, dist (rng));
}
} // namespace

TEST (DspRealtime, ProcessCallsAllocateNothing)
{
    Blocks blocks;
    juce::AudioBuffer<float> audio (channels, realtimeBlockSize), control (1, realtimeBlockSize);
    juce::FloatVectorOperations::fill (control.getWritePointer (0), 0.7f, realtimeBlockSize);
    // A fixed seed makes every run see the same noise.
    std::mt19937 rng (1);

    for (auto& rig : blocks.rigs())
    {
        // Created inside the loop, after rigs() has built the std::function objects, so only this
        // rig's process calls are counted.
        ScopedAllocationCounter counter;
        for (blocks.blockIndex = 0; blocks.blockIndex < 200; ++blocks.blockIndex)
        {
            makeNoise (audio, rng);
            rig.process (audio, juce::dsp::AudioBlock<float> (control));
        }
        EXPECT_EQ (counter.getAllocations(), 0u) << rig.name;
    }
}

// After a burst of noise, silence must come out as exact zeros or normal numbers, never subnormals.
TEST (DspRealtime, SilenceAfterSignalGivesNoSubnormalOutput)
{
    Blocks blocks;
    juce::AudioBuffer<float> audio (channels, realtimeBlockSize), control (1, realtimeBlockSize);
    juce::FloatVectorOperations::fill (control.getWritePointer (0), 0.3f, realtimeBlockSize);
    std::mt19937 rng (2);

    for (auto& rig : blocks.rigs())
    {
        // Skipped because its output does not follow the input.
        if (rig.name == "lfo+smoother")
            continue; // a generator: its output does not follow the input
        int subnormals = 0, nonFinite = 0;
        // 2000 blocks of 256 samples at 48 kHz is about 10.7 s.
        for (blocks.blockIndex = 0; blocks.blockIndex < 2000; ++blocks.blockIndex) // about 10 s
        {
            // Only the first 100 blocks (about 0.53 s) carry noise; the rest is silence, and this
            // is where subnormals would appear.
            if (blocks.blockIndex < 100)
                makeNoise (audio, rng);
            else
                audio.clear();

            rig.process (audio, juce::dsp::AudioBlock<float> (control));

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < realtimeBlockSize; ++i)
                {
                    // Every output sample of both channels is classified, not just the last block.
                    const auto c = std::fpclassify (audio.getSample (ch, i));
                    subnormals += c == FP_SUBNORMAL ? 1 : 0;
                    nonFinite += (c == FP_NAN || c == FP_INFINITE) ? 1 : 0;
                }
        }
        EXPECT_EQ (subnormals, 0) << rig.name;
        EXPECT_EQ (nonFinite, 0) << rig.name;
        // The tail has died out by the end.
        EXPECT_EQ (audio.getMagnitude (0, realtimeBlockSize), 0.0f) << rig.name;
    }
}
