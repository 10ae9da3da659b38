/*
 * Tests the two-channel detune, an LFO-swept delay read from a ring. Ramp inputs make the delay
 * readable as input minus output. The tests park the LFO with zero speed at its trough and crest,
 * check zero depth and the frozen mode, and check the phase increment speed / rate × 2π, which
 * prepare recomputes.
 */
#include "devices/reverb/Detune.h"

#include <gtest/gtest.h>

using namespace RivedAre::ReverbAlgo;

namespace
{
// prepare runs before depth in milliseconds, speed and phase offset are set; speed 0 holds the
// phase at the offset.
Tarsk::Detune<2> makeDetune (double rate, double depthMs, float offset, float speed = 0.25f)
{
    Tarsk::Detune<2> detune;
    detune.prepare ({ rate, 4096, 2 });
    detune.setDepth (depthMs);
    detune.setSpeed (speed);
    detune.setPhaseOffset (offset);
    return detune;
}
} // namespace

// A ramp makes the delay readable from the output: input i comes out as i - delay.
TEST (Detune, TroughBlendsOnlyTheCurrentAndThePreviousSample)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        // An offset of −π/2 at speed 0 holds the LFO at its trough, so the output stays between
        // the previous and current ramp values.
        auto detune = makeDetune (rate, 5.0, -pi / 2.0f, 0.0f); // parked at the trough
        for (int i = 0; i < 200; ++i)
        {
            float frame[2] = { (float) i, (float) i };
            detune.process (frame);
            ASSERT_GE (frame[0], (float) std::max (i - 1, 0) - 1.0e-3f) << i;
            ASSERT_LE (frame[0], (float) i + 1.0e-3f) << i;
            EXPECT_EQ (frame[0], frame[1]);
        }
    }
}

TEST (Detune, CrestDelaysByTheFullDepth)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        auto detune = makeDetune (rate, 2.0, pi / 2.0f, 0.0f); // parked at the crest
        float last = 0.0f;
        for (int i = 0; i < 500; ++i)
        {
            float frame[2] = { (float) i, (float) i };
            detune.process (frame);
            last = (float) i - frame[0];
        }
        // s(pi/2) of the parabolic sine is 0.9949: delay = (s + 1) / 2 * depth
        EXPECT_NEAR (last, (1.9949f / 2.0f) * 2.0f * (float) rate / 1000.0f, 0.01f) << rate;
    }
}

TEST (Detune, ZeroDepthPassesTheInputAndFrozenReadsWholeSamples)
{
    auto detune = makeDetune (48000.0, 0.0, 0.0f);
    for (int i = 0; i < 100; ++i)
    {
        float frame[2] = { (float) i * 0.5f, -(float) i };
        detune.process (frame);
        EXPECT_EQ (frame[0], (float) i * 0.5f);
        EXPECT_EQ (frame[1], -(float) i);
    }

    auto frozen = makeDetune (48000.0, 3.0, 0.3f);
    const auto phase = frozen.getPhase();
    for (int i = 0; i < 500; ++i)
    {
        float frame[2] = { (float) i, (float) i };
        // Frozen processing must keep the phase unchanged and, once past the first 200 samples,
        // output whole ramp values.
        frozen.process (frame, true);
        if (i > 200)
        {
            EXPECT_EQ (frame[0], std::round (frame[0])) << i; // a whole-sample delay of a ramp
        }
    }
    EXPECT_EQ (frozen.getPhase(), phase);
}

TEST (Detune, PhaseAdvancesBySpeedOverSampleRate)
{
    auto detune = makeDetune (44100.0, 1.0, 0.0f, 0.25f);
    // 0.25 Hz / 44100 × 2π ≈ 3.56e-5 radians per sample.
    EXPECT_FLOAT_EQ (detune.getIncrement(), 0.25f / 44100.0f * twoPi);
    detune.prepare ({ 48000.0, 4096, 2 }); // a new rate recomputes it
    EXPECT_FLOAT_EQ (detune.getIncrement(), 0.25f / 48000.0f * twoPi);
    // The ring is also resized for the new rate, to 9600 samples.
    EXPECT_EQ (detune.getRing().getRingLength(), 9600);
}
