// Whether a path exists to play, as the editor asks before it lets Play stay on: a path loaded from a
// preset or a state counts from the moment the load hands it over, before the audio thread takes it;
// a path deleted, or replaced by an empty one, stops counting once the audio thread has done so.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

#include <functional>

using movement_test::Rig;
using movement_test::straightPath;

namespace
{
std::vector<TimestampedPosition> gestureOf (int samples)
{
    std::vector<TimestampedPosition> positions;
    for (int i = 0; i < samples; ++i)
        positions.push_back ({ -0.5f + 0.1f * (float) i, 0.1f, 480 * i, 0.1f * (float) i, false });
    return positions;
}

// One kind of path, as the engine loads it and answers for it.
struct PathKind
{
    const char* name;
    std::function<bool (VirodudiProcessor&)> loadOne, loadEmpty;
    std::function<void (VirodudiProcessor&)> deleteIt;
    std::function<bool (const VirodudiProcessor&)> has, hasToPlay;
};

const PathKind pathKinds[] = {
    { "drawn path",
      [] (VirodudiProcessor& e) { return e.loadDrawnPath (straightPath (-0.5f, 0.0f, 0.5f, 0.0f)); },
      [] (VirodudiProcessor& e) { return e.loadDrawnPath (std::make_unique<movement::DrawnPath>()); },
      [] (VirodudiProcessor& e) { e.deleteDrawPath(); },
      [] (const VirodudiProcessor& e) { return e.hasDrawPath(); },
      [] (const VirodudiProcessor& e) { return e.hasDrawPathToPlay(); } },
    { "recording",
      [] (VirodudiProcessor& e) { return e.loadRecording (gestureOf (8), 48000.0); },
      [] (VirodudiProcessor& e) { return e.loadRecording ({}, 48000.0); },
      [] (VirodudiProcessor& e) { e.deleteRecordedPath(); },
      [] (const VirodudiProcessor& e) { return e.hasRecordedPath(); },
      [] (const VirodudiProcessor& e) { return e.hasRecordedPathToPlay(); } },
};
} // namespace

TEST (PathsToPlay, ALoadCountsFromTheHandOverAndADeletionOrAnEmptyLoadOnceCarriedOut)
{
    struct Step
    {
        const char* what;
        std::function<bool (VirodudiProcessor&, const PathKind&)> act; // false when refused
        bool hasBeforeBlock, toPlayBeforeBlock, afterBlock;
    };
    const Step steps[] = {
        { "nothing loaded yet", [] (VirodudiProcessor&, const PathKind&) { return true; }, false, false, false },
        { "a path loaded", [] (VirodudiProcessor& e, const PathKind& k) { return k.loadOne (e); }, false, true, true },
        { "an empty path loaded over it", [] (VirodudiProcessor& e, const PathKind& k) { return k.loadEmpty (e); }, true, true, false },
        { "a path loaded again", [] (VirodudiProcessor& e, const PathKind& k) { return k.loadOne (e); }, false, true, true },
        { "deleted", [] (VirodudiProcessor& e, const PathKind& k) { k.deleteIt (e); return true; }, true, true, false },
    };

    for (const auto& kind : pathKinds)
    {
        SCOPED_TRACE (kind.name);
        Rig rig;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            ASSERT_TRUE (step.act (*rig.engine, kind));
            EXPECT_EQ (kind.has (*rig.engine), step.hasBeforeBlock);
            EXPECT_EQ (kind.hasToPlay (*rig.engine), step.toPlayBeforeBlock);

            rig.run();
            EXPECT_EQ (kind.has (*rig.engine), step.afterBlock);
            EXPECT_EQ (kind.hasToPlay (*rig.engine), step.afterBlock);
        }
    }
}
