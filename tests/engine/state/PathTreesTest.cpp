// The three path trees: how they are written, what a restore takes from them, how malformed trees are
// repaired or dropped, and how restored paths reach an editor that opens later.
#include <gtest/gtest.h>

#include "engine/movement/MovementRig.h"
#include "plugin/state/StateRig.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace state_test;
namespace trees = movement::trees;

namespace
{
// Builds a tree of the point type with only the listed properties set, so the tests below can
// leave any property absent and check how it is read.
juce::ValueTree point (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree p (trees::pointType);
    for (const auto& [name, value] : properties)
        p.setProperty (name, value, nullptr);
    return p;
}

// Children are appended in the order given, which matters here: a recording must not go backwards,
// and the timeline repairs below sort by x.
juce::ValueTree treeOf (const juce::Identifier& type, std::initializer_list<juce::ValueTree> points)
{
    juce::ValueTree t (type);
    for (const auto& p : points)
        t.appendChild (p, nullptr);
    return t;
}

// A state whose path children are replaced by the given trees (absent ones left out).
juce::MemoryBlock stateWithPaths (PluginAudioProcessor& from, std::initializer_list<juce::ValueTree> paths)
{
    // Starts from a real saved state, so everything except the paths restores normally. Each of
    // the three path trees is removed first, so a path the source saved cannot sit beside the
    // replacement.
    auto tree = unwrapTree (save (from));
    for (const auto& type : { trees::recordingType, trees::drawnPathType, trees::timelineType })
        tree.removeChild (tree.getChildWithName (type), nullptr);
    for (const auto& p : paths)
        tree.appendChild (p, nullptr);
    return wrapTree (tree);
}

// Property values for trees that a restore must refuse.
const double treeNaN = std::numeric_limits<double>::quiet_NaN();
const double treeInfinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (PathTrees, WrittenWithEveryPropertyAndReadBack)
{
    // The last argument false means no gesture is being recorded, so the points and the rate are
    // written.
    const auto recording = trees::recordingToTree (sampleRecording(), 44100.0, false);
    EXPECT_EQ ((double) recording.getProperty (trees::sampleRateId), 44100.0);
    ASSERT_EQ (recording.getNumChildren(), 3);
    const auto second = recording.getChild (1);
    EXPECT_EQ ((float) second.getProperty (trees::xId), 0.3f);
    EXPECT_EQ ((float) second.getProperty (trees::yId), -0.2f);
    // The sample position and the click are stored as an int and a bool, not as doubles, and the
    // checks below test those types directly.
    EXPECT_TRUE (second.getProperty (trees::samplePositionId).isInt());
    EXPECT_EQ ((int) second.getProperty (trees::samplePositionId), 480);
    EXPECT_TRUE (second.getProperty (trees::mouseClickedId).isBool());

    const auto back = trees::recordingFromTree (recording);
    EXPECT_EQ (back.sampleRate, 44100.0);
    ASSERT_EQ (back.positions.size(), 3u);
    EXPECT_EQ (back.positions[2].samplePosition, 960);
    EXPECT_FALSE (back.positions[2].mouseClicked);
    // Compared exactly as a float: 0.4472136 is sqrt (0.2) at float precision.
    EXPECT_EQ (back.positions[1].distanceFromStart, 0.4472136f);

    // A gesture being recorded is written empty, with no sample rate.
    const auto recordingNow = trees::recordingToTree (sampleRecording(), 44100.0, true);
    EXPECT_EQ (recordingNow.getNumChildren(), 0);
    EXPECT_FALSE (recordingNow.hasProperty (trees::sampleRateId));

    auto path = samplePath();
    // The tree carries the path's text as a property and one child per point.
    const auto drawn = trees::drawnPathToTree (path.get());
    EXPECT_EQ (drawn.getProperty (trees::pathId).toString(), path->path.toString());
    ASSERT_EQ (drawn.getNumChildren(), 3);
    EXPECT_EQ ((float) drawn.getChild (1).getProperty (trees::controlXId), 0.1f);
    EXPECT_EQ ((float) drawn.getChild (1).getProperty (trees::distanceFromStartId), path->points[1].distanceFromStart);
    // With no drawn path, the tree is still built; it just has no children.
    EXPECT_EQ (trees::drawnPathToTree (nullptr).getNumChildren(), 0);

    const auto curve = sampleCurve();
    const auto timeline = trees::timelineCurveToTree (&curve);
    ASSERT_EQ (timeline.getNumChildren(), 3);
    EXPECT_EQ ((float) timeline.getChild (1).getProperty (trees::pointYId), 0.9f);
    const auto curveBack = trees::timelineCurveFromTree (timeline);
    ASSERT_EQ (curveBack.size(), 3u);
    EXPECT_EQ (curveBack[2].distanceFromStart, 0.58f);
}

// pathToText must produce exactly the string juce::Path::toString gives, for every path below.
TEST (PathTrees, APathsTextIsTheOneJuceWrites)
{
    // Every kind of element, the even-odd rule, runs of one kind, and coordinates whose three
    // decimals round, carry, end in zeros or leave a negative zero.
    std::vector<juce::Path> paths (6);
    // Starting at y = -0.0 checks how the text writes a negative zero.
    paths[1].startNewSubPath (0.0f, -0.0f);
    paths[1].lineTo (0.0004f, -0.0004f);
    paths[1].lineTo (0.0005f, 0.0015f);
    paths[1].quadraticTo (9.9995f, -99.99951f, 1.25f, 100.0f);
    // Magnitudes from 1e-7 up to 3e38, near the float limit, and -1e-45, a subnormal float.
    paths[1].cubicTo (1.0e-7f, 123.4565f, -2.5f, 1.0e6f, 3.0e38f, -1.0e-45f);
    paths[1].closeSubPath();
    paths[1].startNewSubPath (7.0f, 70.0f);
    paths[1].closeSubPath();
    // A copy of the previous path with only the even-odd rule changed, so the winding marker is
    // the only difference.
    paths[2] = paths[1];
    paths[2].setUsingNonZeroWinding (false);
    paths[3].setUsingNonZeroWinding (false);
    paths[4].startNewSubPath (0.1f, 0.2f);
    // Three quadratics in a row: a run of the same element kind.
    for (int i = 0; i < 3; ++i)
        paths[4].quadraticTo (0.3f * (float) i, -0.7f, 1.0f / (float) (i + 3), 250.125f);

    // And random ones, of every kind of element and a wide spread of magnitudes.
    juce::Random random (1234);
    const auto coordinate = [&random]
    {
        // nextInt with a range excludes its upper end, so the magnitudes run from 1e-6 to 1e7, and
        // each coordinate falls in (-magnitude, magnitude).
        const auto magnitude = std::pow (10.0f, (float) random.nextInt ({ -6, 8 }));
        return (random.nextFloat() * 2.0f - 1.0f) * magnitude;
    };
    for (int p = 0; p < 200; ++p)
    {
        juce::Path path;
        path.setUsingNonZeroWinding (random.nextBool());
        path.startNewSubPath (coordinate(), coordinate());
        // Adds 0 to 39 more elements after the opening sub-path.
        for (int e = random.nextInt (40); --e >= 0;)
        {
            switch (random.nextInt (5))
            {
                case 0: path.startNewSubPath (coordinate(), coordinate()); break;
                case 1: path.lineTo (coordinate(), coordinate()); break;
                case 2: path.quadraticTo (coordinate(), coordinate(), coordinate(), coordinate()); break;
                case 3: path.cubicTo (coordinate(), coordinate(), coordinate(), coordinate(), coordinate(), coordinate()); break;
                default: path.closeSubPath(); break;
            }
        }
        paths.push_back (path);
    }

    // Plain string equality: every digit and the spacing must match.
    for (const auto& path : paths)
        EXPECT_EQ (trees::pathToText (path), path.toString());

    // The drawn path's tree carries that text.
    auto drawn = samplePath();
    EXPECT_EQ (trees::drawnPathToTree (drawn.get()).getProperty (trees::pathId).toString(), drawn->path.toString());
}

TEST (PathTrees, ARecordingsRateSurvivesTheTextOfAPresetFile)
{
    // A rate the framework's 16 digits would round: a preset saved and read back must play the
    // recording at the rate it was saved with, bit for bit.
    for (const double rate : { 44100.0, 480.6000000238418579, 48000.0 + 0.1 + 0.2 })
    {
        const auto recording = trees::recordingToTree (sampleRecording(), rate, false);
        // The XML text is what a preset file stores.
        const auto text = recording.createXml()->toString();
        const auto back = trees::recordingFromTree (juce::ValueTree::fromXml (text));
        EXPECT_EQ (back.sampleRate, rate) << text;

        // Written again from what was read, the file is the same.
        EXPECT_EQ (trees::recordingToTree (back.positions, back.sampleRate, false).createXml()->toString(), text);
    }
}

TEST (PathTrees, MissingPropertiesReadAsZeroAndAnyChildIsAPoint)
{
    juce::ValueTree recording (trees::recordingType);
    // A child of any type is still read as a point; with no properties, every field reads as zero.
    recording.appendChild (juce::ValueTree ("whatever"), nullptr);
    // 1e12 is beyond int, so the sample position saturates to INT_MAX rather than wrapping.
    recording.appendChild (point ({ { "x", 0.5 }, { "samplePosition", 1.0e12 } }), nullptr);

    const auto data = trees::recordingFromTree (recording);
    // A missing sampleRate property reads as 0.
    EXPECT_EQ (data.sampleRate, 0.0);
    ASSERT_EQ (data.positions.size(), 2u);
    EXPECT_EQ (data.positions[0].x, 0.0f);
    EXPECT_EQ (data.positions[0].samplePosition, 0);
    EXPECT_FALSE (data.positions[0].mouseClicked);
    EXPECT_EQ (data.positions[1].x, 0.5f);
    EXPECT_EQ (data.positions[1].samplePosition, std::numeric_limits<int>::max()); // saturated
}

TEST (PathTrees, NumberTextThatIsNotPlainReadsAsMissing)
{
    // As a restored file delivers them: every value is text.
    juce::ValueTree recording (trees::recordingType);
    // Trailing junk makes the whole rate unreadable, so it reads as 0, like a missing property.
    recording.setProperty (trees::sampleRateId, "48000junk", nullptr);
    // In the first point, x and mouseClicked have overflowing exponents, samplePosition has an
    // exponent beyond int, and distanceFromStart has two dots. Each reads as missing (zero or
    // false); only the plain y survives.
    recording.appendChild (point ({ { "x", "1e99999999999" }, { "y", "-0.25" }, { "samplePosition", "1e-2147483649" },
                                    { "distanceFromStart", "0.5.5" }, { "mouseClicked", "1e99999999999" } }),
                           nullptr);
    // In the second point, 1e400 is well formed, so it reads as infinity rather than zero.
    // -2147483648 is exactly INT_MIN, and the text "1" reads as a true flag.
    recording.appendChild (point ({ { "x", "1e400" }, { "y", "0.5" }, { "samplePosition", "-2147483648" },
                                    { "distanceFromStart", "0.75" }, { "mouseClicked", "1" } }),
                           nullptr);

    const auto data = trees::recordingFromTree (recording);
    EXPECT_EQ (data.sampleRate, 0.0);
    ASSERT_EQ (data.positions.size(), 2u);
    EXPECT_EQ (data.positions[0].x, 0.0f);
    EXPECT_EQ (data.positions[0].y, -0.25f);
    EXPECT_EQ (data.positions[0].samplePosition, 0);
    EXPECT_EQ (data.positions[0].distanceFromStart, 0.0f);
    EXPECT_FALSE (data.positions[0].mouseClicked);
    EXPECT_TRUE (std::isinf (data.positions[1].x)); // well formed but beyond float: the engine refuses it
    EXPECT_EQ (data.positions[1].samplePosition, std::numeric_limits<int>::min());
    EXPECT_EQ (data.positions[1].distanceFromStart, 0.75f);
    EXPECT_TRUE (data.positions[1].mouseClicked);

    // "0.5e" has an exponent with no digits and "--1" has two signs, so both read as 0.
    const auto curve = trees::timelineCurveFromTree (
        treeOf (trees::timelineType, { point ({ { "pointx", "0.5e" }, { "pointy", "0.25" }, { "distanceFromStart", "--1" } }) }));
    ASSERT_EQ (curve.size(), 1u);
    EXPECT_EQ (curve[0].x, 0.0f);
    EXPECT_EQ (curve[0].y, 0.25f);
    EXPECT_EQ (curve[0].distanceFromStart, 0.0f);
}

TEST (PathTrees, DrawnPathComesFromItsPointsNotItsStoredCurveOrDistances)
{
    // The stored distances of 99 and the stored path text disagree with the points, so the result
    // can only match if the path is rebuilt from the points.
    auto drawn = treeOf (trees::drawnPathType,
                         { point ({ { "pointx", 0.0 }, { "pointy", 0.0 }, { "distanceFromStart", 99.0 } }),
                           point ({ { "pointx", 0.6 }, { "pointy", 0.0 }, { "controlx", 0.3 }, { "controly", 0.3 },
                                    { "distanceFromStart", 99.0 }, { "mouseClicked", true } }) });
    drawn.setProperty (trees::pathId, "m 0 0 l 50 50 l -40 10", nullptr);

    const auto path = trees::drawnPathFromTree (drawn);
    ASSERT_EQ (path->points.size(), 2u);
    // The first point's distance is reset to 0, not taken from the stored 99.
    EXPECT_EQ (path->points[0].distanceFromStart, 0.0f);

    // The curve passes through the stored handle: its real control point is 2H - (A0 + A1) / 2.
    juce::Path expected;
    expected.startNewSubPath (0.0f, 0.0f);
    // Worked through: A0 = (0, 0), A1 = (0.6, 0) and H = (0.3, 0.3) give 2H = (0.6, 0.6), minus
    // the midpoint (0.3, 0), which is the control point (0.3, 0.6).
    expected.quadraticTo (0.3f, 0.6f, 0.6f, 0.0f);
    EXPECT_NEAR (path->points[1].distanceFromStart, expected.getLength (juce::AffineTransform(), 0.001f), 1.0e-4f);
    // The curve is symmetric, so half its length is its midpoint: 0.25·A0 + 0.5·(0.3, 0.6) +
    // 0.25·A1 = (0.3, 0.3), the stored handle.
    const auto middle = path->path.getPointAlongPath (path->points[1].distanceFromStart * 0.5f, juce::AffineTransform(), 0.001f);
    EXPECT_NEAR (middle.x, 0.3f, 1.0e-3f);
    EXPECT_NEAR (middle.y, 0.3f, 1.0e-3f);
    EXPECT_TRUE (path->points[1].mouseClicked);
}

TEST (PathTrees, MalformedTreesInAStateAreRepairedOrDropped)
{
    auto source = makeProcessor();
    // Captured before any paths are loaded; the last line checks it has two points, the same count
    // as the flat timeline the repairs fall back to.
    const auto freshTimeline = source->virodudiProcessor->serializeTimelinePath();

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        bool kept; // false: the engine's path stays as it was
    };

    // Each tree must either be refused whole, leaving the loaded paths untouched, or accepted as
    // it is; the two empty trees are accepted.
    const Case cases[] = {
        { "recording going backwards",
          treeOf (trees::recordingType, { point ({ { "samplePosition", 10 } }), point ({ { "samplePosition", 5 } }) }), false },
        { "recording with NaN", treeOf (trees::recordingType, { point ({ { "x", treeNaN } }) }), false },
        { "recording with an infinite rate",
          [] { auto t = treeOf (trees::recordingType, {}); t.setProperty ("sampleRate", treeInfinity, nullptr); return t; }(), false },
        { "recording with a huge number", treeOf (trees::recordingType, { point ({ { "y", 1.0e300 } }) }), false },
        { "drawn path with NaN", treeOf (trees::drawnPathType, { point ({}), point ({ { "controlx", treeNaN } }) }), false },
        { "drawn path with infinity", treeOf (trees::drawnPathType, { point ({ { "pointy", -treeInfinity } }) }), false },
        { "timeline with NaN", treeOf (trees::timelineType, { point ({ { "pointx", treeNaN } }) }), false },
        { "empty recording", treeOf (trees::recordingType, {}), true },
        { "empty drawn path", treeOf (trees::drawnPathType, {}), true },
    };

    // Each case gets a fresh processor with the sample paths loaded, so a refused tree shows up as
    // an unchanged fingerprint.
    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        loadSamplePaths (*processor);
        auto& engine = *processor->virodudiProcessor;
        const auto before = fingerprint (*processor);

        // The state holds only this case's path tree; the other two path types are removed.
        restore (*processor, stateWithPaths (*source, { c.tree }));

        const auto type = c.tree.getType();
        // Reads back the engine's path of the same type as the case's tree.
        const auto now = type == trees::recordingType ? engine.serializeRecordedPath()
                         : type == trees::drawnPathType ? engine.serializeDrawnPath()
                                                        : engine.serializeTimelinePath();
        // An accepted empty tree replaces the loaded path, so the engine's path then has no
        // points.
        if (c.kept)
            EXPECT_EQ (now.getNumChildren(), c.tree.getNumChildren()) << c.name;
        else
            EXPECT_EQ (fingerprint (*processor), before) << c.name;
        // In every case, whether the tree was kept or refused, no path tree is left in the
        // parameter state after the restore.
        EXPECT_FALSE (processor->parameters.state.getChildWithName (type).isValid()) << c.name;
    }

    // Timelines are repaired: clamped, sorted by x, and replaced by the flat one when they end at distance 0.
    struct Repair { const char* name; juce::ValueTree tree; std::vector<std::array<float, 3>> expected; };
    // Worked through the first case: x and y are clamped to [0, 1] and the points sorted by x,
    // with distances kept. So (-0.2, 0.4) becomes (0, 0.4), (0.5, -1) becomes (0.5, 0), and (1.5,
    // 2) becomes (1, 1). The other two cases end at distance 0 (both distances missing, or no
    // points), so they become the flat line at y 0.5.
    const Repair repairs[] = {
        { "unsorted and out of range",
          treeOf (trees::timelineType,
                  { point ({ { "pointx", 1.5 }, { "pointy", 2.0 }, { "distanceFromStart", 0.7 } }),
                    point ({ { "pointx", -0.2 }, { "pointy", 0.4 }, { "distanceFromStart", 0.0 } }),
                    point ({ { "pointx", 0.5 }, { "pointy", -1.0 }, { "distanceFromStart", 0.3 } }) }),
          { { 0.0f, 0.4f, 0.0f }, { 0.5f, 0.0f, 0.3f }, { 1.0f, 1.0f, 0.7f } } },
        { "ends at distance 0",
          treeOf (trees::timelineType, { point ({ { "pointx", 0.0 } }), point ({ { "pointx", 1.0 } }) }),
          { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.5f } } },
        { "no points", treeOf (trees::timelineType, {}), { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.5f } } },
    };

    for (const auto& r : repairs)
    {
        auto processor = makeProcessor();
        // No sample paths are loaded here, so the timeline seen comes only from the restored tree.
        restore (*processor, stateWithPaths (*source, { r.tree }));
        const auto timeline = processor->virodudiProcessor->serializeTimelinePath();
        ASSERT_EQ ((size_t) timeline.getNumChildren(), r.expected.size()) << r.name;
        for (int i = 0; i < timeline.getNumChildren(); ++i)
        {
            const auto p = timeline.getChild (i);
            EXPECT_EQ ((float) p.getProperty (trees::pointXId), r.expected[(size_t) i][0]) << r.name << " " << i;
            EXPECT_EQ ((float) p.getProperty (trees::pointYId), r.expected[(size_t) i][1]) << r.name << " " << i;
            EXPECT_EQ ((float) p.getProperty (trees::distanceFromStartId), r.expected[(size_t) i][2]) << r.name << " " << i;
        }
    }
    EXPECT_EQ (freshTimeline.getNumChildren(), 2);
}

TEST (PathTrees, RestoredPathsPlayAtTheNextBlockAndReachALaterEditor)
{
    auto source = makeProcessor();
    loadSamplePaths (*source);
    // The saved state carries all three sample paths.
    const auto bytes = save (*source);

    auto processor = makeProcessor();
    restore (*processor, bytes);
    auto& engine = *processor->virodudiProcessor;

    // The engine's own timer keeps running with no editor (once a second), so a later editor still
    // receives the paths; it pushes them four times a second once an editor follows.
    EXPECT_TRUE (engine.isTimerRunning());
    EXPECT_EQ (engine.getTimerInterval(), 1000);

    // The restore alone does not install the drawn path; it takes effect on the first processed
    // block.
    EXPECT_FALSE (engine.hasDrawPath());
    // Prepares at 48 kHz with 64-sample blocks so that one block can run.
    processor->setRateAndBufferSizeDetails (48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (engine.hasDrawPath());
    EXPECT_TRUE (engine.hasRecordedPath());

    // An editor that opens later and cannot take the paths yet is asked again on every tick.
    auto surface = std::make_shared<movement_test::FakeSurface>();
    auto timeline = std::make_shared<movement_test::FakeTimeline>();
    // Both fakes refuse loads, like an editor that is not ready yet.
    surface->refuseLoads = true;
    timeline->refuseLoads = true;
    engine.setDrawingSurface (surface);
    engine.setTimelineSurface (timeline);
    // Attaching surfaces speeds the timer up to the 250 ms interval.
    EXPECT_EQ (engine.getTimerInterval(), 250);

    // Each tick retries both loads, so the attempt count rises by one per tick.
    for (int tick = 1; tick <= 3; ++tick)
    {
        engine.timerCallback();
        EXPECT_EQ (surface->loadCalls, tick);
        EXPECT_EQ (timeline->loadCalls, tick);
    }
    // A refused load leaves the surface with nothing.
    EXPECT_TRUE (surface->loaded.empty());

    surface->refuseLoads = false;
    timeline->refuseLoads = false;
    // The first tick after they start accepting delivers both paths.
    engine.timerCallback();
    const auto expectedPath = samplePath();
    // The points handed to the surface match the sample path, point by point.
    ASSERT_EQ (surface->loaded.size(), expectedPath->points.size());
    for (size_t i = 0; i < surface->loaded.size(); ++i)
    {
        EXPECT_EQ (surface->loaded[i].x, expectedPath->points[i].x);
        EXPECT_EQ (surface->loaded[i].handleY, expectedPath->points[i].handleY);
        EXPECT_EQ (surface->loaded[i].mouseClicked, expectedPath->points[i].mouseClicked);
    }
    const auto curve = sampleCurve();
    ASSERT_EQ (timeline->loaded.size(), curve.size());
    EXPECT_EQ (timeline->loaded[1].y, curve[1].y);

    // Taken: the next tick pushes nothing.
    engine.timerCallback();
    // Still 4: three refused attempts plus the accepted one.
    EXPECT_EQ (surface->loadCalls, 4);
}
