// The delay graph on records the tests write: span, grid and labels, bars, their overlap, the
// refresh, and hostile values.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "editor/EditorPictures.h"
#include "framework/zod_gui/Colours.h"
#include "panels/DelayGraphs.h"
#include "panels/GraphTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using Record = KinoraDelay::DisplayValues;

struct Times
{
    float left, right;
};

// One delay as the tests set it: the same time for what is drawn and what the span searches.
void setDelay (Record& r, Times time, float feedback, float wet, float dry = 0.0f, bool pingPong = false, bool on = true)
{
    r.shownLeftTime = time.left;
    r.shownRightTime = time.right;
    r.targetLeftTime = time.left;
    r.targetRightTime = time.right;
    r.leftFeedback = feedback;
    r.rightFeedback = feedback;
    r.wetLevel = wet;
    r.dryLevel = dry;
    r.duckLevel = 1.0f;
    r.pingPong = pingPong;
    r.on = on;
}

struct GraphRig
{
    GraphRig()
    {
        graph.setBounds (0, 0, 428, 341);
        graph.setVisible (true);
    }

    juce::Image paint()
    {
        auto image = editor_test::blankImage (graph.getWidth(), graph.getHeight());
        juce::Graphics g (image);
        graph.paint (g);
        return image;
    }

    Record a, b;
    DelayGraph graph { a, b };
};

float dbToLevel (float db) { return (db + 80.0f) / 80.0f; }
} // namespace

TEST (DelayGraph, LaysOutItsAreas)
{
    GraphRig rig;
    auto& graph = rig.graph;
    EXPECT_EQ (graph.getTitleArea(), juce::Rectangle<float> (8, 6, 420, 24));
    EXPECT_EQ (graph.getPlotArea(), juce::Rectangle<float> (10, 38, 393, 287));
    EXPECT_EQ (graph.getLeftArea(), juce::Rectangle<float> (10, 38, 393, 143.5f));
    EXPECT_EQ (graph.getRightArea(), juce::Rectangle<float> (10, 182.5f, 393, 143.5f));
    EXPECT_EQ (graph.getTimeLabelArea(), juce::Rectangle<float> (10, 325, 393, 16));
}

TEST (DelayGraph, SpanGridAndLabelsFollowTheEchoes)
{
    struct Case
    {
        const char* name;
        Times timeA, timeB;
        float feedback, wet;
        bool bOn;
        float span, gridStep;
        int gridLines;
        juce::StringArray labels;
    };
    const Case cases[] = {
        // Echo 8 (-42 dB) is the last above -48 dB: one bar.
        { "eighths, half feedback", { 0.125f, 0.125f }, { 0.125f, 0.125f }, 0.5f, 1.0f, true, 1.0f, 0.25f, 4, { "0", "1/2", "2/2" } },
        { "sixteenths, no feedback", { 0.0625f, 0.0625f }, { 0.0625f, 0.0625f }, 0.0f, 1.0f, true, 0.125f, 0.0625f, 2, { "0", "1/16" } },
        // Echoes at 1, 2, 3, 4 bars down to -36 dB; the fifth is at -48.
        { "whole bars, quarter feedback", { 1.0f, 1.0f }, { 1.0f, 1.0f }, 0.25f, 1.0f, true, 4.0f, 1.0f, 4, { "0", "1/1", "2/1", "3/1", "4/1" } },
        // A delay that is off still takes part.
        { "B off sets the span", { 0.0625f, 0.0625f }, { 1.0f, 1.0f }, 0.25f, 1.0f, false, 4.0f, 0.125f, 32, { "0", "1/1", "2/1", "3/1", "4/1" } },
        // Nothing published yet: no line counts.
        { "all zero", { 0.0f, 0.0f }, { 0.0f, 0.0f }, 0.0f, 0.0f, true, 0.125f, 1.0f / 256, 32, { "0", "1/32", "2/32", "3/32", "4/32" } },
        // Feedback 1: the echoes never fade; the search stops at 8 bars.
        { "endless echoes", { 0.25f, 0.25f }, { 0.25f, 0.25f }, 1.0f, 1.0f, true, 8.0f, 0.5f, 16,
          { "0", "1/1", "2/1", "3/1", "4/1", "5/1", "6/1", "7/1", "8/1" } },
        // An echo between 8 and 16 bars carries the span to 16.
        { "twelve bars", { 12.0f, 12.0f }, { 12.0f, 12.0f }, 0.0f, 1.0f, true, 16.0f, 1.0f, 16,
          { "0", "1/1", "2/1", "3/1", "4/1", "5/1", "6/1", "7/1", "8/1", "9/1", "10/1", "11/1", "12/1", "13/1", "14/1", "15/1", "16/1" } },
    };

    for (const auto& c : cases)
    {
        GraphRig rig;
        setDelay (rig.a, c.timeA, c.feedback, c.wet);
        setDelay (rig.b, c.timeB, c.feedback, c.wet, 0.0f, false, c.bOn);
        rig.paint();

        EXPECT_EQ (rig.graph.getSpan(), c.span) << c.name;
        EXPECT_EQ (rig.graph.getGridStep(), c.gridStep) << c.name;
        EXPECT_EQ (rig.graph.getNumGridLines(), c.gridLines) << c.name;
        EXPECT_EQ (rig.graph.getTimeLabels(), c.labels) << c.name;
        if (! c.bOn)
        {
            EXPECT_TRUE (rig.graph.getTaps (1, 0).empty()) << c.name;
            EXPECT_TRUE (rig.graph.getTaps (1, 1).empty()) << c.name;
            EXPECT_FALSE (rig.graph.getTaps (0, 0).empty()) << c.name;
        }
    }
}

TEST (DelayGraph, GridLinesEveryFourthBrighter)
{
    GraphRig rig;
    setDelay (rig.a, { 0.125f, 0.125f }, 0.5f, 1.0f);
    setDelay (rig.b, { 0.125f, 0.125f }, 0.5f, 1.0f);
    const auto image = rig.paint();
    ASSERT_EQ (rig.graph.getNumGridLines(), 4);

    // Row 42 lies above every bar but the 0 dB first echoes, which stand between the lines.
    const auto q = (393.0f - 2.0f) / 4.0f;
    for (int k = 0; k <= 4; ++k)
    {
        const auto x = (int) std::floor (11.0f + (float) k * q);
        const auto strength = graph_test::alphaAcross (image, 42, x - 2, x + 2);
        EXPECT_NEAR (strength, (k % 4 == 0) ? 0x66 : 0x33, 8) << "line " << k;
    }

    // The outline, one pixel wide on the edge.
    EXPECT_NEAR (image.getPixelAt (0, 170).getAlpha(), 0x33, 1);
    EXPECT_NEAR (image.getPixelAt (427, 170).getAlpha(), 0x33, 1);
}

TEST (DelayGraph, PingPongPlacesEachChannelsBars)
{
    GraphRig rig;
    // Quarter feedback: four echoes each, the right line's last at one bar.
    setDelay (rig.a, { 0.125f, 0.25f }, 0.25f, 1.0f, 0.5f, true);
    rig.paint();
    ASSERT_EQ (rig.graph.getSpan(), 1.0f);

    const auto width = 393.0f;
    const auto edgesOf = [] (const std::vector<DelayGraph::Tap>& taps)
    {
        std::vector<float> edges;
        for (const auto& t : taps)
            edges.push_back (t.left);
        return edges;
    };
    const std::vector<float> left = { -1.0f, width / 8 - 1, width / 2 - 1, width * 7 / 8 - 1 };
    const std::vector<float> right = { -1.0f, width * 3 / 8 - 1, width * 3 / 4 - 1 };
    EXPECT_EQ (edgesOf (rig.graph.getTaps (0, 0)), left);
    EXPECT_EQ (edgesOf (rig.graph.getTaps (0, 1)), right);

    // Time 0 shows the dry level, the first echo the wet level, each later one lower by the
    // feedback.
    const auto& taps = rig.graph.getTaps (0, 0);
    EXPECT_NEAR (taps[0].level, dbToLevel (-6.0206f), 1e-4f);
    EXPECT_NEAR (taps[1].level, 1.0f, 1e-6f);
    EXPECT_NEAR (taps[2].level, dbToLevel (-12.0412f), 1e-4f);
    EXPECT_NEAR (taps[3].level, dbToLevel (-24.0824f), 1e-4f);
    for (const auto& t : taps)
        EXPECT_EQ (t.right - t.left, 2.0f);
}

TEST (DelayGraph, CrowdedBarsKeepAGapAndTheListEndsAtTheEdge)
{
    GraphRig rig;
    // Endless echoes stretch the span to 8 bars, where 1/4096 bar is 0.012 px.
    setDelay (rig.a, { 1.0f / 4096, 1.0f / 4096 }, 1.0f, 1.0f, 1.0f);
    rig.paint();

    const auto& taps = rig.graph.getTaps (0, 0);
    ASSERT_GT (taps.size(), 100u);
    EXPECT_LE (taps.size(), 394u);
    for (size_t i = 1; i < taps.size(); ++i)
    {
        EXPECT_GE (taps[i].left, taps[i - 1].right + 1.0f) << i;
        EXPECT_LE (taps[i].right - taps[i].left, 2.0f) << i;
        EXPECT_LT (taps[i].left, 393.0f) << i;
    }
}

TEST (DelayGraph, BarsShorterThanOneAndAHalfPixelsAreNotDrawn)
{
    // The usable height of a channel is 143.5 - 2.5 = 141 px; the first bar (dry) sits at x 9..11
    // and stands on y 179. The first grid line covers x 10 and 11, so x 9 is the bar's alone.
    struct Case
    {
        float heightPx;
        bool drawn;
    };
    for (const auto c : { Case { 1.4f, false }, Case { 1.7f, true } })
    {
        GraphRig rig;
        const auto db = -80.0f + 80.0f * c.heightPx / 141.0f;
        setDelay (rig.a, { 0.125f, 0.125f }, 0.0f, 0.0f, juce::Decibels::decibelsToGain (db, -200.0f));
        const auto image = rig.paint();
        EXPECT_EQ (image.getPixelAt (9, 178).getAlpha() > 0, c.drawn) << c.heightPx;
    }
}

TEST (DelayGraph, OverlappingBarsCutTheTallerOne)
{
    const auto purple = colors::coldPurple, green = colors::algaeGreen;
    const auto near = [] (juce::Colour a, juce::Colour b) { return editor_test::closeTo (a, b); };

    {
        // A's dry bar is full height, B's at -40 dB half of it: A is cut 3 px above B's top.
        GraphRig rig;
        setDelay (rig.a, { 0.125f, 0.125f }, 0.0f, 0.0f, 1.0f);
        setDelay (rig.b, { 0.125f, 0.125f }, 0.0f, 0.0f, 0.01f);
        const auto image = rig.paint();
        // At x 9: B stands from y 108.5 to 179; A from 38 to 179 - (70.5 + 3) = 105.5.
        EXPECT_TRUE (near (image.getPixelAt (9, 150), green));
        EXPECT_EQ (image.getPixelAt (9, 107).getAlpha(), 0);
        EXPECT_TRUE (near (image.getPixelAt (9, 70), purple));
        // The lower channel likewise, hanging from y 185.
        EXPECT_TRUE (near (image.getPixelAt (9, 215), green));
        EXPECT_EQ (image.getPixelAt (9, 257).getAlpha(), 0);
        EXPECT_TRUE (near (image.getPixelAt (9, 290), purple));
    }
    {
        // Equal levels: only B's green shows.
        GraphRig rig;
        setDelay (rig.a, { 0.125f, 0.125f }, 0.5f, 1.0f, 1.0f);
        setDelay (rig.b, { 0.125f, 0.125f }, 0.5f, 1.0f, 1.0f);
        const auto image = rig.paint();
        int greenPixels = 0;
        for (int y = 38; y < 325; ++y)
            for (int x = 5; x < 400; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                EXPECT_FALSE (near (p, purple)) << x << ", " << y;
                greenPixels += near (p, green) ? 1 : 0;
            }
        EXPECT_GT (greenPixels, 1000);
    }
}

TEST (DelayGraph, TitleDigitsAndChannelLettersSitWhereTheyBelong)
{
    GraphRig rig;
    const auto image = rig.paint();

    // The digits carry the delays' colours.
    const auto title = rig.graph.getTitleArea().toNearestInt();
    bool purple = false, green = false;
    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            purple |= p == colors::coldPurple;
            green |= p == colors::algaeGreen;
        }
    EXPECT_TRUE (purple);
    EXPECT_TRUE (green);

    // "L" ends 20 px above the middle line (y 181.5), "R" starts 20 px below it.
    const auto left = editor_test::inkBounds (image, { 404, 40, 16, 135 });
    const auto right = editor_test::inkBounds (image, { 404, 188, 16, 135 });
    ASSERT_FALSE (left.isEmpty());
    ASSERT_FALSE (right.isEmpty());
    EXPECT_LE (left.getBottom(), 162);
    EXPECT_GE (left.getBottom(), 150);
    EXPECT_GE (right.getY(), 201);
    EXPECT_LE (right.getY(), 214);
}

TEST (DelayGraph, TakesDelayAsChangeFirstAndDelayBsOnTheNextTick)
{
    GraphRig rig;
    rig.a.changed = true;
    rig.b.changed = true;

    rig.graph.tick();
    EXPECT_FALSE (rig.a.changed.load());
    EXPECT_TRUE (rig.b.changed.load());

    rig.graph.tick();
    EXPECT_FALSE (rig.b.changed.load());

    rig.b.changed = true;
    rig.graph.tick();
    EXPECT_FALSE (rig.b.changed.load());

    // A graph that does not show leaves what the delays publish alone.
    rig.graph.setVisible (false);
    rig.a.changed = true;
    rig.graph.tick();
    EXPECT_TRUE (rig.a.changed.load());
}

TEST (DelayGraph, HostileValuesDrawFiniteBoundedPictures)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e-30f, 1e30f, -1.0f };

    using Field = std::atomic<float> Record::*;
    const std::pair<const char*, Field> fields[] = {
        { "shownLeftTime", &Record::shownLeftTime },   { "shownRightTime", &Record::shownRightTime },
        { "targetLeftTime", &Record::targetLeftTime }, { "targetRightTime", &Record::targetRightTime },
        { "leftFeedback", &Record::leftFeedback },     { "rightFeedback", &Record::rightFeedback },
        { "wetLevel", &Record::wetLevel },             { "dryLevel", &Record::dryLevel },
        { "duckLevel", &Record::duckLevel },
    };

    for (const bool pingPong : { false, true })
        for (const auto& [name, field] : fields)
            for (const auto value : values)
            {
                GraphRig rig;
                // Feedback 1 keeps every echo loud, the hardest case for the searches.
                setDelay (rig.a, { 0.125f, 0.1875f }, 1.0f, 1.0f, 1.0f, pingPong);
                setDelay (rig.b, { 0.25f, 0.0625f }, 0.5f, 1.0f, 1.0f, pingPong);
                (rig.a.*field) = value;
                (rig.b.*field) = value;

                const auto paint = graph_test::checkedPaint (rig.graph);
                const auto what = juce::String (name) + " = " + juce::String (value) + (pingPong ? ", ping-pong" : "");
                EXPECT_EQ (paint.nonFinite, 0) << what;
                EXPECT_GT (paint.operations, 0) << what;
                EXPECT_TRUE (std::isfinite (rig.graph.getSpan())) << what;
                EXPECT_LE (rig.graph.getSpan(), 16.0f) << what;
                EXPECT_LE (rig.graph.getNumGridLines(), 32) << what;
                EXPECT_LE (rig.graph.getTimeLabels().size(), 17) << what;
                for (int d = 0; d < 2; ++d)
                    for (int c = 0; c < 2; ++c)
                    {
                        const auto& taps = rig.graph.getTaps (d, c);
                        EXPECT_LE (taps.size(), 394u) << what;
                        for (const auto& t : taps)
                            EXPECT_TRUE (std::isfinite (t.left) && std::isfinite (t.right) && std::isfinite (t.level)
                                         && std::isfinite (t.cut))
                                << what;
                    }
            }
}

TEST (DelayGraph, TinyComponentsPaint)
{
    for (const auto size : { 0, 1 })
    {
        GraphRig rig;
        setDelay (rig.a, { 0.125f, 0.25f }, 0.9f, 1.0f, 1.0f, true);
        setDelay (rig.b, { 1e-6f, 1e-6f }, 1.0f, 1.0f, 1.0f);
        rig.graph.setBounds (0, 0, size, size);
        const auto paint = graph_test::checkedPaint (rig.graph);
        EXPECT_EQ (paint.nonFinite, 0) << size;
        for (int d = 0; d < 2; ++d)
            for (int c = 0; c < 2; ++c)
                EXPECT_LE (rig.graph.getTaps (d, c).size(), (size_t) 1) << size;
    }
}
