// Paths from presets, host state or the editor that are malformed never crash the engine, read out of range
// or put NaN into the magnet or the channels.
#include <gtest/gtest.h>

#include "tests/engine/movement/MovementRig.h"

#include <cmath>
#include <limits>

using movement_test::FakeSurface;
using movement_test::FakeTimeline;
using movement_test::Rig;

namespace
{
// Quiet NaN and infinity are each put into one field of an otherwise valid recording, curve or
// path.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Builds a well-formed recording. x and distance rise by 0.1 per point, samplePosition rises by
// 100, y stays 0 and nothing is pressed; gesture (3) has samples 0, 100, 200 and distances 0, 0.1,
// 0.2.
std::vector<TimestampedPosition> gesture (int count)
{
    std::vector<TimestampedPosition> g;
    for (int i = 0; i < count; ++i)
        g.push_back ({ 0.1f * (float) i, 0.0f, 100 * i, 0.1f * (float) i, false });
    return g;
}

// An ASSERT here returns only from this helper. The calling loop goes on, but the test is already
// marked failed and the context string says which case it was.
void expectSane (Rig& rig, const juce::String& context)
{
    const auto magnet = rig.magnet();
    ASSERT_TRUE (std::isfinite (magnet.x) && std::isfinite (magnet.y)) << context;

    // Six channels, the same count as ChannelReceiver's array, so every index read here exists.
    for (int i = 0; i < 6; ++i)
    {
        const auto v = rig.channel (i);
        ASSERT_TRUE (std::isfinite (v)) << context;
        // The lower bound -0.1 / 0.9 is about -0.1111. The 1e-6 slack on both bounds leaves room
        // for float rounding.
        ASSERT_GE (v, -0.1f / 0.9f - 1.0e-6f) << context;
        ASSERT_LE (v, 1.0f + 1.0e-6f) << context;
    }
}
} // namespace

// Every malformed input must make its loader return false, and the engine must keep what it
// already had.
TEST (MalformedPaths, BadNumbersAndFallingSamplePositionsAreRefusedAndChangeNothing)
{
    Rig rig;
    // A valid 10-point recording is loaded and played first, so a later refusal can be seen to
    // leave it in place.
    ASSERT_TRUE (rig.engine->loadRecording (gesture (10), 48000.0));
    rig.run();

    auto withNaN = gesture (10);
    withNaN[4].x = kNaN;
    auto falling = gesture (10);
    // Sample 10 at index 7 lies below index 6's sample 600, so the sample positions fall.
    falling[7].samplePosition = 10;
    auto infiniteDistance = gesture (10);
    infiniteDistance[2].distanceFromStart = kInf;

    EXPECT_FALSE (rig.engine->loadRecording (withNaN, 48000.0));
    EXPECT_FALSE (rig.engine->loadRecording (falling, 48000.0));
    EXPECT_FALSE (rig.engine->loadRecording (infiniteDistance, 48000.0));
    // A NaN sample rate is refused even with a well-formed gesture.
    EXPECT_FALSE (rig.engine->loadRecording (gesture (3), kNaN));

    // The default curve, with the y of its first point made NaN.
    auto timeline = std::make_unique<movement::TimelineCurve> (movement::makeDefaultTimelineCurve());
    (*timeline)[0].y = kNaN;
    EXPECT_FALSE (rig.engine->loadTimelinePath (std::move (timeline)));
    // Null pointers are refused by both the timeline loader and the drawn-path loader.
    EXPECT_FALSE (rig.engine->loadTimelinePath (nullptr));

    auto drawn = movement_test::straightPath (0.0f, 0.0f, 1.0f, 1.0f);
    drawn->points[1].handleY = kInf;
    EXPECT_FALSE (rig.engine->loadDrawnPath (std::move (drawn)));
    EXPECT_FALSE (rig.engine->loadDrawnPath (nullptr));

    // A block runs after the refusals, so any pending work takes effect before the checks.
    rig.run();
    // Still the 10 points of the first load, so none of the refused recordings replaced it.
    EXPECT_EQ (rig.engine->getRecording().positions.size(), 10u);
    // No refused drawn path was taken either.
    EXPECT_FALSE (rig.engine->hasDrawPath());
}

// A finite handle far beyond the drawing made the rebuilt curve's lengths overflow: the engine took the path,
// and a state saved with it held distances that were not numbers.
TEST (MalformedPaths, ADrawnPathBeyondTheDrawingIsRefusedAndChangesNothing)
{
    Rig rig;
    // A valid horizontal path from x -0.5 to 0.5 is loaded, and its serialized form becomes the
    // baseline each case is compared against.
    ASSERT_TRUE (rig.engine->loadDrawnPath (movement_test::straightPath (-0.5f, 0.0f, 0.5f, 0.0f)));
    rig.run();
    const auto kept = rig.engine->serializeDrawnPath();

    struct Case { const char* what; float x, handleX; };
    // The three cases are a handle near the float maximum, a far anchor at 1e6, and a handle 1%
    // past DrawnPath::maximumCoordinate.
    const Case cases[] = { { "a handle at the float limit", 0.5f, -3.4e38f },
                           { "an anchor far away", 1.0e6f, 0.0f },
                           { "a handle just beyond the limit", 0.5f, movement::DrawnPath::maximumCoordinate * 1.01f } };

    for (const auto& c : cases)
    {
        // straightPath has already rebuilt the path when the handle is overwritten, so its stored
        // lengths come from the in-range handle.
        auto path = movement_test::straightPath (-0.5f, 0.0f, c.x, 0.0f);
        path->points[1].handleX = c.handleX;
        EXPECT_FALSE (rig.engine->loadDrawnPath (std::move (path))) << c.what;

        // The same points go through the state-tree route: two "point" children carrying only
        // pointx and controlx.
        juce::ValueTree tree ("magnetDrawnPath");
        for (const auto& [x, handle] : { std::pair (-0.5f, -0.5f), std::pair (c.x, c.handleX) })
            tree.appendChild (juce::ValueTree ("point").setProperty ("pointx", x, nullptr).setProperty ("controlx", handle, nullptr), nullptr);
        EXPECT_FALSE (rig.engine->setNewDrawnPath (tree)) << c.what;

        rig.run();
        // After a block, the serialization still equals the baseline, so neither route replaced
        // the path.
        EXPECT_TRUE (rig.engine->serializeDrawnPath().isEquivalentTo (kept)) << c.what;
    }
}

// The last position of a recording, read as a float, rounded up past the largest int: converting it back
// overflowed (undefined), the span came out negative and the recording did not play.
TEST (MalformedPaths, ARecordingUpToTheLargestSamplePositionPlays)
{
    // 2147483647 cannot be held exactly as a float and rounds up to 2147483648.
    constexpr int last = std::numeric_limits<int>::max();
    // shaped runs with timelinespeed 0 and constant speed runs with timelinespeed 1; both must
    // play.
    for (const auto shaped : { false, true })
    {
        Rig rig;
        rig.set ("timelinedraw", 1.0f);
        rig.set ("timelinesync", 0.0f);
        rig.set ("timelinespeed", shaped ? 0.0f : 1.0f);
        rig.set ("timelinelengthValue", 1000.0f);
        // There are four pressed points at samples 0, last / 2, last - 1 and last. x is 0 at the
        // second point and 0.5 after it.
        ASSERT_TRUE (rig.engine->loadRecording ({ { -0.5f, 0.0f, 0, 0.0f, true }, { 0.0f, 0.0f, last / 2, 0.5f, true },
                                                  { 0.5f, 0.0f, last - 1, 1.0f, true }, { 0.5f, 0.5f, last, 1.5f, true } },
                                                48000.0));
        rig.set ("timelineplay", 1.0f);

        // The magnet's x passes 0 only after the second point, so a positive maximum shows that
        // playback advanced through the huge span.
        float rightmost = -1.0f;
        // 100 blocks of the default 480 samples at 48 kHz make one second of playback.
        for (int i = 0; i < 100; ++i)
        {
            rig.run();
            expectSane (rig, shaped ? "shaped" : "constant speed");
            rightmost = juce::jmax (rightmost, rig.magnet().x);
        }
        EXPECT_GT (rightmost, 0.0f) << (shaped ? "shaped" : "constant speed");
    }
}

TEST (MalformedPaths, DegenerateDataPlaysWithoutNaN)
{
    struct Case { const char* name; std::vector<TimestampedPosition> recording; movement::TimelineCurve curve; };
    // The cases are 30 default points, a curve with zero area, a curve stopping at x 0.3, a lone
    // point, and five identical samples at position 0.
    const Case cases[] = {
        { "all-zero recording", std::vector<TimestampedPosition> (30), movement::makeDefaultTimelineCurve() },
        { "zero-length curve", gesture (30), { { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } } },
        { "curve short of the end", gesture (30), { { 0.0f, 1.0f, 0.0f }, { 0.3f, 1.0f, 0.3f } } },
        { "single-point curve", gesture (30), { { 0.5f, 0.5f, 0.2f } } },
        { "coinciding samples", { { 0.5f, 0.5f, 0, 0, true }, { 0.5f, 0.5f, 0, 0, true }, { 0.5f, 0.5f, 0, 0, true },
                                  { 0.5f, 0.5f, 0, 0, true }, { 0.5f, 0.5f, 0, 0, true } },
          movement::makeDefaultTimelineCurve() },
    };

    for (const auto& c : cases)
        for (const auto shaped : { false, true })
        {
            Rig rig;
            rig.set ("timelinedraw", 1.0f);
            rig.set ("timelinesync", 0.0f);
            rig.set ("timelinespeed", shaped ? 0.0f : 1.0f);
            rig.set ("timelinelengthValue", 50.0f);
            // Each recording is finite with non-falling sample positions, so it is accepted, and
            // only the playback is under test.
            ASSERT_TRUE (rig.engine->loadRecording (c.recording, 48000.0));
            ASSERT_TRUE (rig.engine->loadTimelinePath (std::make_unique<movement::TimelineCurve> (c.curve)));
            rig.set ("timelineplay", 1.0f);

            for (int i = 0; i < 50; ++i)
            {
                // 333-sample blocks, which are not a multiple of the default 480.
                rig.run (1, 333);
                expectSane (rig, c.name);
            }

            // Inverted and extreme trims.
            rig.set ("timelinetrimRecordingStart", 0.9f);
            rig.set ("timelinetrimRecordingEnd", 0.1f);
            rig.run (20);
            expectSane (rig, c.name);
            // Consolidation under inverted trims. Both trims are then set to 1, which leaves a
            // zero-width range at the end.
            rig.engine->consolidateRecordingRequest();
            rig.set ("timelinetrimRecordingStart", 1.0f);
            rig.set ("timelinetrimRecordingEnd", 1.0f);
            rig.run (20);
            expectSane (rig, c.name);
        }
}

TEST (MalformedPaths, RandomRecordingsCurvesPathsAndSettingsNeverYieldNaN)
{
    // A fixed seed makes any failing round reproducible.
    juce::Random random (20261213);
    // Returns one element of the list, chosen uniformly.
    const auto pick = [&random] (std::initializer_list<float> values) {
        return *(values.begin() + random.nextInt ((int) values.size()));
    };
    // One draw in ten gives 0, one in ten gives ±1e6 or 1e30, and the rest are uniform in [-2, 2).
    const auto coordinate = [&] {
        const auto r = random.nextInt (10);
        return r == 0 ? 0.0f : r == 1 ? pick ({ 1.0e6f, -1.0e6f, 1.0e30f }) : random.nextFloat() * 4.0f - 2.0f;
    };

    for (int round = 0; round < 60; ++round)
    {
        // The sample rate is drawn per round, with 256-sample blocks.
        Rig rig (pick ({ 44100.0f, 48000.0f, 96000.0f }), 256);
        const auto context = "round " + juce::String (round);

        // The fakes are linked so that paths offered through their edited fields reach the engine
        // when it asks for them.
        auto surface = std::make_shared<FakeSurface>();
        auto timeline = std::make_shared<FakeTimeline>();
        rig.engine->setDrawingSurface (surface);
        rig.engine->setTimelineSurface (timeline);

        for (int step = 0; step < 40; ++step)
        {
            // Twelve outcomes: 0 to 10 each do one change, and the default processes pending work
            // and fires the timer.
            switch (random.nextInt (12))
            {
                case 0:
                {
                    // 0 to 11 points. One recording in five starts at sample -500.
                    std::vector<TimestampedPosition> r ((size_t) random.nextInt (12));
                    int sample = random.nextInt (5) == 0 ? -500 : 0;
                    float distance = 0.0f;
                    for (auto& p : r)
                    {
                        // One step in three adds 0, which makes duplicate sample positions.
                        // Distances can fall through the -1 factor, so loads may be refused, and
                        // the result is ignored.
                        sample += random.nextInt (3) == 0 ? 0 : random.nextInt (2000);
                        distance += random.nextInt (4) == 0 ? 0.0f : random.nextFloat() * pick ({ 1.0f, -1.0f, 100.0f });
                        p = { coordinate(), coordinate(), sample, distance, random.nextBool() };
                    }
                    // The sample rates include negative, zero and absurdly high values.
                    rig.engine->loadRecording (r, pick ({ 48000.0f, -1.0f, 0.0f, 1.0e9f }));
                    break;
                }
                case 1:
                {
                    // 0 to 5 points, with x and y in [-0.5, 1.5) and stored distances from 0, -1,
                    // random or 1e20.
                    auto curve = std::make_unique<movement::TimelineCurve> ((size_t) random.nextInt (6));
                    for (auto& p : *curve)
                        p = { random.nextFloat() * 2.0f - 0.5f, random.nextFloat() * 2.0f - 0.5f,
                              pick ({ 0.0f, -1.0f, random.nextFloat(), 1.0e20f }) };
                    // Half the curves are offered through the fake timeline and half are loaded
                    // directly.
                    if (random.nextInt (2) == 0)
                        timeline->edited = std::move (curve);
                    else
                        rig.engine->loadTimelinePath (std::move (curve));
                    break;
                }
                case 2:
                {
                    auto path = std::make_unique<movement::DrawnPath>();
                    path->points.resize ((size_t) random.nextInt (6));
                    for (auto& p : path->points)
                        p = { coordinate(), coordinate(), coordinate(), coordinate(), 0.0f, random.nextBool() };
                    if (random.nextInt (2) == 0)
                    {
                        // Offered paths are rebuilt first. Half of the non-empty ones then get a
                        // NaN last distance.
                        path->rebuildFromPoints();
                        if (random.nextBool() && ! path->points.empty())
                            path->points.back().distanceFromStart = kNaN; // an editor's bad bookkeeping
                        surface->edited = std::move (path);
                    }
                    else
                    {
                        rig.engine->loadDrawnPath (std::move (path));
                    }
                    break;
                }
                case 3: rig.set ("timelinetrimRecordingStart", random.nextFloat()); break;
                case 4: rig.set ("timelinetrimRecordingEnd", random.nextFloat()); break;
                case 5: rig.set ("timelinedirection", (float) random.nextInt (3)); break;
                case 6:
                    // One of seven switches is set on or off.
                    rig.set (juce::StringArray { "timelineloop", "timelinespeed", "timelinefreeDuration", "timelinesync",
                                                 "timelinedraw", "timelineplay", "timelinearmRecord" }[random.nextInt (7)],
                             random.nextBool() ? 1.0f : 0.0f);
                    break;
                case 7:
                    // The multiplier is drawn from [-5, 5), which includes negative values.
                    rig.set ("timelinemultiplier", random.nextFloat() * 10.0f - 5.0f);
                    rig.set ("timelineoffset", random.nextFloat());
                    rig.set ("timelineretrigger", (float) random.nextInt (3));
                    break;
                case 8:
                    if (random.nextBool())
                        rig.engine->consolidateRecordingRequest();
                    else if (random.nextBool())
                        rig.engine->deleteRecordedPath();
                    else
                        rig.engine->deleteDrawPath();
                    break;
                case 9:
                    // The tempos include zero, negative and tiny values. Rig::run moves ppq only
                    // for a positive tempo.
                    rig.playHead.setBpm (pick ({ 120.0f, 0.0f, -60.0f, 1.0e-6f, 999.0f }))
                        .setPlaying (random.nextBool())
                        .setPpqPosition (random.nextFloat() * 200.0f - 100.0f);
                    break;
                case 10:
                    rig.engine->setMousePosition ({ coordinate(), coordinate() });
                    rig.engine->setMouseState (random.nextBool());
                    break;
                default:
                    rig.engine->processPendingOperations();
                    rig.engine->timerCallback();
                    break;
            }

            // 1 to 3 blocks. One in five has zero samples, and the others have 0 to 4095.
            rig.run (1 + random.nextInt (3), random.nextInt (5) == 0 ? 0 : random.nextInt (4096));
            expectSane (rig, context);

            const auto edges = rig.engine->getRecordingEdgePointsInfo();
            const auto size = (int) rig.engine->getRecording().positions.size();
            // The edge indices are checked only with at least two points and no recording in
            // progress.
            if (size >= 2 && ! rig.engine->isRecording())
            {
                ASSERT_GE (edges.startIndex, 0) << context;
                ASSERT_LT (edges.endIndex, size) << context;
            }
        }
    }
}
