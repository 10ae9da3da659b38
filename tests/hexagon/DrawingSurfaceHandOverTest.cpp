// The drawing surface's exchange with the movement engine: what a click publishes, the one-shot hand-over, loading a
// stored path back (and handing it back unchanged), the empty hexagon box, and the audio thread racing the edits.
#include <gtest/gtest.h>

#include "engine/movement/MovementPathTrees.h"
#include "support/AllocationCounter.h"
#include "tests/engine/movement/MovementRig.h"
#include "tests/hexagon/DrawingSurfaceRig.h"
#include "tests/plugin/processor/ProcessorRig.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace drawing_test;
using F = juce::Point<float>;

namespace
{
// Normalised coordinates in these tests are (pixel - 400) / 280, so 1.0e-5 is about 0.003 px. That
// is tight enough to tell a misplaced anchor from float rounding.
constexpr float tolerance = 1.0e-5f;

// The path fails on the first point that has any of its five float fields infinite or NaN.
// mouseClicked is not checked, and an empty path passes.
bool isFinitePath (const movement::DrawnPath& path)
{
    for (const auto& p : path.points)
        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.handleX) && std::isfinite (p.handleY)
               && std::isfinite (p.distanceFromStart)))
            return false;
    return true;
}

// Bitwise equality of everything the engine stores of a drawn path.
bool samePoints (const movement::DrawnPath& a, const movement::DrawnPath& b)
{
    // Different point counts fail before any index is read, so the loop below never reads past the
    // shorter vector.
    if (a.points.size() != b.points.size())
        return false;

    for (size_t i = 0; i < a.points.size(); ++i)
    {
        const auto& p = a.points[i];
        const auto& q = b.points[i];
        // memcmp compares bit patterns rather than values. So 0.0f and -0.0f count as different,
        // while two NaNs with identical bits count as equal; == would treat both cases the other
        // way.
        if (std::memcmp (&p.x, &q.x, sizeof (float)) != 0 || std::memcmp (&p.y, &q.y, sizeof (float)) != 0
            || std::memcmp (&p.handleX, &q.handleX, sizeof (float)) != 0 || std::memcmp (&p.handleY, &q.handleY, sizeof (float)) != 0
            || std::memcmp (&p.distanceFromStart, &q.distanceFromStart, sizeof (float)) != 0 || p.mouseClicked != q.mouseClicked)
            return false;
    }
    return true;
}

// Values no pixel maps to exactly, on a curved path.
movement::DrawnPath awkwardPath()
{
    // The middle record has mouseClicked false and a handle off the straight line, so loading it
    // checks both the flag and a curved segment. The distances are left at 0 for storedPath's
    // rebuild.
    return storedPath ({ { -0.3333333f, 0.1234567f, 0.0f, 0.0f, 0.0f, true },
                         { 0.4142136f, -0.2718282f, 0.1111111f, -0.5772157f, 0.0f, false },
                         { 0.7071068f, 0.6180340f, 0.6931472f, 0.0314159f, 0.0f, true } });
}
} // namespace

// Clicks at 300 and 500 lie 100 px either side of the box centre 400, so each coordinate becomes
// plus or minus 100 / 280.
TEST (DrawingSurfaceHandOver, ThreeClicksPublishStraightSegmentsInNormalisedCoordinates)
{
    auto surface = makeSurface();
    surface->selectTool (DrawingSurface::AddPoints);

    for (auto p : { F (300, 300), F (500, 300), F (500, 500) })
        click (*surface, p);

    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    ASSERT_EQ (path->points.size(), 3u);
    EXPECT_TRUE (path->isPreparedForPlayback());

    // a = 100 / 280 ≈ 0.357 is the offset of each click from the centre, divided by the box
    // half-width 280.
    const float a = 100.0f / 280.0f;
    const F anchorsExpected[] = { { -a, -a }, { a, -a }, { a, a } };
    // Straight segments put each handle at the midpoint of its segment: ((-a, -a) + (a, -a)) / 2 =
    // (0, -a) and ((a, -a) + (a, a)) / 2 = (a, 0).
    const F handlesExpected[] = { { 0.0f, -a }, { a, 0.0f } };
    // Each segment is 2a long, so the running distances are 0, 2a and 4a, and the last one equals
    // getLength().
    const float distances[] = { 0.0f, 2.0f * a, 4.0f * a };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& p = path->points[i];
        EXPECT_NEAR (p.x, anchorsExpected[i].x, tolerance) << i;
        EXPECT_NEAR (p.y, anchorsExpected[i].y, tolerance) << i;
        EXPECT_NEAR (p.distanceFromStart, distances[i], tolerance) << i;
        EXPECT_TRUE (p.mouseClicked) << i;

        // The start point has no incoming segment, so its handle is not checked.
        if (i > 0)
        {
            EXPECT_NEAR (p.handleX, handlesExpected[i - 1].x, tolerance) << i;
            EXPECT_NEAR (p.handleY, handlesExpected[i - 1].y, tolerance) << i;
        }
    }

    EXPECT_NEAR (path->getLength(), 4.0f * a, tolerance);

    // Segment i's control point is 2H - (A(i-1) + A(i)) / 2: for straight segments, the handle itself.
    juce::Path expected;
    // Worked example for the first segment: 2 (0, -a) - ((-a, -a) + (a, -a)) / 2 = (0, -2a) - (0,
    // -a) = (0, -a), which is the handle itself.
    expected.startNewSubPath (anchorsExpected[0]);
    expected.quadraticTo (handlesExpected[0], anchorsExpected[1]);
    expected.quadraticTo (handlesExpected[1], anchorsExpected[2]);
    // Exact juce::Path equality, so the two quadratics must match element for element.
    EXPECT_TRUE (path->path == expected);
}

TEST (DrawingSurfaceHandOver, EachPublicationIsHandedOverOnceAndOnlyTheNewest)
{
    auto surface = makeSurface();
    // Before any edit, getPath returns nullptr rather than an empty path.
    EXPECT_EQ (surface->getPath(), nullptr) << "nothing published yet";

    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 300 });

    // A single point: a start point only, one record at distance 0.
    auto single = surface->getPath();
    ASSERT_NE (single, nullptr);
    ASSERT_EQ (single->points.size(), 1u);
    EXPECT_EQ (single->points[0].distanceFromStart, 0.0f);
    EXPECT_EQ (single->getLength(), 0.0f);
    // A second read with no edit in between returns nullptr.
    EXPECT_EQ (surface->getPath(), nullptr) << "taken once";

    click (*surface, { 500, 300 });
    click (*surface, { 500, 500 });
    auto newest = surface->getPath();
    ASSERT_NE (newest, nullptr);
    // Two clicks before a read leave only the three-point publication; the two-point one is
    // dropped.
    EXPECT_EQ (newest->points.size(), 3u) << "two publications before a read: only the second";
    EXPECT_EQ (surface->getPath(), nullptr);

    // A busy lock hands nothing over and keeps the publication for the next read.
    click (*surface, { 300, 500 });
    {
        // Holding the surface's spin lock makes getPath return nullptr instead of waiting.
        const juce::SpinLock::ScopedLockType held (surface->lock);
        EXPECT_EQ (surface->getPath(), nullptr);
    }
    auto afterBusy = surface->getPath();
    ASSERT_NE (afterBusy, nullptr);
    EXPECT_EQ (afterBusy->points.size(), 4u);

    // Removing every anchor publishes an empty path.
    surface->selectTool (DrawingSurface::RemovePoints);
    // Each click of the first anchor with the Remove tool must take one point away, or this loop
    // would not end.
    while (! surface->getPoints().isEmpty())
        clickMarker (surface->getPoints().getFirst()->anchor);
    // Removing every point publishes a non-null path with no points. That is distinct from
    // nullptr, which means nothing new.
    auto empty = surface->getPath();
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->points.empty());
    EXPECT_TRUE (empty->path.isEmpty());
}

TEST (DrawingSurfaceHandOver, LoadWaitsForLayoutAndAFreeLockThenRepublishes)
{
    auto surface = makeSurface();
    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 300 });
    // This read discards the click's publication, so the nullptr check after the refused loads
    // reflects only those loads.
    surface->getPath();
    // A zero height leaves the surface with no layout, so loadPath returns false and keeps the
    // clicked point.
    surface->setSize (800, 0);
    const auto stored = awkwardPath();
    EXPECT_FALSE (surface->loadPath (stored)) << "not laid out";
    EXPECT_EQ (anchors (*surface), std::vector<F> { F (300, 300) });

    surface->setSize (800, 800);
    {
        const juce::SpinLock::ScopedLockType held (surface->lock);
        // A refused load leaves the points as they were and publishes nothing, as the next two
        // checks show.
        EXPECT_FALSE (surface->loadPath (stored)) << "lock busy";
    }
    EXPECT_EQ (anchors (*surface), std::vector<F> { F (300, 300) });
    EXPECT_EQ (surface->getPath(), nullptr);
    surface->selectTool (DrawingSurface::SelectPoints);

    ASSERT_TRUE (surface->loadPath (stored));
    ASSERT_EQ (surface->getPoints().size(), 3);
    // The stored middle record had mouseClicked false, and its marker keeps that flag.
    EXPECT_FALSE (surface->getPoints()[1]->mouseClicked);

    // Shown and handed back unedited: the same numbers, bit for bit.
    auto back = surface->getPath();
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (samePoints (*back, stored));

    // Moving one point changes that point only; its neighbours keep their loaded values.
    surface->selectTool (DrawingSurface::SelectPoints);
    // A 10 px drag to the right moves the normalised x by 10 / 280 ≈ 0.036. The neighbours are
    // compared with exact equality to show they were not recomputed.
    dragMarker (surface->getPoints()[2]->anchor, { 10, 0 });
    auto edited = surface->getPath();
    ASSERT_NE (edited, nullptr);
    EXPECT_EQ (edited->points[0].x, stored.points[0].x);
    EXPECT_EQ (edited->points[1].y, stored.points[1].y);
    EXPECT_NEAR (edited->points[2].x, stored.points[2].x + 10.0f / 280.0f, 0.01f);
}

TEST (DrawingSurfaceHandOver, EngineSaveLoadSaveWithTheSurfaceAttachedIsIdentical)
{
    movement_test::Rig rig;
    auto surface = makeSurface();
    rig.engine->setDrawingSurface (surface);

    const auto stored = awkwardPath();
    // The saved tree is the reference for both the tree comparison and the byte comparison below.
    const auto savedTree = movement::trees::drawnPathToTree (&stored);
    ASSERT_TRUE (rig.engine->setNewDrawnPath (savedTree));
    rig.run();

    // The engine pushes the path to the surface, which hands it back; the engine takes that as its new path.
    rig.engine->timerCallback();
    ASSERT_EQ (surface->getPoints().size(), 3);
    // The second run lets the engine take the path that the surface handed back.
    rig.run();

    const auto resaved = rig.engine->serializeDrawnPath();
    EXPECT_TRUE (resaved.isEquivalentTo (savedTree)) << resaved.toXmlString() << "\n" << savedTree.toXmlString();

    // Byte equality of the streams is stricter than isEquivalentTo, because the property order and
    // the written values must also agree.
    juce::MemoryOutputStream before, after;
    savedTree.writeToStream (before);
    resaved.writeToStream (after);
    EXPECT_TRUE (before.getMemoryBlock() == after.getMemoryBlock());
}

TEST (DrawingSurfaceHandOver, AnEmptyHexagonBoxNeitherPublishesNorLoads)
{
    // The empty rectangle gives the hexagon box zero width and height.
    auto coordinates = makeCoordinates ({});
    auto surface = makeSurface (coordinates);
    surface->selectTool (DrawingSurface::AddPoints);
    click (*surface, { 300, 300 });
    click (*surface, { 500, 300 });
    // Nothing is published, yet the clicks are kept as points, as the three-point path after the
    // resize shows.
    EXPECT_EQ (surface->getPath(), nullptr);
    EXPECT_FALSE (surface->loadPath (awkwardPath()));

    // Once the box has area the next edit publishes finite numbers.
    coordinates->setHexagonBounds ({ 120, 120, 560, 560 });
    // This third click is the first edit with a box that has area, so its publication carries all
    // three points.
    click (*surface, { 500, 500 });
    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    EXPECT_EQ (path->points.size(), 3u);
    EXPECT_TRUE (isFinitePath (*path));
}

TEST (DrawingSurfaceHandOver, DetachedSurfaceStillLoadsPaths)
{
    auto surface = makeSurface();
    // Even detached from the editor, the surface loads the path and publishes it for the engine.
    surface->detachFromEditor();
    EXPECT_TRUE (surface->loadPath (awkwardPath()));
    EXPECT_EQ (surface->getPoints().size(), 3);
    EXPECT_NE (surface->getPath(), nullptr);
}

namespace
{
// One message-thread edit out of a fixed rotation on the Add and Select tools, with loads in between.
void edit (OpenSurface& surface, int step)
{
    // x and y stay in 150..649. For step 3: 150 + 111 = 261 and 150 + 159 = 309.
    const auto x = (float) (150 + (step * 37) % 500), y = (float) (150 + (step * 53) % 500);

    // Two of every five steps add a point, so the path grows while the other steps drag, load or
    // remove.
    switch (step % 5)
    {
        case 0:
        case 1:
            surface.selectTool (DrawingSurface::AddPoints);
            click (surface, { x, y });
            break;
        case 2:
            // The drag needs at least two points; the marker it moves is chosen by step modulo the
            // point count.
            if (surface.getPoints().size() > 1)
            {
                surface.selectTool (DrawingSurface::SelectPoints);
                dragMarker (surface.getPoints()[step % surface.getPoints().size()]->anchor, { 7, -5 });
            }
            break;
        case 3:
            // Only steps 3, 18, 33 and so on (step ≡ 3 mod 15) load, so one load falls in every
            // fifteen steps.
            if (step % 15 == 3)
                surface.loadPath (awkwardPath());
            break;
        // Steps ≡ 4 mod 5 remove the first point only above 12 points, which keeps the path around
        // 13 points.
        default:
            if (surface.getPoints().size() > 12)
            {
                surface.selectTool (DrawingSurface::RemovePoints);
                clickMarker (surface.getPoints().getFirst()->anchor);
            }
            break;
    }
}
} // namespace

TEST (DrawingSurfaceHandOver, AReaderThreadRacesEditsAndLoadsSafely)
{
    // Run under ThreadSanitizer (KV_SANITIZE=thread) to check the races; the plain build checks the results.
    auto surface = makeSurface();
    std::atomic<bool> running { true };
    std::atomic<int> taken { 0 }, broken { 0 };

    // The reader calls getPath in a tight loop, concurrently with the edits made on this thread.
    std::thread reader ([&]
    {
        while (running.load())
        {
            if (auto path = surface->getPath())
            {
                ++taken;
                // Every taken path must already be prepared for playback and hold only finite
                // numbers.
                if (! path->isPreparedForPlayback() || ! isFinitePath (*path))
                    ++broken;
            }
        }
    });

    // The loop runs at least 400 steps and then keeps going until the reader has taken 50 paths.
    // The break below caps it at 20001 steps.
    for (int step = 0; step < 400 || taken.load() < 50; ++step)
    {
        edit (*surface, step);
        // A yield every 20 steps gives the reader a chance to take a publication between bursts of
        // edits.
        if (step % 20 == 0)
            std::this_thread::yield();
        if (step > 20000)
            break;
    }

    // The reader is stopped and joined before the checks, so the counters are final.
    running = false;
    reader.join();
    EXPECT_GE (taken.load(), 50);
    EXPECT_EQ (broken.load(), 0);
}

TEST (DrawingSurfaceHandOver, ProcessBlockAllocatesNothingWhileThePathIsEdited)
{
    processor_test::ProcessorRig rig (48000.0, 256);
    rig.prepare();
    auto& engine = *rig.processor->virodudiProcessor;
    auto surface = makeSurface();
    engine.setDrawingSurface (surface);
    rig.set ("timelinesyncValue", 10.0f);
    rig.set ("timelineplay", 1.0f);
    rig.playHead.setPlaying (true);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // These eight warm-up blocks, and their timer callbacks, run outside any counter.
    for (int i = 0; i < 8; ++i)
    {
        rig.processor->processBlock (buffer, midi);
        engine.timerCallback();
    }

    size_t allocations = 0;

    for (int block = 0; block < 400; ++block)
    {
        // The edits run on the same thread as processBlock, but before the counter's scope opens.
        edit (*surface, block);

        // A timer callback every seventh block gives the engine chances to take the edited path.
        // Like the edit, it lies outside the counted scope.
        if (block % 7 == 0)
            engine.timerCallback();

        // Only processBlock lies inside the counter's scope.
        ScopedAllocationCounter counter;
        rig.processor->processBlock (buffer, midi);
        allocations += counter.getAllocations();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (engine.hasDrawPath()) << "the engine took the edited paths";
}
