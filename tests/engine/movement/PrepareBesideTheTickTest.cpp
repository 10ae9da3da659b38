// A host prepares the plug-in again (a new sample rate) while the editor's tick, with no block
// running, carries the movement engine's pending work out on the message thread. The two meet on
// the engine's sample rate, which the tick reads for the magnet's hold and release and the loop
// length. Run under ThreadSanitizer (KV_SANITIZE=thread), this shows whether the write is
// synchronised with those reads; in any build the engine then plays at the rate prepared last.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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
    EXPECT_EQ (timeline->playhead.load(), 512.0f / 2400.0f);
}

// Offline (the host renders with isNonRealtime) the movement engine's output is a function of the
// parameters and the blocks: a message thread carrying the pending work out beside the blocks (the
// editor's tick holds the engine's locks), an edit the editor offers, or the pointer moving over the
// hexagon change nothing of what the six channels play. In real time the engine may skip a step rather
// than wait; offline it waits, and the editor's edits and pointer wait for the render to end.
namespace offline_movement
{
enum class Beside { nothing, tick, editedPath, pointer };

struct OfflineCase
{
    const char* name;
    Beside beside;
    bool play;
};

constexpr int blocks = 2000;

// The six channels after every block of an offline render, with the given activity beside it.
std::vector<float> render (const OfflineCase& c)
{
    Rig rig;
    rig.host.setNonRealtime (true);
    rig.set ("timelinesync", 0.0f);
    rig.set ("timelinelengthValue", 700.0f);
    rig.set ("timelineretrigger", 1.0f);
    auto surface = std::make_shared<movement_test::FakeSurface>();
    rig.engine->setDrawingSurface (surface);
    EXPECT_TRUE (rig.engine->loadDrawnPath (movement_test::straightPath (-0.8f, -0.3f, 0.7f, 0.5f)));
    rig.engine->setMousePosition ({ 0.2f, -0.1f });
    rig.set ("timelineplay", c.play ? 1.0f : 0.0f);

    std::vector<float> values;
    values.reserve ((size_t) blocks * 6);
    const auto block = [&]
    {
        rig.run();
        for (int i = 0; i < 6; ++i)
            values.push_back (rig.channel (i));
    };
    // The render is offline from its first block on (which takes the loaded path over); what runs
    // beside it starts after that.
    block();
    if (c.beside == Beside::editedPath)
        surface->edited = movement_test::straightPath (0.9f, 0.9f, -0.9f, 0.2f);

    std::atomic<bool> rendering { true };
    std::thread beside ([&]
    {
        juce::Random random (7);
        while (rendering.load())
        {
            if (c.beside == Beside::tick)
                rig.engine->processPendingOperations();
            else if (c.beside == Beside::pointer)
            {
                rig.engine->setMousePosition ({ random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f });
                rig.engine->setMouseState (random.nextBool());
            }
            else
                std::this_thread::yield();
        }
    });

    for (int b = 1; b < blocks; ++b)
    {
        block();
        // A little time between blocks, as a host's render leaves: the thread beside gets its turns.
        if (b % 8 == 0)
            std::this_thread::yield();
    }
    rendering = false;
    beside.join();
    return values;
}
} // namespace offline_movement

TEST (OfflineMovement, WhatRunsBesideAnOfflineRenderChangesNothingItPlays)
{
    namespace om = offline_movement;
    for (const auto& c : { om::OfflineCase { "the tick beside the blocks, the path playing", om::Beside::tick, true },
                           om::OfflineCase { "an edited path offered, the path playing", om::Beside::editedPath, true },
                           om::OfflineCase { "the pointer moving, the path stopped", om::Beside::pointer, false } })
    {
        SCOPED_TRACE (c.name);
        const auto reference = om::render ({ "alone", om::Beside::nothing, c.play });
        const auto rendered = om::render (c);
        ASSERT_EQ (rendered.size(), reference.size());
        std::size_t first = rendered.size();
        for (std::size_t i = 0; i < rendered.size() && first == rendered.size(); ++i)
            if (rendered[i] != reference[i])
                first = i;
        EXPECT_EQ (first, rendered.size()) << "differs from block " << first / 6;
        // The magnet moved the channels at all.
        EXPECT_FALSE (std::equal (reference.begin(), reference.begin() + 6, reference.end() - 6));
    }
}
