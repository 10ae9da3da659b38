/*
 * Runs a frame of Channels samples through a DelayMultiChan of at most 100 ms, one ring channel
 * per frame slot, with every channel's delay taken from the same LFO sample. Each process call
 * reads the parabolic sine at phase plus offset, turns it into a delay in samples through the
 * ring's samples-per-ms, then delays each slot. prepare passes the spec to the ring with Channels
 * channels and derives the phase increment, which setSpeed also refreshes.
 */
#pragma once

#include "devices/reverb/DelayMultiChan.h"
#include "devices/reverb/ParabolicSine.h"

namespace Tarsk
{
// A short delay swept by one sine LFO, shared by all channels of a frame.
template <int Channels>
class Detune
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        ring.prepare ({ spec.sampleRate, spec.maximumBlockSize, (juce::uint32) Channels });
        sampleRate = spec.sampleRate;
        updateIncrement();
    }

    // `frozen` stops the sweep and reads whole samples, so the frame passes without loss.
    void process (float* frame, bool frozen = false) noexcept
    {
        using namespace RivedAre::ReverbAlgo;
        // The sine is read before the phase steps, so the first call after a reset uses the offset
        // alone.
        const auto s = parabolicSine (wrapPhase (phaseOffset + phase));
        if (! frozen)
            phase = wrapPhase (phase + increment);

        // (s + 1) / 2 times depth: s = 0 with depthMs 4 gives 2 ms.
        const auto delayMs = (s + 1.0f) * 0.5f * (float) depthMs;
        const auto delaySamples = delayMs * ring.getSamplesPerMs();
        for (int c = 0; c < Channels; ++c)
        {
            // Set before each step, so the read position trails the current write position;
            // setDelaySamples clamps to the ring's frames minus one.
            ring.setDelaySamples (c, delaySamples);
            frame[c] = ring.process (c, frame[c], frozen);
        }
        lastDelayMs = delayMs;
    }

    void setDepth (double ms) noexcept
    {
        // A NaN or infinite depth is dropped and the previous depth kept.
        if (std::isfinite (ms))
            depthMs = ms;
    }

    void setSpeed (float hz) noexcept
    {
        speed = hz;
        updateIncrement();
    }

    void setPhaseOffset (float radians) noexcept { phaseOffset = RivedAre::ReverbAlgo::wrapPhase (radians); }

    void clear() noexcept { ring.clear(); }

    double getDepth() const noexcept { return depthMs; }
    float getSpeed() const noexcept { return speed; }
    float getPhase() const noexcept { return phase; }
    float getIncrement() const noexcept { return increment; }
    float getLastDelayMs() const noexcept { return lastDelayMs; }
    const RivedAre::ReverbAlgo::DelayMultiChan<100, Channels>& getRing() const noexcept { return ring; }

private:
    void updateIncrement() noexcept { increment = RivedAre::ReverbAlgo::phaseIncrement (speed, sampleRate); }

    double depthMs = 0.0;
    RivedAre::ReverbAlgo::DelayMultiChan<100, Channels> ring;
    double sampleRate = 48000.0;
    float speed = 1.0f;
    float phaseOffset = 0.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float lastDelayMs = 0.0f;
};
} // namespace Tarsk
