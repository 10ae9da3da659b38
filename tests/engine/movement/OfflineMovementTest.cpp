// Offline (the host renders with isNonRealtime) the movement engine's output is a function of the
// parameters and the blocks: a message thread carrying the pending work out beside the blocks (the
// editor's tick holds the engine's locks), an edit the editor offers, or the pointer moving over the
// hexagon change nothing of what the six channels play. In real time the engine may skip a step rather
// than wait; offline it waits, and the editor's edits and pointer wait for the render to end.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using movement_test::Rig;

namespace
{
enum class Beside { nothing, tick, editedPath, pointer };

struct OfflineCase
{
    const char* name;
    Beside beside;
    bool play;
};

constexpr int blocks = 600;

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

    if (c.beside == Beside::editedPath)
        surface->edited = movement_test::straightPath (0.9f, 0.9f, -0.9f, 0.2f);

    std::vector<float> values;
    values.reserve ((size_t) blocks * 6);
    const auto block = [&]
    {
        rig.run();
        for (int i = 0; i < 6; ++i)
            values.push_back (rig.channel (i));
    };
    // The render is offline from its first block on; what runs beside it starts after that.
    block();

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
} // namespace

TEST (OfflineMovement, WhatRunsBesideAnOfflineRenderChangesNothingItPlays)
{
    for (const auto& c : { OfflineCase { "the tick beside the blocks, the path playing", Beside::tick, true },
                           OfflineCase { "an edited path offered, the path playing", Beside::editedPath, true },
                           OfflineCase { "the pointer moving, the path stopped", Beside::pointer, false } })
    {
        SCOPED_TRACE (c.name);
        const auto reference = render ({ "alone", Beside::nothing, c.play });
        const auto rendered = render (c);
        ASSERT_EQ (rendered.size(), reference.size());
        std::size_t first = rendered.size();
        for (std::size_t i = 0; i < rendered.size() && first == rendered.size(); ++i)
            if (rendered[i] != reference[i])
                first = i;
        EXPECT_EQ (first, rendered.size()) << "differs from block " << first / 6;
        // The render moved the channels at all.
        EXPECT_NE (reference.front(), reference[reference.size() - 6 + 0]);
    }
}
