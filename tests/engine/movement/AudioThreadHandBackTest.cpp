// What the engine's block step replaces (a restored recording, drawn path or timeline curve, or one an editor
// hands over) goes back to the message thread, which frees it on the engine's next tick: the block neither
// allocates nor frees. Host parameters the block resets reach the host from that tick too.
#include <gtest/gtest.h>

#include "plugin/state/StateRig.h"
#include "support/AllocationCounter.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "tests/engine/movement/MovementRig.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

using movement_test::FakeSurface;
using movement_test::FakeTimeline;
using movement_test::Rig;

namespace
{
// Bytes in use by the whole process on the heap and in the fork-free memory, where recordings lie
// (glibc only; -1 elsewhere).
long long heapBytesInUse()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return (long long) info.uordblks + (long long) info.hblkhd + (long long) zod::dsp::fork_free::bytesInUse();
#else
    return -1;
#endif
}

// Each replaced object holds far more than the heap's noise.
constexpr int bigCount = 100000;
constexpr long long bigBytes = 1000000;

std::vector<TimestampedPosition> bigRecording (float x)
{
    std::vector<TimestampedPosition> positions;
    for (int i = 0; i < bigCount; ++i)
        positions.push_back ({ x, 0.0f, i * 64, 0.0f, false });
    return positions;
}

std::unique_ptr<movement::DrawnPath> bigDrawnPath (float x)
{
    auto path = std::make_unique<movement::DrawnPath>();
    for (int i = 0; i < bigCount; ++i)
        path->points.push_back ({ x, (float) i * 1.0e-5f, x, (float) i * 1.0e-5f, 0.0f, true });
    path->rebuildFromPoints();
    return path;
}

std::unique_ptr<movement::TimelineCurve> bigTimelineCurve (float y)
{
    auto curve = std::make_unique<movement::TimelineCurve>();
    for (int i = 0; i < bigCount; ++i)
    {
        const auto x = (float) i / (float) (bigCount - 1);
        curve->push_back ({ x, y, x * y });
    }
    return curve;
}

struct BlockFigures
{
    size_t allocations = 0;
    long long heapBefore = 0, heapAfterBlock = 0, heapAfterTick = 0;
};

// One block with the allocation counter on, then one tick of the engine's timer.
BlockFigures blockThenTick (Rig& rig)
{
    BlockFigures f;
    f.heapBefore = heapBytesInUse();
    {
        ScopedAllocationCounter counter;
        rig.engine->update (rig.blockSize);
        f.allocations = counter.getAllocations();
    }
    f.heapAfterBlock = heapBytesInUse();
    rig.engine->timerCallback();
    f.heapAfterTick = heapBytesInUse();
    return f;
}

void expectHandedBack (const BlockFigures& f, const char* what)
{
    EXPECT_EQ (f.allocations, 0u) << what;

    if (f.heapBefore < 0)
        return;

    EXPECT_GT (f.heapAfterBlock, f.heapBefore - bigBytes) << what << ": freed on the audio thread";
    EXPECT_LT (f.heapAfterTick, f.heapAfterBlock - bigBytes) << what << ": the message thread did not free it";
}

struct HandBackRig : public Rig
{
    HandBackRig()
    {
        engine->setDrawingSurface (surface);
        engine->setTimelineSurface (timeline);
        run();
        engine->timerCallback();
    }

    std::shared_ptr<FakeSurface> surface = std::make_shared<FakeSurface>();
    std::shared_ptr<FakeTimeline> timeline = std::make_shared<FakeTimeline>();
};
} // namespace

TEST (AudioThreadHandBack, ReplacedPathsAreFreedByTheMessageThread)
{
    // Twice each, so the second take-over replaces a big object of the same kind.
    HandBackRig rig;

    for (const float v : { 0.25f, -0.25f })
    {
        ASSERT_TRUE (rig.engine->loadRecording (bigRecording (v), 48000.0));
        const auto taken = blockThenTick (rig);
        ASSERT_EQ (rig.engine->getRecording().positions.front().x, v);
        if (v < 0.0f)
            expectHandedBack (taken, "restored recording");
    }

    for (const float v : { 0.25f, -0.25f })
    {
        ASSERT_TRUE (rig.engine->loadDrawnPath (bigDrawnPath (v)));
        const auto taken = blockThenTick (rig);
        rig.engine->timerCallback();
        ASSERT_EQ (rig.surface->loaded.front().x, v);
        if (v < 0.0f)
            expectHandedBack (taken, "restored drawn path");
    }

    for (const float v : { 0.25f, 0.75f })
    {
        ASSERT_TRUE (rig.engine->loadTimelinePath (bigTimelineCurve (v)));
        const auto taken = blockThenTick (rig);
        rig.engine->timerCallback();
        ASSERT_EQ (rig.timeline->loaded.front().y, v);
        if (v > 0.5f)
            expectHandedBack (taken, "restored timeline curve");
    }

    for (const float v : { 0.25f, -0.25f })
    {
        rig.surface->edited = bigDrawnPath (v);
        const auto taken = blockThenTick (rig);
        ASSERT_EQ (rig.surface->edited, nullptr);
        ASSERT_EQ (rig.engine->serializeDrawnPath().getChild (0).getProperty (movement::trees::pointXId), juce::var (v));
        if (v < 0.0f)
            expectHandedBack (taken, "edited drawn path");
    }

    for (const float v : { 0.25f, 0.75f })
    {
        rig.timeline->edited = bigTimelineCurve (v);
        const auto taken = blockThenTick (rig);
        ASSERT_EQ (rig.timeline->edited, nullptr);
        if (v > 0.5f)
            expectHandedBack (taken, "edited timeline curve");
    }

    // A curve the engine refuses is handed back as well.
    auto refused = bigTimelineCurve (0.5f);
    refused->front().y = std::numeric_limits<float>::quiet_NaN();
    rig.timeline->edited = std::move (refused);
    expectHandedBack (blockThenTick (rig), "refused timeline curve");
    EXPECT_EQ (rig.engine->serializeTimelinePath().getChild (0).getProperty (movement::trees::pointYId), juce::var (0.75f));
}

TEST (AudioThreadHandBack, EditorHandOversWaitWhileTheMessageThreadIsBehind)
{
    // No tick for many blocks, each with a new path: none is freed or lost, the engine plays the newest it took.
    HandBackRig rig;
    size_t allocations = 0;
    for (int i = 0; i < 200; ++i)
    {
        rig.surface->edited = movement_test::straightPath (-1.0f, 0.0f, (float) i / 200.0f, 0.5f);
        ScopedAllocationCounter counter;
        rig.engine->update (rig.blockSize);
        allocations += counter.getAllocations();
        if (rig.surface->edited != nullptr)
            break; // the engine has no room left: the editor keeps its path
    }

    EXPECT_EQ (allocations, 0u);
    ASSERT_NE (rig.surface->edited, nullptr) << "the engine kept taking paths without handing any back";
    const auto waiting = rig.surface->edited->points.back().x;

    rig.engine->timerCallback();
    rig.run();
    EXPECT_EQ (rig.surface->edited, nullptr);
    EXPECT_EQ (rig.engine->serializeDrawnPath().getChild (1).getProperty (movement::trees::pointXId), juce::var (waiting));
}

TEST (AudioThreadHandBack, LoadsInARowReuseTheRoomOfTheRecordingInThePendingSlot)
{
    // The pending slot holds a room-sized recording in both cases: the one a take-over replaced, still
    // waiting for the message thread, or one loaded and not taken over yet.
    HandBackRig rig;
    ASSERT_TRUE (rig.engine->loadRecording (bigRecording (0.25f), 48000.0));
    rig.run();

    for (const float v : { -0.25f, 0.5f, 0.75f })
    {
        std::vector<TimestampedPosition> next;
        for (int i = 0; i < 10; ++i)
            next.push_back ({ v, 0.0f, i * 64, 0.0f, false });
        {
            ScopedAllocationCounter counter;
            ASSERT_TRUE (rig.engine->loadRecording (std::move (next), 48000.0));
            EXPECT_EQ (counter.getAllocations(), 0u) << v;
        }
        if (v == 0.5f) // replaced by the next load before a block takes it over
            continue;

        rig.run();
        const auto loaded = rig.engine->getRecording().positions;
        ASSERT_EQ (loaded.size(), 10u) << v;
        EXPECT_EQ (loaded.front().x, v);
        EXPECT_EQ (loaded.back().samplePosition, 9 * 64);
    }

    rig.engine->timerCallback();
}

TEST (AudioThreadHandBack, RestoringAStateWithARecordingFreesNothingInTheProcessBlock)
{
    auto processor = state_test::makeProcessor();
    processor->setRateAndBufferSizeDetails (48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    auto& engine = *processor->virodudiProcessor;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (const float x : { 0.25f, -0.25f })
    {
        auto tree = state_test::unwrapTree (state_test::save (*processor));
        auto recording = tree.getChildWithName (movement::trees::recordingType);
        recording.removeAllChildren (nullptr);
        recording.setProperty (movement::trees::sampleRateId, 48000.0, nullptr);
        for (int i = 0; i < bigCount; ++i)
            recording.appendChild (juce::ValueTree (movement::trees::pointType)
                                       .setProperty (movement::trees::xId, x, nullptr)
                                       .setProperty (movement::trees::samplePositionId, i * 64, nullptr),
                                   nullptr);
        state_test::restore (*processor, state_test::wrapTree (tree));

        const auto before = heapBytesInUse();
        {
            ScopedAllocationCounter counter;
            buffer.clear();
            processor->processBlock (buffer, midi);
            EXPECT_EQ (counter.getAllocations(), 0u) << x;
        }
        const auto after = heapBytesInUse();

        ASSERT_TRUE (engine.hasRecordedPath());
        EXPECT_EQ (engine.getRecording().positions.front().x, x);
        if (before >= 0)
            EXPECT_GT (after, before - bigBytes) << "the replaced recording was freed on the audio thread";

        engine.timerCallback();
        if (before >= 0)
            EXPECT_LT (heapBytesInUse(), after - bigBytes) << "the message thread did not free the replaced recording";
    }
}

namespace
{
// Counts the host's notifications, and those made on the thread that plays the blocks here.
struct ParameterCallCounter : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() == blockThread)
            ++callsOnBlockThread;
        ++calls;
    }
    void parameterGestureChanged (int, bool) override {}
    const std::thread::id blockThread = std::this_thread::get_id();
    std::atomic<int> calls { 0 }, callsOnBlockThread { 0 };
};

// True once `holds` does, within a generous bound: the host-write thread is woken at once.
template <typename Predicate>
bool hostHeardSoon (Predicate&& holds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (! holds() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return holds();
}
} // namespace

TEST (AudioThreadHandBack, TrimResetsReachTheHostFromTheHostWriteThreadAndTheEngineAtOnce)
{
    // Arming a recording and consolidating one in a block: the block does not touch the host parameters, yet
    // the engine plays with the reset trims; the engine's host-write thread tells the host, without the timer.
    Rig rig;
    auto* trimStart = rig.host.parameters.getParameter ("timelinetrimRecordingStart");
    auto* trimEnd = rig.host.parameters.getParameter ("timelinetrimRecordingEnd");
    ASSERT_NE (trimStart, nullptr);
    ASSERT_NE (trimEnd, nullptr);
    ParameterCallCounter calls;
    trimStart->addListener (&calls);
    trimEnd->addListener (&calls);

    const auto expectBlockLeavesTheHostAlone = [&] (const char* what) {
        calls.calls = 0;
        calls.callsOnBlockThread = 0;
        size_t allocations = 0;
        {
            ScopedAllocationCounter counter;
            rig.engine->update (rig.blockSize);
            allocations = counter.getAllocations();
        }
        EXPECT_EQ (allocations, 0u) << what;
        EXPECT_EQ (calls.callsOnBlockThread.load(), 0) << what;

        EXPECT_TRUE (hostHeardSoon ([&] { return rig.get ("timelinetrimRecordingStart") == 0.0f && rig.get ("timelinetrimRecordingEnd") == 1.0f; }))
            << what;
        EXPECT_GT (calls.calls.load(), 0) << what;
        EXPECT_EQ (calls.callsOnBlockThread.load(), 0) << what;
    };

    rig.set ("timelinetrimRecordingStart", 0.3f);
    rig.set ("timelinetrimRecordingEnd", 0.6f);
    rig.run();
    rig.set ("timelinearmRecord", 1.0f);
    expectBlockLeavesTheHostAlone ("arming");

    for (int k = 0; k < 100; ++k)
    {
        rig.engine->setMousePosition ({ -1.0f + 0.02f * (float) k, 0.0f });
        rig.run();
    }
    rig.set ("timelinearmRecord", 0.0f);
    rig.run();
    rig.run();
    const auto recorded = (int) rig.engine->getRecording().positions.size();
    ASSERT_GT (recorded, 90);
    EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().startIndex, 0);
    EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().endIndex, recorded - 2);

    rig.set ("timelinetrimRecordingStart", 0.25f);
    rig.set ("timelinetrimRecordingEnd", 0.75f);
    rig.run();
    EXPECT_GT (rig.engine->getRecordingEdgePointsInfo().startIndex, 20);

    // The consolidated recording is played whole from the consolidating block on, before the host has heard.
    rig.engine->consolidateRecordingRequest();
    calls.callsOnBlockThread = 0;
    rig.engine->update (rig.blockSize);
    EXPECT_EQ (calls.callsOnBlockThread.load(), 0);
    const auto size = (int) rig.engine->getRecording().positions.size();
    EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().startIndex, 0);
    EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().endIndex, size - 2);
    EXPECT_TRUE (hostHeardSoon ([&] { return rig.get ("timelinetrimRecordingStart") == 0.0f && rig.get ("timelinetrimRecordingEnd") == 1.0f; }));
    rig.run (2);
    EXPECT_EQ (rig.engine->getRecordingEdgePointsInfo().endIndex, size - 2);

    trimStart->removeListener (&calls);
    trimEnd->removeListener (&calls);
}
