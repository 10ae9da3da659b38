// The reverb graph on a record the tests write: layout, span and labels, the shapes' sizes and
// opacity, the random walk, and hostile values.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "editor/EditorPictures.h"
#include "panels/GraphTestSupport.h"
#include "panels/ReverbGraph.h"

#include <cmath>
#include <limits>

namespace
{
using Record = KinoraReverb::GraphValues;

// Owns the record and the graph that reads it; `values` is declared before `graph` so the record
// is constructed before the graph is given a reference to it.
struct GraphRig
{
    explicit GraphRig (int w = 428, int h = 340)
    {
        graph.setBounds (0, 0, w, h);
        // The random walk starts off so that shape bounds depend only on the record; tests that
        // need jitter switch it on.
        graph.setRandomWalkEnabled (false);
    }

    juce::Image paint()
    {
        // The image is at least 1 x 1, so a zero-size graph still paints into a valid image.
        auto image = editor_test::blankImage (juce::jmax (graph.getWidth(), 1), juce::jmax (graph.getHeight(), 1));
        juce::Graphics g (image);
        graph.paint (g);
        return image;
    }

    // Every oscillator entry of the record gets the same `lfo` value.
    void set (float preDelay, float length, float size, float wet, float lfo = 0.0f)
    {
        values.preDelay = preDelay;
        values.length = length;
        values.size = size;
        values.wet = wet;
        for (auto& o : values.lfo)
            o = lfo;
    }

    Record values;
    ReverbGraph graph { values };
};
} // namespace

// At the default 428 x 340 the plot runs from x 10 to 403 and from y 38 to 325, and the time
// labels fill the 15 px from 325 to the bottom at 340. The graph bounds are the plot area in the
// parent's coordinates: moving to 28, 28 shifts 10, 38 to 38, 66.
TEST (ReverbGraph, LaysOutItsAreas)
{
    GraphRig rig;
    EXPECT_EQ (rig.graph.getTitleArea(), juce::Rectangle<float> (8, 6, 395, 24));
    EXPECT_EQ (rig.graph.getPlotArea(), juce::Rectangle<float> (10, 38, 393, 287));
    EXPECT_EQ (rig.graph.getTimeLabelArea(), juce::Rectangle<float> (10, 325, 393, 15));

    rig.graph.setTopLeftPosition (28, 28);
    EXPECT_EQ (rig.graph.getGraphBounds(), juce::Rectangle<float> (38, 66, 393, 287));
}

// The span stays 10000 ms while pre-delay plus length is below 10000 (9999 still gives 10 s) and
// becomes 25000 ms from 10000. The last case has a length under 10000, but 500 + 9600 = 10100, so
// the sum picks the span. A 25 s span labels in seconds, a 10 s span in milliseconds.
TEST (ReverbGraph, SpanAndLabelsFollowPreDelayAndLength)
{
    struct Case
    {
        float preDelay, length;
        float span;
        juce::StringArray labels;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 10000.0f, { "0", "5000ms", "10000ms" } },
        { 0.0f, 9999.0f, 10000.0f, { "0", "5000ms", "10000ms" } },
        { 0.0f, 10000.0f, 25000.0f, { "0", "12.5s", "25s" } },
        { 500.0f, 9600.0f, 25000.0f, { "0", "12.5s", "25s" } },
    };
    for (const auto& c : cases)
    {
        GraphRig rig;
        rig.set (c.preDelay, c.length, 0.5f, 1.0f);
        // Span and labels are read only after a paint.
        rig.paint();
        EXPECT_EQ (rig.graph.getSpanMs(), c.span) << c.length;
        EXPECT_EQ (rig.graph.getTimeLabels(), c.labels) << c.length;
    }
}

TEST (ReverbGraph, ShapesStretchWithLengthSizeAndWet)
{
    GraphRig rig;
    const auto plot = rig.graph.getPlotArea();

    // Half the 10 s span, still oscillators, no jitter.
    rig.set (0.0f, 5000.0f, 0.0f, 0.5f);
    rig.paint();
    // Expected width of each shape as a fraction of the plot width, for 5000 ms of a 10 s span
    // with size 0 and no jitter.
    const float widths[] = { 0.25f, 0.29375f, 0.25f, 0.165f };
    for (int k = 0; k < ReverbGraph::numShapes; ++k)
    {
        const auto& shape = rig.graph.getShapes()[(size_t) k];
        EXPECT_NEAR (shape.bounds.getWidth(), widths[k] * plot.getWidth(), 1e-3f) << k;
        EXPECT_NEAR (shape.bounds.getHeight(), 0.3f * plot.getHeight(), 1e-3f) << k;
        EXPECT_EQ (shape.bounds.getX(), plot.getX()) << k;
        EXPECT_NEAR (shape.bounds.getBottom(), plot.getBottom(), 1e-3f) << k;
        EXPECT_NEAR (shape.opacity, 0.65f, 1e-6f) << k;
    }

    // The pre-delay moves every shape right; size 1 fills the height; opacity saturates.
    rig.set (1000.0f, 5000.0f, 1.0f, 2.0f);
    rig.paint();
    for (const auto& shape : rig.graph.getShapes())
    {
        // 1000 ms of pre-delay in a 10000 ms span is 0.1 of the plot width, so each shape starts
        // that far right of the plot's left edge.
        EXPECT_NEAR (shape.bounds.getX(), plot.getX() + 0.1f * plot.getWidth(), 1e-3f);
        EXPECT_EQ (shape.bounds.getHeight(), plot.getHeight());
        EXPECT_EQ (shape.opacity, 1.0f);
    }

    // Oscillators at their extremes: heights stay within 20 px and the plot's height.
    for (const auto lfo : { -1.0f, 1.0f })
    {
        rig.set (0.0f, 5000.0f, 0.0f, 0.0f, lfo);
        rig.graph.setRandomWalkEnabled (true);
        rig.paint();
        for (const auto& shape : rig.graph.getShapes())
        {
            EXPECT_GE (shape.bounds.getHeight(), 20.0f) << lfo;
            EXPECT_LE (shape.bounds.getHeight(), plot.getHeight()) << lfo;
            EXPECT_GE (shape.bounds.getWidth(), 10.0f) << lfo;
        }
    }
}

// An untouched record: every shape has the 10 px width, 0.3 of the 287 px plot height, the plot's
// left edge at x 10 and opacity 0.3, and the span is the 10 s minimum.
TEST (ReverbGraph, BeforeAnyBlockEveryShapeIsNarrowAndFaint)
{
    GraphRig rig;
    rig.paint();
    for (const auto& shape : rig.graph.getShapes())
    {
        EXPECT_EQ (shape.bounds.getWidth(), 10.0f);
        EXPECT_NEAR (shape.bounds.getHeight(), 0.3f * 287.0f, 1e-3f);
        EXPECT_EQ (shape.bounds.getX(), 10.0f);
        EXPECT_NEAR (shape.opacity, 0.3f, 1e-6f);
    }
    EXPECT_EQ (rig.graph.getSpanMs(), 10000.0f);
}

TEST (ReverbGraph, ShapesAreRecolouredAndDrawnBlurred)
{
    GraphRig rig;
    for (int k = 0; k < ReverbGraph::numShapes; ++k)
    {
        const auto* shape = rig.graph.getShapeDrawable (k);
        ASSERT_NE (shape, nullptr) << k;
        // A copy is recoloured so the graph's own drawable keeps its colours. `replaceColour`
        // returns true only if the colour occurs: the shape uses 0x739194cb and no black.
        auto copy = shape->createCopy();
        EXPECT_FALSE (copy->replaceColour (juce::Colours::black, juce::Colours::red)) << k;
        EXPECT_TRUE (copy->replaceColour (juce::Colour (0x739194cb), juce::Colours::red)) << k;
    }

    // A full-size tail: soft in the middle of the plot, faded at its blurred upper edge.
    rig.set (0.0f, 20000.0f, 1.0f, 1.0f);
    const auto image = rig.paint();
    // A pixel near the bottom of the plot, where a full-size tail must cover it.
    const auto inside = image.getPixelAt (60, 300);
    EXPECT_GT (inside.getAlpha(), 0x60);
    EXPECT_GT (inside.getBlue(), inside.getRed());
    // Row 20 lies in the title area, 18 px above the plot's top at 38, so only the blur of the
    // full-height tail can reach it, and only faintly.
    EXPECT_LT (image.getPixelAt (200, 20).getAlpha(), 0x10);
}

// Each paint advances the walk. Over 10,000 steps no jitter value may exceed 10 in magnitude, and
// some value must pass 5 so a walk stuck near zero fails.
TEST (ReverbGraph, RandomWalkStaysWithinTenPixels)
{
    // Small, so that 10,000 paints stay quick; the walk does not depend on the size.
    GraphRig rig (40, 40);
    rig.graph.setRandomWalkEnabled (true);
    rig.graph.setRandomWalkSeed (1234);
    float largest = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        rig.paint();
        for (const auto j : rig.graph.getJitter())
        {
            ASSERT_LE (std::abs (j), 10.0f) << i;
            largest = juce::jmax (largest, std::abs (j));
        }
    }
    EXPECT_GT (largest, 5.0f);

    // The same seed walks the same way; switched off, nothing moves.
    GraphRig one (40, 40), two (40, 40);
    for (auto* r : { &one, &two })
    {
        r->graph.setRandomWalkEnabled (true);
        r->graph.setRandomWalkSeed (99);
        for (int i = 0; i < 20; ++i)
            r->paint();
    }
    // Two graphs given the same seed and the same 20 paints must hold identical jitter.
    EXPECT_EQ (one.graph.getJitter(), two.graph.getJitter());

    GraphRig still (40, 40);
    for (int i = 0; i < 20; ++i)
        still.paint();
    // The rig leaves the walk off, so all four jitter values stay zero however often it paints.
    EXPECT_EQ (still.graph.getJitter(), (std::array<float, 4> {}));
}

// Each of the 8 fields takes each hostile value in turn, in a fresh rig whose other fields are
// ordinary. The checking renderer counts non-finite geometry; shape heights must stay from 20 to
// the 287 px plot height and opacity from 0 to 1.
TEST (ReverbGraph, HostileValuesDrawFiniteBoundedPictures)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e-30f, 1e30f, -1.0f, -1e30f };

    using Field = std::atomic<float>*;
    for (int field = 0; field < 8; ++field)
        for (const auto value : values)
        {
            GraphRig rig;
            rig.graph.setRandomWalkEnabled (true);
            rig.set (100.0f, 3000.0f, 0.7f, 0.5f, 0.5f);
            // The field index selects from this array: 0 to 3 are pre-delay, length, size and wet,
            // 4 to 7 the four oscillators.
            const Field fields[] = { &rig.values.preDelay, &rig.values.length, &rig.values.size, &rig.values.wet,
                                     &rig.values.lfo[0], &rig.values.lfo[1], &rig.values.lfo[2], &rig.values.lfo[3] };
            *fields[field] = value;

            const auto paint = graph_test::checkedPaint (rig.graph);
            const auto what = juce::String (field) + " = " + juce::String (value);
            EXPECT_EQ (paint.nonFinite, 0) << what;
            for (const auto& shape : rig.graph.getShapes())
            {
                EXPECT_TRUE (graph_test::finite (shape.bounds)) << what;
                EXPECT_GE (shape.bounds.getHeight(), 20.0f) << what;
                EXPECT_LE (shape.bounds.getHeight(), 287.0f) << what;
                EXPECT_GE (shape.opacity, 0.0f) << what;
                EXPECT_LE (shape.opacity, 1.0f) << what;
            }
        }
}

TEST (ReverbGraph, TinyComponentsPaint)
{
    // Sizes 0 and 1; the checked paint still uses a 1 x 1 image for size 0.
    for (const auto size : { 0, 1 })
    {
        GraphRig rig (size, size);
        rig.set (0.0f, 5000.0f, 1.0f, 1.0f, 1.0f);
        const auto paint = graph_test::checkedPaint (rig.graph);
        EXPECT_EQ (paint.nonFinite, 0) << size;
    }
}
