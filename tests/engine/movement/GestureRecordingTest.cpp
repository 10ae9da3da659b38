// Recording a magnet gesture, trimming and consolidating it, and reading it from the editor's side.
#include <gtest/gtest.h>

#include "framework/WakeableWorker.h"
#include "support/AllocationCounter.h"
#include "tests/engine/movement/MovementRig.h"

#include <chrono>
#include <cmath>
#include <thread>

using movement_test::Rig;

namespace
{
// Records one block per position, starting with the arming block.
void recordGesture (Rig& rig, const std::vector<juce::Point<float>>& positions)
{
    rig.engine->setMousePosition (positions.front());
    rig.set ("timelinearmRecord", 1.0f);

    for (const auto& p : positions)
    {
        rig.engine->setMousePosition (p);
        rig.run();
    }

    rig.set ("timelinearmRecord", 0.0f);
    rig.run();
}

// The engine's own parameter writes come from its host-write thread: true once `holds` does, within
// a generous bound (the thread is woken at once).
template <typename Predicate>
bool soon (Predicate&& holds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (! holds() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return holds();
}

std::vector<juce::Point<float>> line (int count)
{
    std::vector<juce::Point<float>> points;
    for (int k = 0; k < count; ++k)
        points.push_back ({ -1.0f + 2.0f * (float) k / (float) (count - 1), 0.0f });
    return points;
}
} // namespace

TEST (GestureRecording, ArmingResetsTheTrimsAndEachBlockAddsAtMostOneSample)
{
    // Blocks of four grid steps: the mouse moves once per block.
    Rig rig (48000.0, 512);
    rig.set ("timelinedraw", 1.0f);
    rig.set ("timelinetrimRecordingStart", 0.3f);
    rig.set ("timelinetrimRecordingEnd", 0.6f);
    rig.run();

    rig.engine->setMousePosition ({ -1.0f, 0.0f });
    rig.set ("timelinearmRecord", 1.0f);
    rig.run();
    rig.engine->timerCallback(); // the host hears of the reset from the message thread
    EXPECT_TRUE (rig.engine->isRecording());
    EXPECT_EQ (rig.get ("timelinetrimRecordingStart"), 0.0f);
    EXPECT_EQ (rig.get ("timelinetrimRecordingEnd"), 1.0f);

    for (int k = 1; k <= 10; ++k)
    {
        rig.engine->setMousePosition ({ -1.0f + 0.1f * (float) k, 0.0f });
        rig.run();
    }

    rig.run (5); // the mouse stands still: nothing is added
    rig.engine->setMouseState (true);
    rig.run(); // same place, but now pressed
    rig.run (3, 17); // odd block lengths count too

    rig.set ("timelinearmRecord", 0.0f);
    rig.run();
    EXPECT_FALSE (rig.engine->isRecording());
    EXPECT_TRUE (rig.engine->recordingChanged());
    EXPECT_FALSE (rig.engine->recordingChanged());
    EXPECT_TRUE (rig.engine->hasRecordedPath());

    const auto recording = rig.engine->getRecording();
    EXPECT_EQ (recording.sampleRate, 48000.0);
    ASSERT_EQ (recording.positions.size(), 12u);

    auto x = -1.0f;
    for (size_t i = 0; i < 11; ++i)
    {
        const auto& p = recording.positions[i];
        EXPECT_EQ (p.samplePosition, 512 * (int) i);
        EXPECT_EQ (p.x, i == 0 ? -1.0f : -1.0f + 0.1f * (float) i);
        EXPECT_FALSE (p.mouseClicked);
        EXPECT_NEAR (p.distanceFromStart, 0.1f * (float) i, 1.0e-5f);
        x = p.x;
    }

    const auto& pressed = recording.positions[11];
    EXPECT_EQ (pressed.samplePosition, 512 * 16);
    EXPECT_EQ (pressed.x, x);
    EXPECT_TRUE (pressed.mouseClicked);
    EXPECT_EQ (pressed.distanceFromStart, recording.positions[10].distanceFromStart);

    // The trims reset at arming reach the edges with the first block after the recording.
    rig.run();
    const auto edges = rig.engine->getRecordingEdgePointsInfo();
    EXPECT_EQ (edges.startIndex, 0);
    EXPECT_EQ (edges.endIndex, 10);
    EXPECT_EQ (edges.startPoint, juce::Point<float> (-1.0f, 0.0f));
    EXPECT_EQ (edges.endPoint, juce::Point<float> (x, 0.0f));
}

TEST (GestureRecording, ConsolidatingATrimmedRecordingCutsItAndStartsItAtZero)
{
    // By a block, or on the message thread while no block runs.
    for (const auto onMessageThread : { false, true })
    {
        Rig rig (48000.0, 512);
        recordGesture (rig, line (100)); // 100 samples, 512 apart: the last at 50688

        rig.set ("timelinetrimRecordingStart", 0.25f);
        rig.set ("timelinetrimRecordingEnd", 0.75f);
        rig.run();
        EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().startIndex, 24);
        EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().endIndex, 74);
        rig.engine->recordingChanged();

        rig.engine->consolidateRecordingRequest();
        if (onMessageThread)
            rig.engine->processPendingOperations();
        else
            rig.run();
        rig.engine->timerCallback(); // the host hears of the reset from the message thread

        EXPECT_TRUE (rig.engine->recordingChanged());
        EXPECT_EQ (rig.get ("timelinetrimRecordingStart"), 0.0f);
        EXPECT_EQ (rig.get ("timelinetrimRecordingEnd"), 1.0f);

        // Trim points 12672 and 38016: the 25 % and 75 % points of the gesture, with samples 25 to 74 between.
        const auto positions = rig.engine->getRecording().positions;
        ASSERT_EQ (positions.size(), 52u);
        EXPECT_EQ (positions.front().samplePosition, 0);
        EXPECT_NEAR (positions.front().x, -0.5f, 1.0e-5f);
        EXPECT_EQ (positions[1].samplePosition, 12800 - 12672);
        EXPECT_EQ (positions.back().samplePosition, 38016 - 12672);
        EXPECT_NEAR (positions.back().x, 0.5f, 1.0e-5f);
        EXPECT_EQ (positions.front().distanceFromStart, 0.0f);
        EXPECT_NEAR (positions.back().distanceFromStart, 1.0f, 1.0e-4f);

        for (size_t i = 1; i < positions.size(); ++i)
            EXPECT_GT (positions[i].samplePosition, positions[i - 1].samplePosition);

        // The edges follow the consolidated recording.
        rig.run();
        EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().startIndex, 0);
        EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().endIndex, 50);
    }
}

TEST (GestureRecording, ConsolidationNeedsTwoSamplesAndATrimRange)
{
    Rig rig;
    recordGesture (rig, { { 0.2f, 0.2f }, { 0.2f, 0.2f } });
    ASSERT_EQ (rig.engine->getRecording().positions.size(), 1u);

    rig.engine->consolidateRecordingRequest();
    rig.run();
    EXPECT_EQ (rig.engine->getRecording().positions.size(), 1u);

    Rig inverted;
    recordGesture (inverted, line (20));
    inverted.set ("timelinetrimRecordingStart", 0.8f);
    inverted.set ("timelinetrimRecordingEnd", 0.2f);
    inverted.run();
    inverted.engine->consolidateRecordingRequest();
    inverted.run();
    EXPECT_EQ (inverted.engine->getRecording().positions.size(), 20u);
}

TEST (GestureRecording, ARecordingOfFewerThanTwoSamplesNeverPlays)
{
    Rig rig;
    rig.set ("timelinedraw", 1.0f);
    rig.set ("timelinesync", 0.0f);
    recordGesture (rig, { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f } });
    ASSERT_EQ (rig.engine->getRecording().positions.size(), 1u);

    rig.engine->setMousePosition ({ -0.3f, 0.1f });
    rig.run();
    rig.set ("timelineplay", 1.0f);
    rig.engine->setMousePosition ({ 0.9f, 0.9f });
    rig.run (20);
    EXPECT_EQ (rig.magnet(), juce::Point<float> (-0.3f, 0.1f));

    // Nor does an emptied recording; playing does not record either.
    rig.engine->deleteRecordedPath();
    rig.set ("timelinearmRecord", 1.0f);
    rig.run (10);
    EXPECT_FALSE (rig.engine->hasRecordedPath());
    EXPECT_TRUE (rig.engine->getRecording().positions.empty());
    EXPECT_EQ (rig.magnet(), juce::Point<float> (-0.3f, 0.1f));
}

TEST (GestureRecording, DeletingTheRecordingEmptiesItAndTellsTheEditor)
{
    Rig rig;
    recordGesture (rig, line (10));
    rig.engine->recordingChanged();

    rig.engine->deleteRecordedPath();
    EXPECT_TRUE (rig.engine->hasRecordedPath()) << "requests are carried out by the next block";
    rig.run();

    EXPECT_FALSE (rig.engine->hasRecordedPath());
    EXPECT_TRUE (rig.engine->recordingChanged());
    const auto recording = rig.engine->getRecording();
    EXPECT_TRUE (recording.positions.empty());
    EXPECT_EQ (recording.sampleRate, -1.0);
    EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().endIndex, -1);
}

TEST (GestureRecording, TheEditorCopiesTheRecordingWhileItGrows)
{
    Rig rig;
    rig.set ("timelinearmRecord", 1.0f);
    std::atomic<bool> done { false };
    std::atomic<int> copies { 0 }, badCopies { 0 };

    std::thread editor ([&] {
        while (! done.load())
        {
            const auto copy = rig.engine->getRecording();
            for (size_t i = 1; i < copy.positions.size(); ++i)
                if (copy.positions[i].samplePosition <= copy.positions[i - 1].samplePosition)
                    ++badCopies;
            ++copies;
            // An editor copies at display rates; a reader spinning without pause would starve the
            // audio thread's try-lock on a loaded machine and leave nothing recorded.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    while (copies.load() == 0)
        std::this_thread::yield();

    for (int k = 0; k < 3000; ++k)
    {
        rig.engine->setMousePosition ({ std::sin ((float) k * 0.01f), std::cos ((float) k * 0.01f) });
        rig.run (1, 64);
    }

    done = true;
    editor.join();

    EXPECT_GT (copies.load(), 0);
    EXPECT_EQ (badCopies.load(), 0);

    // A block whose append meets a busy lock skips its sample rather than wait; no block adds two.
    rig.set ("timelinearmRecord", 0.0f);
    rig.run();
    const auto recording = rig.engine->getRecording().positions;
    EXPECT_GT (recording.size(), 100u);
    EXPECT_LE (recording.size(), 3000u);
}

// The host-write thread carries the reset out without the message thread's timer, each time.
TEST (GestureRecording, ArmingResetsTheTrimParametersWithoutTheMessageThread)
{
    Rig rig;
    rig.set ("timelinedraw", 1.0f);

    for (int round = 0; round < 3; ++round)
    {
        rig.set ("timelinearmRecord", 0.0f);
        rig.set ("timelinetrimRecordingStart", 0.3f);
        rig.set ("timelinetrimRecordingEnd", 0.6f);
        rig.run();

        rig.set ("timelinearmRecord", 1.0f);
        rig.run();
        EXPECT_TRUE (soon ([&] { return rig.get ("timelinetrimRecordingStart") == 0.0f && rig.get ("timelinetrimRecordingEnd") == 1.0f; }))
            << "round " << round << ": " << rig.get ("timelinetrimRecordingStart") << " " << rig.get ("timelinetrimRecordingEnd");
    }
}

// Room for five minutes of motion at the prepared rate, one entry per grid step of 128 samples; a
// recording that fills it ends as if the user had stopped it, without allocating, and plays back what it
// holds.
TEST (GestureRecording, AFullRecordingEndsAsIfStoppedAndPlaysBack)
{
    constexpr int block = 128;
    Rig rig (48000.0, block);
    rig.engine->reserveRecordingRoom (48000.0, 4096);
    const auto room = (size_t) std::ceil (5.0 * 60.0 * 48000.0 / block); // 112500 steps
    rig.set ("timelinedraw", 1.0f);
    rig.set ("timelinesync", 0.0f);

    auto circle = [] (int k) { return juce::Point<float> (0.5f * std::cos ((float) k * 0.01f), 0.5f * std::sin ((float) k * 0.01f)); };
    rig.engine->setMousePosition (circle (0));
    rig.set ("timelinearmRecord", 1.0f);

    size_t allocations = 0, blocks = 0;
    do
    {
        rig.engine->setMousePosition (circle ((int) blocks));
        const ScopedAllocationCounter counter;
        rig.run (1, block);
        allocations += counter.getAllocations();
    } while (rig.engine->isRecording() && ++blocks < room + 200);

    EXPECT_FALSE (rig.engine->isRecording());
    EXPECT_EQ (blocks, room) << "blocks after the arming one until the room was full";
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (rig.engine->recordingChanged());
    EXPECT_TRUE (soon ([&] { return rig.get ("timelinearmRecord") == 0.0f; }))
        << "the host-write thread switches the parameter off without the message thread";

    const auto recording = rig.engine->getRecording().positions;
    ASSERT_EQ (recording.size(), room);
    EXPECT_EQ (recording.back().samplePosition, (int) (room - 1) * block);

    // Moving the mouse on records nothing more; playing follows the circle that was recorded.
    rig.engine->setMousePosition ({ -0.9f, 0.9f });
    rig.run (10, block);
    EXPECT_EQ (rig.engine->getRecording().positions.size(), room);
    rig.set ("timelinelengthValue", 10000.0f);
    rig.set ("timelineplay", 1.0f);
    for (int b = 0; b < 20; ++b)
    {
        rig.run (1, 480);
        EXPECT_NEAR (rig.magnet().getDistanceFromOrigin(), 0.5f, 0.01f) << "block " << b;
    }
}

// The host-write thread's worker: each wake runs the job, a wake during the job runs it once more,
// and it stops at once when it goes, busy or idle.
TEST (GestureRecording, TheHostWriteWorkerRunsOncePerWakeAndStopsAtOnce)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };
    {
        zod::WakeableWorker worker ("Test worker", [&]
        {
            ++runs;
            while (runs.load() == 1 && ! release.load())
                std::this_thread::yield();
        });
        worker.wake();
        EXPECT_TRUE (soon ([&] { return runs.load() == 1; }));
        worker.wake();
        worker.wake();
        release = true;
        EXPECT_TRUE (soon ([&] { return runs.load() == 2; })) << "the wakes during the job run it once more";
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_EQ (runs.load(), 2);
    }

    for (const bool woken : { false, true })
    {
        const auto start = std::chrono::steady_clock::now();
        {
            zod::WakeableWorker worker ("Test worker", [] {});
            if (woken)
                worker.wake();
        }
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1)) << "the join waited out a timeout";
    }
}
