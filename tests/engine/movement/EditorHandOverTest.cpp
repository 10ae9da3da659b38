// Paths travelling between the engine and the editor's drawing surface and timeline, and the path listeners.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

using movement_test::FakeSurface;
using movement_test::FakeTimeline;
using movement_test::Rig;
using movement_test::straightPath;

namespace
{
// Counts each call to pathDeletedOrCreated, so a test can check how many creations and deletions
// the engine announced.
struct CountingListener : public VirodudiProcessor::Listener
{
    void pathDeletedOrCreated() override { ++calls; }
    int calls = 0;
};

// A 2400-sample loop (50 ms at 48 kHz) of the drawn path, restarted by pressing play.
void playDrawnPathFast (Rig& rig)
{
    rig.set ("timelinesync", 0.0f);
    rig.set ("timelinelengthValue", 50.0f);
    rig.set ("timelineretrigger", 1.0f);
    rig.set ("timelineplay", 1.0f);
    // One block moves the playhead by the rig's block length, which is 512 samples in these tests,
    // or 512/2400 of the loop.
    rig.run();
}
} // namespace

TEST (EditorHandOver, ALoadedPathReachesTheSurfaceOnTheTimerAndIsRetriedWhileRefused)
{
    Rig rig;
    auto surface = std::make_shared<FakeSurface>();
    surface->refuseLoads = true;
    rig.engine->setDrawingSurface (surface);

    // With no path loaded, the timer has nothing to push, so even a refusing surface sees no load
    // call.
    rig.engine->timerCallback();
    EXPECT_EQ (surface->loadCalls, 0) << "nothing to push before a path exists";

    ASSERT_TRUE (rig.engine->loadDrawnPath (straightPath (-1.0f, 0.0f, 1.0f, 0.0f)));
    rig.engine->timerCallback();
    EXPECT_EQ (surface->loadCalls, 0) << "the audio side takes the path over first";

    // The block takes the path over, so each later timer call tries a load; while the surface
    // refuses, every call retries.
    rig.run();
    rig.engine->timerCallback();
    rig.engine->timerCallback();
    EXPECT_EQ (surface->loadCalls, 2);

    surface->refuseLoads = false;
    // The first accepted load ends the retries, so the second call adds nothing and the count
    // stays at 3.
    rig.engine->timerCallback();
    rig.engine->timerCallback();
    EXPECT_EQ (surface->loadCalls, 3);
    // The straight path arrives as two points; the second is the line's end at x 1.
    ASSERT_EQ (surface->loaded.size(), 2u);
    EXPECT_EQ (surface->loaded[1].x, 1.0f);
    EXPECT_EQ (surface->loaded[1].handleX, 0.0f);
}

TEST (EditorHandOver, AnEditedPathFromTheSurfaceIsPlayed)
{
    Rig rig;
    auto surface = std::make_shared<FakeSurface>();
    rig.engine->setDrawingSurface (surface);
    surface->edited = straightPath (0.0f, -1.0f, 0.0f, 1.0f);
    // The block picks up the surface's edited path; no timer call is needed for playback to have
    // it.
    rig.run();
    EXPECT_TRUE (rig.engine->hasDrawPath());

    playDrawnPathFast (rig); // four grid steps, 512 of 2400 samples
    // y runs linearly from -1 to 1 over the loop, so after 512 of 2400 samples it is 2 × 0.2133 −
    // 1 ≈ −0.573.
    EXPECT_NEAR (rig.magnet().y, 2.0f * 512.0f / 2400.0f - 1.0f, 1.0e-5f);
    EXPECT_NEAR (rig.magnet().x, 0.0f, 1.0e-6f);
}

TEST (EditorHandOver, DeletingTheDrawnPathEmptiesItPushesItAndTellsTheListeners)
{
    Rig rig;
    CountingListener listener;
    rig.engine->addListener (&listener);
    // The listener is counted once, so each event adds exactly one call.
    rig.engine->addListener (&listener); // once only
    auto surface = std::make_shared<FakeSurface>();
    rig.engine->setDrawingSurface (surface);

    surface->edited = straightPath (-1.0f, 0.0f, 1.0f, 0.0f);
    rig.run();
    // Listeners are told from the timer, not from the block, so the count moves only after this
    // call.
    rig.engine->timerCallback();
    EXPECT_EQ (listener.calls, 1) << "created";
    const auto loadsBefore = surface->loadCalls;

    rig.engine->deleteDrawPath();
    EXPECT_TRUE (rig.engine->hasDrawPath()) << "carried out by the next block";
    rig.run();
    EXPECT_FALSE (rig.engine->hasDrawPath());

    rig.engine->timerCallback();
    EXPECT_EQ (listener.calls, 2) << "deleted";
    EXPECT_EQ (surface->loadCalls, loadsBefore + 1);
    EXPECT_TRUE (surface->loaded.empty());

    // A second timer call with no new change must not announce the deletion again.
    rig.engine->timerCallback();
    EXPECT_EQ (listener.calls, 2);
    rig.engine->removeListener (&listener);

    rig.set ("timelinearmRecord", 1.0f);
    rig.run();
    rig.engine->timerCallback();
    EXPECT_TRUE (rig.engine->hasRecordedPath());
    EXPECT_EQ (listener.calls, 2) << "no longer listening";
}

TEST (EditorHandOver, RecordingsCreatedAndDeletedAreAnnounced)
{
    Rig rig;
    CountingListener listener;
    rig.engine->addListener (&listener);

    rig.set ("timelinearmRecord", 1.0f);
    rig.run();
    rig.engine->timerCallback();
    EXPECT_EQ (listener.calls, 1);

    rig.set ("timelinearmRecord", 0.0f);
    // The request is carried out by the next block; the timer call then announces the deletion.
    rig.engine->deleteRecordedPath();
    rig.run();
    rig.engine->timerCallback();
    EXPECT_EQ (listener.calls, 2);
    rig.engine->removeListener (&listener);

    rig.set ("timelinearmRecord", 1.0f);
    rig.run();
    rig.engine->timerCallback();
    EXPECT_TRUE (rig.engine->hasRecordedPath());
    EXPECT_EQ (listener.calls, 2) << "no longer listening";
}

TEST (EditorHandOver, TimelineEditorGetsTrimsPlayStateModeAndCurve)
{
    Rig rig;
    rig.set ("timelinetrimRecordingStart", 0.2f);
    rig.set ("timelinetrimRecordingEnd", 0.9f);
    rig.run();

    auto timeline = std::make_shared<FakeTimeline>();
    timeline->refuseLoads = true;
    rig.engine->setTimelineSurface (timeline);
    // The trims and play state reach the timeline as soon as it is set, without a block or a timer
    // call.
    EXPECT_NEAR (timeline->start.load(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (timeline->end.load(), 0.9f, 1.0e-6f);
    EXPECT_FALSE (timeline->playing.load());

    rig.engine->timerCallback();
    timeline->refuseLoads = false;
    rig.engine->timerCallback();
    // The first timer call's load is refused and the second is accepted, so there are two calls in
    // all.
    EXPECT_EQ (timeline->loadCalls, 2);
    ASSERT_EQ (timeline->loaded.size(), 2u);
    EXPECT_EQ (timeline->loaded[1].distanceFromStart, 0.5f) << "the flat default curve";

    rig.set ("timelinetrimRecordingEnd", 0.7f);
    rig.set ("timelinedraw", 1.0f);
    rig.set ("timelineplay", 1.0f);
    rig.run();
    // The new end trim and play state reach the timeline during the block.
    EXPECT_NEAR (timeline->end.load(), 0.7f, 1.0e-6f);
    EXPECT_FALSE (timeline->draw.load()) << "the recording is played";
    EXPECT_TRUE (timeline->playing.load());
}

TEST (EditorHandOver, AnEditedSpeedCurveShapesPlayback)
{
    Rig rig;
    auto timeline = std::make_shared<FakeTimeline>();
    rig.engine->setTimelineSurface (timeline);
    ASSERT_TRUE (rig.engine->loadDrawnPath (straightPath (-1.0f, 0.0f, 1.0f, 0.0f)));

    // Unordered, as an editor might hand it over; speed 0 over the first half.
    timeline->edited = std::make_unique<movement::TimelineCurve> (
        movement::TimelineCurve { { 1.0f, 1.0f, 0.25f }, { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.0f } });
    rig.run();

    playDrawnPathFast (rig);
    // The playhead is reported as a fraction of the loop: 512/2400 after one block.
    EXPECT_EQ (timeline->playhead.load(), 512.0f / 2400.0f);
    // At 0.213 of the loop the playhead is still inside the zero-speed half, so x stays at the
    // start.
    EXPECT_NEAR (rig.magnet().x, -1.0f, 1.0e-6f) << "waiting over the zero half";
    rig.run (3);
    // Three more blocks bring the playhead further into the loop; x is expected at −1 + 2 × 0.36 =
    // −0.28.
    EXPECT_NEAR (rig.magnet().x, -1.0f + 2.0f * 0.36f, 1.0e-4f) << "u = 0.8 covers 36 % of the area";
}

TEST (EditorHandOver, AReplacedEditorTakesOverAndEmptyPointersChangeNothing)
{
    Rig rig;
    auto first = std::make_shared<FakeSurface>();
    auto second = std::make_shared<FakeSurface>();
    rig.engine->setDrawingSurface (first);
    // Null pointers leave the current surfaces in place, so the first surface's edit is still
    // taken by the next block.
    rig.engine->setDrawingSurface (nullptr);
    rig.engine->setTimelineSurface (nullptr);

    first->edited = straightPath (-1.0f, 0.0f, 1.0f, 0.0f);
    rig.run();
    rig.engine->setDrawingSurface (second);
    rig.engine->timerCallback();
    // Setting a new surface pushes the current path to it on the next timer call: two points.
    EXPECT_EQ (second->loaded.size(), 2u) << "the new surface receives the current path";

    second->edited = straightPath (0.0f, 0.0f, 0.5f, 0.5f);
    // The test drops its handle to the replaced surface before the block; the engine must still
    // run and keep a drawn path.
    first.reset();
    rig.run();
    rig.engine->timerCallback();
    EXPECT_TRUE (rig.engine->hasDrawPath());
}
