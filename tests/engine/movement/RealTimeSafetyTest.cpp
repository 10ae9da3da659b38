// The engine's block step allocates nothing while the magnet follows the mouse, a path plays or a gesture is
// recorded into the capacity reserved when recording was armed.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "tests/engine/movement/MovementRig.h"

#include <cmath>

using movement_test::FakeSurface;
using movement_test::FakeTimeline;
using movement_test::Rig;

namespace
{
// Allocations made by the engine's own block step over a number of blocks (the host transport is read outside).
size_t allocationsDuring (Rig& rig, int blocks, bool moveMouse = false)
{
    // Sums the allocations of every counted block, so a single allocation anywhere fails the test.
    size_t total = 0;

    for (int i = 0; i < blocks; ++i)
    {
        if (moveMouse)
            rig.engine->setMousePosition ({ std::sin ((float) i * 0.05f), std::cos ((float) i * 0.03f) });

        rig.host.storePlayheadInformation (rig.blockSize);
        {
            // The counter only covers its own scope, and that scope holds nothing but the engine's
            // update.
            ScopedAllocationCounter counter;
            rig.engine->update (rig.blockSize);
            total += counter.getAllocations();
        }
        // Advanced after the block, so the next stored position follows on by exactly one block.
        rig.playHead.advance (rig.blockSize);
    }

    return total;
}

// Attaches a fake drawing surface and timeline and starts the transport at 120 bpm from position
// 0, so every test here plays against both surfaces.
struct SurfacesRig : public Rig
{
    SurfacesRig()
    {
        engine->setDrawingSurface (surface);
        engine->setTimelineSurface (timeline);
        startTransport (120.0, 0.0);
    }

    std::shared_ptr<FakeSurface> surface = std::make_shared<FakeSurface>();
    std::shared_ptr<FakeTimeline> timeline = std::make_shared<FakeTimeline>();
};
} // namespace

TEST (MovementRealTime, FollowingTheMouseAllocatesNothing)
{
    SurfacesRig rig;
    // Four blocks run before counting starts, so work done by the first blocks is left out of the
    // count.
    rig.run (4);
    EXPECT_EQ (allocationsDuring (rig, 500, true), 0u);
}

TEST (MovementRealTime, PlayingADrawnPathAllocatesNothing)
{
    for (const auto direction : { 0.0f, 1.0f, 2.0f })
    {
        SurfacesRig rig;
        auto path = std::make_unique<movement::DrawnPath>();
        path->points = { { -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, true }, { 0.5f, 0.5f, 0.0f, 0.8f, 0.0f, false },
                         { 0.0f, -0.8f, 0.9f, -0.5f, 0.0f, true } };
        path->rebuildFromPoints();
        // Offered through the surface as an edited path rather than loaded into the engine
        // directly.
        rig.surface->edited = std::move (path);
        rig.set ("timelinedirection", direction);
        rig.set ("timelinesyncValue", 10.0f); // short loops wrap often
        rig.set ("timelineplay", 1.0f);
        rig.run (4);

        EXPECT_EQ (allocationsDuring (rig, 1000), 0u) << "direction " << direction;
        // More than 1000 playhead calls show the timeline was fed during the counted blocks, so
        // the zero count covers real playback.
        EXPECT_GT (rig.timeline->playheadCalls.load(), 1000);
    }
}

TEST (MovementRealTime, PlayingARecordingAllocatesNothing)
{
    std::vector<TimestampedPosition> gesture;
    for (int i = 0; i < 300; ++i)
        gesture.push_back ({ std::sin ((float) i * 0.1f), std::cos ((float) i * 0.1f), i * 480, 0.1f * (float) i, i % 7 == 0 });

    for (const auto shaped : { false, true })
    {
        SurfacesRig rig;
        ASSERT_TRUE (rig.engine->loadRecording (gesture, 48000.0));
        rig.set ("timelinedraw", 1.0f);
        // Speed 0 is reported as shaped and 1 as the recording's own timing.
        rig.set ("timelinespeed", shaped ? 0.0f : 1.0f);
        rig.set ("timelinetrimRecordingStart", 0.1f);
        rig.set ("timelinetrimRecordingEnd", 0.8f);
        rig.set ("timelineplay", 1.0f);
        rig.run (4);

        EXPECT_EQ (allocationsDuring (rig, 1000), 0u) << (shaped ? "shaped" : "own timing");
    }
}

TEST (MovementRealTime, RecordingIntoTheArmedCapacityAllocatesNothing)
{
    SurfacesRig rig;
    rig.set ("timelinearmRecord", 1.0f);
    rig.run(); // arming reserves

    // The mouse moves on every counted block, so positions are appended while allocations are
    // being counted.
    EXPECT_EQ (allocationsDuring (rig, 2000, true), 0u);
    // Over 1900 positions after 2000 blocks shows the recording really grew during the counted
    // blocks.
    EXPECT_GT (rig.engine->getRecording().positions.size(), 1900u);
}
