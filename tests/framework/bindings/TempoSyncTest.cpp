// Sync-division sliders as note lengths, and delay times free or synced to the host tempo.
#include <gtest/gtest.h>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::parameters::ProcessorParametersLite;
namespace sd = zod::parameters::sync_divisions;

namespace
{
// A binding for suffix "0", forced and prepared at 48 kHz, so its smoothers hold the tree's values
// from the start.
struct SyncFixture
{
    SyncFixture()
    {
        fx.forceUpdate();
        fx.prepare ({ 48000.0, 256, 2 });
    }

    // Sets a slider and lets the binding jump to it, as after a state restore.
    void set (const char* id, float value)
    {
        setValue (processor.parameters, id, value);
        fx.forceUpdate();
    }

    TestProcessor processor;
    ProcessorParametersLite<FxSection> fx { processor.getTestConfiguration().fxSection, processor.parameters, nullptr, "0", nullptr };
};

struct SyncCase
{
    // division is a slider position; interpolated expects the note-length factor blended linearly
    // between the two neighbouring entries of factors, and discrete expects the nearest entry,
    // with a half rounding up (32.5 gives f[33]).
    float division;
    float interpolated;
    float discrete;
};
} // namespace

TEST (TempoSync, DivisionsBecomeNoteLengths)
{
    const auto& f = sd::factors;
    const SyncCase cases[] = {
        { 33.0f, f[33], f[33] },
        { 32.5f, (f[32] + f[33]) * 0.5f, f[33] },
        { 13.0f, 1.0f, 1.0f },
        { 2.5f, (f[2] + f[3]) * 0.5f, f[3] },
        { 0.0f, f[0], f[0] },
    };

    SyncFixture s;
    for (const auto& c : cases)
    {
        // The slider's interval is 1, so fractional positions come only from ramps and modulation:
        // drive the ramp's value directly.
        s.fx.getSmoothParameterBuffer (fx::syncTime).setCurrentAndTargetValue (c.division);
        // With current and target set to the same value no ramp runs, so sample 15 holds the same
        // factor as every other sample.
        EXPECT_FLOAT_EQ (s.fx.getSyncRatioBuffer (fx::syncTime, 16).getSample (0, 15), c.interpolated) << c.division;
        s.fx.getSmoothParameterBuffer (fx::syncTime).setCurrentAndTargetValue (c.division);
        EXPECT_FLOAT_EQ (s.fx.getSyncDiscreteBuffer (fx::syncTime, 16).getSample (0, 15), c.discrete) << c.division;
    }

    s.fx.getSmoothParameterBuffer (fx::syncTime).setCurrentAndTargetValue (2.49f);
    // Just below the half, 2.49 rounds down to f[2], where 2.5 gave f[3].
    EXPECT_EQ (s.fx.getSyncDiscreteBuffer (fx::syncTime, 4).getSample (0, 0), f[2]);
}

TEST (TempoSync, TimeIsFreeOrSyncedByTempo)
{
    // Synced times are 60000 / bpm ms times the division's factor (500 ms at 120 bpm, 3000 ms at
    // 20 bpm); the free time is 250 ms, which also applies at zero, NaN or infinite tempo.
    struct TimeCase { double bpm; bool syncOn; float expectedMs; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TimeCase cases[] = {
        { 120.0, true, 500.0f },   // a quarter note at 120 bpm
        { 60.0, true, 1000.0f },
        { 20.0, true, 3000.0f },
        { 19.99, true, 250.0f },   // below 20 bpm the free time applies whatever the switch says
        { 0.0, true, 250.0f },
        { (double) nan, true, 250.0f },
        { std::numeric_limits<double>::infinity(), true, 250.0f },
        { 120.0, false, 250.0f },
    };

    SyncFixture s;
    for (const auto& c : cases)
    {
        // set forces the update, so the switch takes effect at once instead of through a ramp.
        s.set ("fxsync0", c.syncOn ? 1.0f : 0.0f);
        // The interpolating and the discrete division reads must agree here, since the division
        // sits on a whole position.
        for (bool interpolate : { true, false })
        {
            const auto block = s.fx.getTimeBuffer (fx::sync, fx::freeTime, fx::syncTime, c.bpm, 64, interpolate);
            ASSERT_EQ (block.getNumSamples(), 64u);
            // Every channel of the block must carry the same time.
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                EXPECT_FLOAT_EQ (block.getSample ((int) ch, 63), c.expectedMs) << c.bpm << " sync " << c.syncOn << " ch " << ch;
        }
    }
}

TEST (TempoSync, SyncedTimeFollowsTheDivision)
{
    SyncFixture s;
    s.set ("fxsync0", 1.0f);
    s.set ("fxsyncTime0", (float) sd::k3_1);
    // At 120 bpm k3_1 gives 6000 ms, twelve times the 500 ms quarter note; k1_8d below gives 375
    // ms, three quarters of it.
    EXPECT_FLOAT_EQ (s.fx.getTimeBuffer (fx::sync, fx::freeTime, fx::syncTime, 120.0, 8, false).getSample (0, 7), 6000.0f);

    s.set ("fxsyncTime0", (float) sd::k1_8d);
    EXPECT_FLOAT_EQ (s.fx.getTimeBuffer (fx::sync, fx::freeTime, fx::syncTime, 120.0, 8, true).getSample (0, 7), 375.0f);
}
