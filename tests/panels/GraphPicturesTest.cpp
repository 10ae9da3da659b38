// Pictures of the graphs for a person to look at: the four reverb shapes, each graph alone in
// typical and crowded states, and the Effects page with each overlay shown.

#include "panels/AudioPageRig.h"
#include "panels/DelayGraphs.h"
#include "panels/ReverbGraph.h"
#include "panels/StackBlur.h"
#include "support/TestPlayHead.h"

using audio_page_test::PageRig;

namespace
{
// Every picture is painted over this panel colour.
const juce::Colour panelColour { 0xff2c2e37 };

juce::Image pictureOf (juce::Component& c)
{
    // Passing false to paintEntireComponent keeps each component's alpha, so faded overlays look
    // as they would on screen.
    auto image = editor_test::blankImage (c.getWidth(), c.getHeight(), panelColour);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

void setDelay (KinoraDelay::DisplayValues& r, float left, float right, float feedback, float wet, float dry, bool pingPong)
{
    // Shown and target times get the same values, both channels share one feedback amount, and the
    // duck level is 1 with the delay switched on.
    r.shownLeftTime = left;
    r.shownRightTime = right;
    r.targetLeftTime = left;
    r.targetRightTime = right;
    r.leftFeedback = feedback;
    r.rightFeedback = feedback;
    r.wetLevel = wet;
    r.dryLevel = dry;
    r.duckLevel = 1.0f;
    r.pingPong = pingPong;
    r.on = true;
}

// Fades an overlay fully in.
void show (AudioParametersPanel::VisibilityManager& manager)
{
    // The manager is enabled before the show request. The loop then ticks the fade, at most ten
    // times, until its timer stops.
    manager.enabled = true;
    manager.setShowTarget (true);
    for (int tick = 0; tick < 10 && manager.isTimerRunning(); ++tick)
        manager.timerCallback();
}
} // namespace

TEST (GraphPictures, ReverbShapesContactSheet)
{
    KinoraReverb::GraphValues values;
    ReverbGraph graph (values);

    // Each shape at its own size, recoloured as the graph draws it, then the same blurred.
    constexpr int cellWidth = 430, cellHeight = 240;
    auto sheet = editor_test::blankImage (2 * cellWidth, ReverbGraph::numShapes * cellHeight, panelColour);
    {
        juce::Graphics g (sheet);
        for (int k = 0; k < ReverbGraph::numShapes; ++k)
        {
            const auto* shape = graph.getShapeDrawable (k);
            ASSERT_NE (shape, nullptr) << k;
            const auto bounds = shape->getDrawableBounds();
            const juce::Rectangle<float> area (10.0f, (float) (k * cellHeight + 10), bounds.getWidth(), bounds.getHeight());
            shape->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);

            // The blurred copy is drawn onto its own transparent image, so the blur cannot spread
            // into the sheet's background or into the sharp copy.
            juce::Image soft (juce::Image::ARGB, cellWidth, cellHeight, true);
            {
                juce::Graphics sg (soft);
                shape->drawWithin (sg, area.withPosition (10.0f, 10.0f), juce::RectanglePlacement::stretchToFit, 1.0f);
            }
            applyStackBlur (soft, ReverbGraph::blurRadius);
            g.drawImageAt (soft, cellWidth, k * cellHeight);
        }
    }
    // writePng returns the written file; the test only checks that it exists.
    EXPECT_TRUE (editor_test::writePng (sheet, "reverb-shapes-contact-sheet").existsAsFile());
}

TEST (GraphPictures, GraphsAlone)
{
    {
        KinoraDelay::DisplayValues a, b;
        DelayGraph graph (a, b);
        graph.setBounds (0, 0, 428, 341);
        setDelay (a, 0.1875f, 0.25f, 0.55f, 0.8f, 1.0f, true);
        setDelay (b, 0.125f, 0.125f, 0.4f, 1.0f, 0.7f, false);
        EXPECT_TRUE (editor_test::writePng (pictureOf (graph), "delay-graph-typical").existsAsFile());

        // Tiny times with full feedback in delay A, plus heavy feedback in delay B, give the
        // crowded picture.
        setDelay (a, 1.0f / 12000, 1.0f / 12000, 1.0f, 1.0f, 1.0f, true);
        setDelay (b, 0.125f, 0.125f, 0.9f, 0.5f, 0.5f, false);
        EXPECT_TRUE (editor_test::writePng (pictureOf (graph), "delay-graph-crowded").existsAsFile());
    }
    {
        KinoraReverb::GraphValues values;
        values.preDelay = 120.0f;
        values.length = 4500.0f;
        values.size = 0.77f;
        values.wet = 0.6f;
        for (int k = 0; k < 4; ++k)
            values.lfo[(size_t) k] = 0.2f * (float) k;
        ReverbGraph graph (values);
        // A fixed seed makes the random walk draw the same picture on every run.
        graph.setRandomWalkSeed (7);
        graph.setBounds (0, 0, 428, 340);
        EXPECT_TRUE (editor_test::writePng (pictureOf (graph), "reverb-graph-typical").existsAsFile());
    }
}

TEST (GraphPictures, PageWithEachOverlay)
{
    // A long reverb with a shelf cut and both cut-offs moved in, delay B in ping-pong: the
    // tempo turns the delay times into bars.
    PageRig rig ({ { "reverblength", 6000.0f },
                   { "reverbpredelay", 150.0f },
                   { "reverbshelfGain", -6.0f },
                   { "reverbshelfFreq", 4000.0f },
                   { "reverbloFreq", 150.0f },
                   { "reverbhiFreq", 9000.0f },
                   { "delaypingpong1", 1.0f },
                   { "delayfeedbackLeft1", 0.6f } });
    // Twenty blocks of a quiet sine at 120 BPM run through the processor before any picture is
    // taken, so the graphs show values that came from processing. The play head advances by each
    // block's 512 samples.
    auto& processor = *rig.rig.processor;
    TestPlayHead playHead;
    playHead.setBpm (120.0).setPlaying (true).setTimeInSamples (0);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 512; ++s)
                buffer.setSample (ch, s, 0.1f * std::sin (0.05f * (float) (s + 512 * i)));
        processor.processBlock (buffer, midi);
        playHead.advance (512);
    }

    auto& page = rig.page();
    page.reverbGraph.setRandomWalkSeed (3);

    show (page.reverbGraphVisibility);
    // One tick pulls the reverb's response, so the filter curve is present in the picture.
    page.filterVisualiser.tick();
    EXPECT_TRUE (page.reverbGraph.isVisible());
    EXPECT_TRUE (editor_test::writePng (pictureOf (page), "audio-page-reverb-graph").existsAsFile());

    // The reverb overlay fades out before the delay overlay fades in, so each picture shows a
    // single overlay.
    page.reverbGraphVisibility.setShowTarget (false);
    for (int tick = 0; tick < 10 && page.reverbGraphVisibility.isTimerRunning(); ++tick)
        page.reverbGraphVisibility.timerCallback();
    show (page.delayGraphVisibility);
    EXPECT_TRUE (page.delayGraph.isVisible());
    EXPECT_TRUE (editor_test::writePng (pictureOf (page), "audio-page-delay-graph").existsAsFile());

    // The play head is detached before it goes out of scope at the end of the test.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
}
