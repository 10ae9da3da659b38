// Playing a drawn path or a recording along the timeline: loop length, host re-alignment, directions, speed curve.
// The engine steps on its grid of 128 samples from the first block: after a block that ends at sample n the
// path has moved on by n rounded up to the grid.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

#include <cmath>

using movement_test::FakeTimeline;
using movement_test::Rig;
using movement_test::straightPath;

namespace
{
// A drawn path from (-1, 0) to (1, 0) (length 2) with a timeline editor attached.
struct DrawnRig : public Rig
{
    DrawnRig()
    {
        engine->setTimelineSurface (timeline);
        EXPECT_TRUE (engine->loadDrawnPath (straightPath (-1.0f, 0.0f, 1.0f, 0.0f)));
    }

    // Free loop of the given length in milliseconds, the host playing at 120 quarter notes per minute; only
    // pressing play and starting the transport re-align.
    void useFreeLoop (float milliseconds)
    {
        startTransport (120.0, 0.0);
        set ("timelinesync", 0.0f);
        set ("timelinelengthValue", milliseconds);
        set ("timelineretrigger", 1.0f);
    }

    // A synced loop of 48000 samples: "1/1" at 240 quarter notes per minute. Only pressing play and starting the
    // transport re-align.
    void useLoopOf48000Samples()
    {
        startTransport (240.0, 0.0);
        set ("timelineretrigger", 1.0f);
    }

    void play()
    {
        set ("timelineplay", 1.0f);
        run();
    }

    float playhead() const { return timeline->playhead.load(); }

    std::shared_ptr<FakeTimeline> timeline = std::make_shared<FakeTimeline>();
};
} // namespace

TEST (TimelinePlayback, SyncedLoopIsTheNoteValueAtTheHostTempoAndAJumpRealignsToTheHostPosition)
{
    // 120 quarter notes per minute at 48 kHz, "1/1" (4 quarter notes), multiplier x1, offset 0, retrigger Sync.
    DrawnRig rig;
    rig.startTransport (120.0, 0.0);
    rig.play();

    EXPECT_TRUE (rig.timeline->playing.load());
    EXPECT_EQ (rig.playhead(), 512.0f / 96000.0f);

    rig.run (199);
    EXPECT_EQ (rig.playhead(), 1.0f);
    EXPECT_EQ (rig.magnet(), juce::Point<float> (1.0f, 0.0f));
    rig.run();
    EXPECT_EQ (rig.playhead(), 512.0f / 96000.0f) << "the loop is 96000 samples long";

    // Quarter note 6 lies half-way through the 4-quarter-note loop: 48000 samples at the block's start, 32
    // samples before its first grid point (96512), whose step re-aligns, then four steps' advance.
    rig.jumpTo (6.0);
    rig.run();
    EXPECT_EQ (rig.playhead(), 48544.0f / 96000.0f);
    EXPECT_NEAR (rig.magnet().x, 2.0f * 48544.0f / 96000.0f - 1.0f, 1.0e-4f);
    EXPECT_NEAR (rig.magnet().y, 0.0f, 1.0e-6f);
    EXPECT_TRUE (rig.magnetOn()) << "the path's segments are drawn with the mouse pressed";
}

TEST (TimelinePlayback, SyncedLoopFollowsATempoChangeAndRealignsToTheHostPosition)
{
    DrawnRig rig;
    rig.startTransport (120.0, 0.0);
    rig.play();
    rig.run (99); // the host now stands at quarter note 2

    rig.playHead.setBpm (60.0);
    rig.run();
    // 2 quarter notes at 60 per minute are 96000 samples, of a loop that is now 192000 samples long; the
    // block starts on a grid point and takes four steps.
    EXPECT_NEAR (rig.playhead(), 96512.0f / 192000.0f, 1.0e-6f);
}

TEST (TimelinePlayback, RetriggerOnRestartsAtTheOffsetOnPlayAndTransportStartButNotOnAJump)
{
    DrawnRig rig;
    rig.set ("timelineretrigger", 1.0f);
    rig.set ("timelineoffset", 0.25f); // a quarter of 4 quarter notes: 24000 samples
    rig.startTransport (120.0, 0.0);
    rig.play();
    EXPECT_EQ (rig.playhead(), 24512.0f / 96000.0f);

    rig.run (10);
    EXPECT_EQ (rig.playhead(), 29376.0f / 96000.0f);

    rig.jumpTo (10.0);
    rig.run();
    EXPECT_EQ (rig.playhead(), 29760.0f / 96000.0f) << "a host jump does not re-align";

    rig.playHead.setPlaying (false);
    rig.run (5);
    rig.playHead.setPlaying (true);
    rig.run();
    EXPECT_EQ (rig.playhead(), 24512.0f / 96000.0f) << "starting the transport re-aligns";

    // Stopping and pressing play again re-aligns too.
    rig.run (7);
    rig.set ("timelineplay", 0.0f);
    rig.run();
    EXPECT_FALSE (rig.timeline->playing.load());
    rig.play();
    EXPECT_EQ (rig.playhead(), 24512.0f / 96000.0f);
}

TEST (TimelinePlayback, RetriggerOffIgnoresTheHostTransport)
{
    DrawnRig rig;
    rig.set ("timelineretrigger", 0.0f);
    rig.startTransport (120.0, 0.0);
    rig.play();
    rig.run (9);
    EXPECT_EQ (rig.playhead(), 4864.0f / 96000.0f);

    rig.playHead.setPlaying (false);
    rig.run (3);
    rig.playHead.setPlaying (true);
    rig.jumpTo (7.0);
    rig.playHead.setBpm (90.0);
    rig.run();
    // The position ran on (6720 samples, 6784 on the grid); only the loop length follows the new tempo
    // (128000 samples).
    EXPECT_NEAR (rig.playhead(), 6784.0f / 128000.0f, 1.0e-6f);
}

TEST (TimelinePlayback, DirectionsWithoutLoopEndWhereTheyShould)
{
    struct Case { int direction; float offset; int blocks; float playhead; float x; };
    const Case cases[] = {
        { 0, 0.0f, 150, 1.0f, 1.0f },  // Forward: stays at the end
        { 1, 0.5f, 60, 0.0f, -1.0f },  // Backwards: stays at the start
        { 2, 0.0f, 250, 0.0f, -1.0f }, // Pendulum: out and back once, then rests at the start
    };

    for (const auto& c : cases)
    {
        DrawnRig rig;
        rig.useLoopOf48000Samples(); // 100 blocks
        rig.set ("timelineloop", 0.0f);
        rig.set ("timelinedirection", (float) c.direction);
        rig.set ("timelineoffset", c.offset);
        rig.play();

        auto furthest = rig.playhead();
        for (int i = 0; i < c.blocks; ++i)
        {
            rig.run();
            furthest = juce::jmax (furthest, rig.playhead());
        }

        EXPECT_EQ (rig.playhead(), c.playhead) << "direction " << c.direction;
        EXPECT_NEAR (rig.magnet().x, c.x, 1.0e-5f) << "direction " << c.direction;

        rig.run (100);
        EXPECT_EQ (rig.playhead(), c.playhead) << "direction " << c.direction << " stays";

        if (c.direction == 2)
            EXPECT_EQ (furthest, 1.0f) << "the pendulum reached the end before coming back";
    }
}

TEST (TimelinePlayback, LoopingWrapsEvenWhenABlockIsLongerThanTheLoop)
{
    // 50 ms at 48 kHz is 2400 samples; multiplier -5 divides by 32: a 75-sample loop under 4096-sample blocks.
    DrawnRig rig;
    rig.useFreeLoop (50.0f);
    rig.set ("timelinemultiplier", -5.0f);
    rig.set ("timelineplay", 1.0f);

    for (int k = 1; k <= 20; ++k)
    {
        rig.run (1, 4096);
        EXPECT_EQ (rig.playhead(), (float) ((4096 * k) % 75) / 75.0f) << "block " << k;
    }
}

TEST (TimelinePlayback, LoopingBackwardsAndPendulum)
{
    {
        DrawnRig rig;
        rig.useLoopOf48000Samples();
        rig.set ("timelinedirection", 1.0f);
        rig.play(); // from 0 backwards: wraps to the end
        EXPECT_EQ (rig.playhead(), 47488.0f / 48000.0f);
        rig.run (99);
        EXPECT_EQ (rig.playhead(), 0.0f);
        rig.run();
        EXPECT_EQ (rig.playhead(), 47488.0f / 48000.0f);
    }
    {
        DrawnRig rig;
        rig.useLoopOf48000Samples();
        rig.set ("timelinedirection", 2.0f);
        rig.play();
        rig.run (149); // 72000 samples out (72064 on the grid): reflected to 23936 on the way back
        EXPECT_EQ (rig.playhead(), 23936.0f / 48000.0f);
        rig.run();
        EXPECT_EQ (rig.playhead(), 23424.0f / 48000.0f);
        rig.run (100); // back at 0 and out again
        EXPECT_EQ (rig.playhead(), 24576.0f / 48000.0f);
    }
}

TEST (TimelinePlayback, SpeedCurveShapesProgressAlongTheDrawnPath)
{
    DrawnRig rig;
    rig.useLoopOf48000Samples();
    // Speed 0 over the first half, then rising to 1: the magnet waits, then crosses the whole path.
    auto curve = std::make_unique<movement::TimelineCurve> (
        movement::TimelineCurve { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.25f } });
    ASSERT_TRUE (rig.engine->loadTimelinePath (std::move (curve)));
    rig.play();

    rig.run (24); // u = 12032 / 48000
    EXPECT_NEAR (rig.magnet().x, -1.0f, 1.0e-4f);
    rig.run (25); // u = 24064 / 48000
    EXPECT_NEAR (rig.magnet().x, -1.0f, 1.0e-4f);
    rig.run (25); // u = 36096 / 48000, about 0.75: about a quarter of the area, a quarter of the path
    const auto rising = (36096.0f / 48000.0f - 0.5f) / 0.5f;
    EXPECT_NEAR (rig.magnet().x, -1.0f + 2.0f * rising * rising, 1.0e-4f);
}

TEST (TimelinePlayback, WithoutHostTempoASyncedPathPlaysAt120BpmUntilTheHostGivesATempo)
{
    // "1/1" (4 quarter notes) at 120 bpm is 96000 samples; the play head reports a position but no tempo.
    DrawnRig rig;
    rig.playHead.setTimeInSamples (0);
    rig.set ("timelineretrigger", 1.0f); // only Play and the transport's start re-align
    rig.engine->setMousePosition ({ 0.3f, 0.3f });
    rig.run();
    rig.play();
    EXPECT_EQ (rig.playhead(), 512.0f / 96000.0f) << "the path plays from the first block";
    EXPECT_NEAR (rig.magnet().x, 2.0f * 512.0f / 96000.0f - 1.0f, 1.0e-4f);
    rig.run (99);
    EXPECT_EQ (rig.playhead(), 0.5f);
    EXPECT_NEAR (rig.magnet().x, 0.0f, 1.0e-4f);

    // A host tempo of 60 bpm doubles the loop; the position runs on.
    rig.playHead.setBpm (60.0);
    rig.run();
    EXPECT_EQ (rig.playhead(), 48512.0f / 192000.0f);
}

TEST (TimelinePlayback, EmptyDrawnCurveOrMissingPathLeavesTheMagnetInPlace)
{
    Rig rig;
    rig.set ("timelinesync", 0.0f);
    rig.engine->setMousePosition ({ 0.2f, -0.4f });
    rig.run();

    rig.set ("timelineplay", 1.0f);
    rig.run (3);
    EXPECT_EQ (rig.magnet(), juce::Point<float> (0.2f, -0.4f)) << "no drawn path at all";

    rig.engine->loadDrawnPath (straightPath (0.5f, 0.5f, 0.5f, 0.5f));
    rig.run (3);
    EXPECT_EQ (rig.magnet(), juce::Point<float> (0.2f, -0.4f)) << "a curve shorter than 0.001";
}

TEST (TimelinePlayback, RecordingPlaysAtItsOwnSpeedWithFreeDurationAndStretchedToAFixedLoop)
{
    // A 2-second gesture from x = -1 to x = 1 at constant speed.
    std::vector<TimestampedPosition> gesture;
    for (int i = 0; i <= 4; ++i)
        gesture.push_back ({ -1.0f + 0.5f * (float) i, 0.0f, 24000 * i, 0.5f * (float) i, true });

    struct Case { bool freeDuration; float xAfterOneSecond; };

    for (const auto c : { Case { true, 0.0f }, Case { false, -0.5f } })
    {
        Rig rig;
        rig.set ("timelinedraw", 1.0f);      // play the recording
        rig.set ("timelinesync", 0.0f);
        rig.set ("timelinelengthValue", 4000.0f); // about 192000 samples: the parameter keeps 3999.99
        rig.set ("timelineretrigger", 1.0f);
        rig.set ("timelinefreeDuration", c.freeDuration ? 1.0f : 0.0f);
        ASSERT_TRUE (rig.engine->loadRecording (gesture, 48000.0));
        rig.run();
        rig.set ("timelineplay", 1.0f);
        rig.run (100);

        EXPECT_NEAR (rig.magnet().x, c.xAfterOneSecond, 1.0e-4f) << (c.freeDuration ? "free" : "fixed");
        EXPECT_TRUE (rig.magnetOn());
    }
}

TEST (TimelinePlayback, LoopLengthFollowsANewSampleRate)
{
    DrawnRig rig;
    rig.useFreeLoop (50.0f);
    rig.play();
    EXPECT_EQ (rig.playhead(), 512.0f / 2400.0f);

    rig.engine->setSampleRate (96000.0);
    rig.set ("timelineplay", 0.0f);
    rig.run();
    rig.play();
    EXPECT_EQ (rig.playhead(), 512.0f / 4800.0f);
}

TEST (TimelinePlayback, RealignmentsAskedForWhileNoBlockRunsAllTakeEffectInTheNextBlock)
{
    // Retrigger Sync, offset a quarter of the loop, the host at 120 quarter notes per minute: the
    // path plays on from quarter note 0.2 when the audio stops. Meanwhile the editor's ticks carry
    // the engine's pending work out, every change or none; the next block re-aligns to the host's
    // position, the offset and the loop as they are by then.
    struct Change
    {
        const char* id;
        float value;
    };
    struct RealignCase
    {
        const char* what;
        std::vector<std::vector<Change>> ticks;
        float playhead;
    };
    const RealignCase cases[] = {
        // Offset 0.5 of 4 quarter notes, plus the host's 0.2 at the block's start and the 64 samples to
        // its first grid point, plus four steps: 52800 + 64 + 512 samples.
        { "an offset change, then a tick with nothing new", { { { "timelineoffset", 0.5f } }, {} }, 53376.0f / 96000.0f },
        { "an offset change on each of two ticks", { { { "timelineoffset", 0.5f } }, { { "timelineoffset", 0.75f } } }, 77376.0f / 96000.0f },
        // Multiplier x2: a quarter of 8 quarter notes, plus the host's position and the steps, of 192000 samples.
        { "a multiplier change, then a tick with nothing new", { { { "timelinemultiplier", 1.0f } }, {} }, 53376.0f / 192000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrawnRig rig;
        rig.set ("timelineretrigger", 2.0f);
        rig.set ("timelineoffset", 0.25f);
        rig.startTransport (120.0, 0.0);
        rig.play();
        rig.run (9);
        ASSERT_EQ (rig.playhead(), 28864.0f / 96000.0f);

        for (const auto& tick : c.ticks)
        {
            for (const auto& change : tick)
                rig.set (change.id, change.value);
            rig.engine->processPendingOperations();
        }

        rig.run();
        EXPECT_NEAR (rig.playhead(), c.playhead, 1.0e-6f);
    }
}

TEST (TimelinePlayback, ChangesRaisedTogetherPlayTheSameWhetherOrNotTheMessageThreadWentThroughFirst)
{
    // Retrigger Sync with the host at 120 quarter notes per minute and no transport moving: every
    // re-alignment puts the playhead back on the offset. A load raises every change flag at once (the
    // engine's forceUpdate); before the first block the editor's ticks may or may not have carried the
    // engine's pending work out. Either way the playhead is where the same blocks put it, and moves
    // on a block at a time from the third block.
    struct TickCase
    {
        const char* what;
        int ticks;
    };
    const TickCase cases[] = { { "no tick", 0 }, { "one tick", 1 }, { "five ticks", 5 } };
    constexpr int blocks = 5;
    std::vector<float> reference;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrawnRig rig;
        rig.playHead.setBpm (120.0);
        rig.set ("timelineretrigger", 2.0f);
        rig.set ("timelineoffset", 0.25f);
        rig.set ("timelinetrimRecordingStart", 0.1f);
        rig.set ("timelinetrimRecordingEnd", 0.9f);
        rig.set ("timelineplay", 1.0f);
        rig.engine->forceUpdate();

        for (int i = 0; i < c.ticks; ++i)
            rig.engine->processPendingOperations();

        std::vector<float> playheads;
        for (int b = 0; b < blocks; ++b)
        {
            rig.run();
            playheads.push_back (rig.playhead());
        }

        for (int b = 2; b < blocks; ++b)
            EXPECT_GT (playheads[(size_t) b], playheads[(size_t) b - 1]) << "block " << b;

        if (reference.empty())
            reference = playheads;
        else
            EXPECT_EQ (playheads, reference);
    }
}
