// A speed curve from the editor that covers no area gives playback nothing to divide by: the engine plays and
// stores the flat curve instead, rewritten in the edited curve's own storage on the audio thread, and pushes it
// back so that the editor shows what plays. A curve it can play is taken as it is and not pushed back.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "tests/engine/movement/MovementRig.h"

using movement_test::FakeTimeline;
using movement_test::Rig;

TEST (EditedCurveWithoutArea, PlaysAndShowsTheFlatCurveWithoutAllocating)
{
    const movement::TimelineCurve flat = movement::makeDefaultTimelineCurve();
    const movement::TimelineCurve playable { { 0.0f, 0.2f, 0.0f }, { 1.0f, 0.6f, 0.4f } };

    struct Case
    {
        const char* what;
        movement::TimelineCurve edited;
        movement::TimelineCurve plays;
        bool pushedBack;
    };

    const Case cases[] = {
        { "every breakpoint at speed 0", { { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, flat, true },
        { "a negative area", { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, -0.5f } }, flat, true },
        { "a single point", { { 0.0f, 0.7f, 0.0f } }, playable, true },
        { "no point", {}, playable, true },
        { "a playable curve", { { 0.0f, 0.9f, 0.0f }, { 1.0f, 0.1f, 0.5f } },
          { { 0.0f, 0.9f, 0.0f }, { 1.0f, 0.1f, 0.5f } }, false },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        auto timeline = std::make_shared<FakeTimeline>();
        rig.engine->setTimelineSurface (timeline);
        ASSERT_TRUE (rig.engine->loadTimelinePath (std::make_unique<movement::TimelineCurve> (playable)));
        rig.run();
        rig.engine->timerCallback();
        const auto loadsBefore = timeline->loadCalls;

        timeline->edited = std::make_unique<movement::TimelineCurve> (c.edited);
        {
            ScopedAllocationCounter counter;
            rig.engine->update (rig.blockSize);
            EXPECT_EQ (counter.getAllocations(), 0u) << c.what;
        }
        ASSERT_EQ (timeline->edited, nullptr) << c.what;

        const auto stored = rig.engine->serializeTimelinePath();
        ASSERT_EQ ((size_t) stored.getNumChildren(), c.plays.size()) << c.what;

        for (int i = 0; i < stored.getNumChildren(); ++i)
        {
            EXPECT_EQ ((float) stored.getChild (i).getProperty ("pointy"), c.plays[(size_t) i].y) << c.what;
            EXPECT_EQ ((float) stored.getChild (i).getProperty ("distanceFromStart"),
                       c.plays[(size_t) i].distanceFromStart)
                << c.what;
        }

        rig.engine->timerCallback();
        EXPECT_EQ (timeline->loadCalls - loadsBefore, c.pushedBack ? 1 : 0) << c.what;

        if (c.pushedBack)
        {
            ASSERT_EQ (timeline->loaded.size(), c.plays.size()) << c.what;
            EXPECT_EQ (timeline->loaded.back().distanceFromStart, c.plays.back().distanceFromStart) << c.what;
        }
    }
}
