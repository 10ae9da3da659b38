// A host prepares the plug-in again (a new sample rate) while the editor's tick, with no block
// running, carries the movement engine's pending work out on the message thread. The two meet on
// the engine's sample rate, which the tick reads for the magnet's hold and release and the loop
// length. Run under ThreadSanitizer (KV_SANITIZE=thread), this shows whether the write is
// synchronised with those reads; in any build the engine then plays at the rate prepared last.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

#include <atomic>
#include <thread>

using movement_test::Rig;

TEST (PrepareBesideTheTick, ANewSampleRateMeetsTheMessageThreadsPendingWorkSynchronised)
{
    Rig rig;
    rig.set ("timelinesync", 0.0f);
    rig.set ("timelinelengthValue", 50.0f);

    // The host prepares again and again for as long as the tick runs.
    constexpr int ticks = 200;
    std::atomic<int> ticked { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ticked.load() < ticks; ++i)
            rig.engine->setSampleRate (i % 2 == 0 ? 96000.0 : 44100.0);
        rig.engine->setSampleRate (48000.0);
    });

    // The tick of the page while no block runs.
    while (ticked.load() < ticks)
    {
        rig.engine->processPendingOperations();
        ++ticked;
    }
    host.join();

    // Blocks again: the loop is 50 ms at the rate prepared last.
    auto timeline = std::make_shared<movement_test::FakeTimeline>();
    rig.engine->setTimelineSurface (timeline);
    ASSERT_TRUE (rig.engine->loadDrawnPath (movement_test::straightPath (-1.0f, 0.0f, 1.0f, 0.0f)));
    rig.set ("timelineretrigger", 1.0f);
    rig.set ("timelineplay", 1.0f);
    rig.run();
    EXPECT_EQ (timeline->playhead.load(), 480.0f / 2400.0f);
}
