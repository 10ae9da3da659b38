// The timeline between the audio thread and the message thread: the audio thread's calls only store atomics and
// take curves without waiting, the timer turns its repaint requests into one repaint, the real engine's blocks
// allocate nothing while the curve is edited, and a curve with no area comes back as the curve that plays.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "tests/engine/movement/MovementRig.h"
#include "tests/hexagon/TimelineRig.h"
#include "tests/plugin/processor/ProcessorRig.h"

#include <atomic>
#include <cmath>
#include <thread>

using timeline_test::centres;
using timeline_test::doubleClick;
using timeline_test::doubleClickPoint;
using timeline_test::dragPoint;
using timeline_test::makeTimeline;
using P = juce::Point<int>;

namespace
{
// One message-thread edit out of a fixed rotation: add, drag, delete, load, or flatten everything to speed 0.
void edit (Timeline& timeline, int step)
{
    const auto n = timeline.getNumPoints();

    switch (step % 6)
    {
        case 0: doubleClick (timeline, { 20 + (step * 37) % 300, 5 + (step * 13) % 58 }); break;
        case 1: dragPoint (timeline, (step / 6) % n, { (step * 53) % 347, (step * 7) % 68 }); break;
        case 2: if (n > 2) doubleClickPoint (timeline, 1 + (step / 6) % (n - 2)); break;
        case 3: timeline.loadPath ({ { 0.0f, 0.1f, 0.0f }, { 0.4f, 0.9f, 0.2f }, { 1.0f, 0.3f, 0.56f } }); break;
        case 4:
            for (int i = 0; i < n; ++i)
                dragPoint (timeline, i, { timeline.getPoint (i)->getBounds().getCentreX(), 68 });
            break;
        default: timeline.setStartAndEndPoints (0.1f, 0.9f); break;
    }
}

bool isPlayable (const Timeline::Curve& curve)
{
    if (curve.size() < 2)
        return false;

    for (size_t i = 0; i < curve.size(); ++i)
    {
        const auto& p = curve[i];

        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.distanceFromStart)))
            return false;

        if (p.x < 0.0f || p.x > 1.0f || p.y < 0.0f || p.y > 1.0f || (i > 0 && p.x < curve[i - 1].x))
            return false;
    }

    return curve.front().x == 0.0f && curve.back().x == 1.0f;
}
} // namespace

TEST (TimelineAudioThread, AudioThreadSettersOnlyRequestOneRepaintPerTick)
{
    auto timeline = makeTimeline (347, 68);
    timeline->setVisible (true); // a hidden timeline draws what it must once shown
    timeline->tick();
    const auto initial = timeline->getTimerRepaintCount();

    // Showing a drawn path, the trim range is not drawn: no repaint.
    timeline->setDraw (true);
    timeline->tick();
    EXPECT_EQ (timeline->getTimerRepaintCount(), initial + 1);
    timeline->setStartAndEndPoints (0.2f, 0.4f);
    timeline->tick();
    EXPECT_EQ (timeline->getTimerRepaintCount(), initial + 1);

    // Many requests between two ticks make one repaint; none without a request.
    for (int i = 0; i < 50; ++i)
        timeline->setPlayheadPosition ((float) i / 50.0f);
    timeline->setDraw (false);
    timeline->setStartAndEndPoints (0.1f, 0.5f);
    timeline->tick();
    EXPECT_EQ (timeline->getTimerRepaintCount(), initial + 2);
    timeline->tick();
    EXPECT_EQ (timeline->getTimerRepaintCount(), initial + 2);
}

TEST (TimelineAudioThread, EditsAndLoadsRaceTheEngineSafely)
{
    // Run under ThreadSanitizer (KV_SANITIZE=thread) to check the races; the plain build checks the results.
    movement_test::Rig rig;
    auto timeline = std::shared_ptr<Timeline> (makeTimeline (347, 68));
    rig.engine->setTimelineSurface (timeline);
    ASSERT_TRUE (rig.engine->loadDrawnPath (movement_test::straightPath (-1.0f, 0.0f, 1.0f, 0.5f)));
    rig.set ("timelinesyncValue", 10.0f);
    rig.set ("timelineplay", 1.0f);
    rig.startTransport (120.0, 0.0);

    std::atomic<bool> running { true };
    std::atomic<int> unplayable { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            rig.run();
            ++blocks;

            if (auto curve = timeline->getPath())
                if (! isPlayable (*curve))
                    ++unplayable;

            timeline->setPlayheadPosition ((float) (i % 100) / 100.0f);
            timeline->setDraw (i % 3 == 0);
            timeline->playing = i % 2 == 0;
        }
    });

    auto drawn = 0;

    // Both sides keep going until each has done its share while the other runs.
    for (int step = 0; step < 600 || blocks.load() < 400; ++step)
    {
        edit (*timeline, step);

        if (step % 5 == 0)
            rig.engine->timerCallback();

        if (auto curve = timeline->getPathForDraw())
            drawn += isPlayable (*curve) ? 1 : 0;

        if (step % 50 == 0)
        {
            rig.set ("timelinedraw", (float) ((step / 50) % 2));
            timeline->tick();
            timeline->createComponentSnapshot (timeline->getLocalBounds());
        }

        if (step % 20 == 0)
            std::this_thread::yield();
    }

    running = false;
    audio.join();
    rig.engine->timerCallback();

    EXPECT_GT (drawn, 100);
    EXPECT_EQ (unplayable.load(), 0);
}

TEST (TimelineAudioThread, ProcessBlockAllocatesNothingWhileTheTimelineIsEdited)
{
    processor_test::ProcessorRig rig (48000.0, 256);
    rig.prepare();
    auto& engine = *rig.processor->virodudiProcessor;
    auto timeline = std::shared_ptr<Timeline> (makeTimeline (347, 68));
    timeline->setVisible (true); // its playhead is drawn while it shows
    engine.setTimelineSurface (timeline);
    ASSERT_TRUE (engine.loadDrawnPath (movement_test::straightPath (-1.0f, -0.5f, 1.0f, 0.5f)));
    rig.set ("timelinesyncValue", 10.0f);
    rig.set ("timelineplay", 1.0f);
    rig.playHead.setPlaying (true);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (29);

    for (int i = 0; i < 8; ++i)
    {
        rig.processor->processBlock (buffer, midi);
        engine.timerCallback();
    }

    size_t allocations = 0;
    auto playheadMoved = 0;

    for (int block = 0; block < 600; ++block)
    {
        // Message thread, between blocks: an edit, the engine's tick every few blocks.
        edit (*timeline, block);

        if (block % 7 == 0)
            engine.timerCallback();

        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                buffer.setSample (ch, s, random.nextFloat() * 0.5f - 0.25f);

        const auto playheadBefore = timeline->getTimerRepaintCount();
        timeline->tick();
        playheadMoved += timeline->getTimerRepaintCount() > playheadBefore ? 1 : 0;

        ScopedAllocationCounter counter;
        rig.processor->processBlock (buffer, midi);
        allocations += counter.getAllocations();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (playheadMoved, 500) << "the engine played along the timeline";
}

TEST (TimelineAudioThread, ACurveWithNoAreaComesBackAsTheFlatCurveThatPlays)
{
    movement_test::Rig rig;
    auto timeline = std::shared_ptr<Timeline> (makeTimeline (110, 110));
    rig.engine->setTimelineSurface (timeline);
    rig.engine->timerCallback(); // the engine's flat curve
    rig.run();

    doubleClick (*timeline, { 40, 20 });
    for (int i = 0; i < timeline->getNumPoints(); ++i)
        dragPoint (*timeline, i, { timeline->getPoint (i)->getBounds().getCentreX(), 105 });
    timeline->getPathForDraw();

    {
        ScopedAllocationCounter counter;
        rig.engine->update (rig.blockSize);
        EXPECT_EQ (counter.getAllocations(), 0u);
    }

    const auto stored = rig.engine->serializeTimelinePath();
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_EQ ((float) stored.getChild (1).getProperty ("distanceFromStart"), 0.5f);

    rig.engine->timerCallback();
    EXPECT_EQ (centres (*timeline), (std::vector<P> { { 5, 55 }, { 105, 55 } }));
    const auto shown = timeline->getPathForDraw();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->size(), 2u);
    EXPECT_EQ (shown->back().y, 0.5f);
}
