/*
 * Times the Effects page's graphs painted into an ARGB image, and one refresh of the filter view.
 * Each graph case builds its display values, sizes the graph and hands it to paintRepeatedly,
 * which reuses one image across iterations. The filter view case first points HOME and
 * XDG_CONFIG_HOME at a temporary directory, then makes a processor prepared at 48 kHz, whose
 * getMagnitudes supplies the view's curve. The directory is deleted only after the processor and
 * view are destroyed.
 */
#include "plugin/PluginProcessor.h"
#include "panels/DelayGraphs.h"
#include "panels/FilterVisualiser.h"
#include "panels/ReverbGraph.h"

#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include <cstdlib>
#include <memory>

// The processor is made through JUCE's plug-in entry point, as a host would make it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The Effects page's graphs, painted in software as the editor paints them, and the filter
// view's refresh.
namespace
{
// Shown and target times get the same value, both sides share one feedback, and wet, dry and duck
// levels are the same for every case.
void setDelay (KinoraDelay::DisplayValues& r, float left, float right, float feedback, bool pingPong)
{
    r.shownLeftTime = left;
    r.shownRightTime = right;
    r.targetLeftTime = left;
    r.targetRightTime = right;
    r.leftFeedback = feedback;
    r.rightFeedback = feedback;
    r.wetLevel = 0.8f;
    r.dryLevel = 1.0f;
    r.duckLevel = 1.0f;
    r.pingPong = pingPong;
    r.on = true;
}

void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    // The image is allocated once and cleared, so its allocation stays out of the timing; every
    // iteration paints over it.
    juce::Image frame (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    for (auto _ : state)
    {
        // A new Graphics each iteration starts every paint from the image's default clip and
        // transform.
        juce::Graphics g (frame);
        // Only the graph's own paint runs here, not its children's.
        component.paint (g);
        // Reading a pixel keeps the paint from being optimised away; (100, 100) lies inside every
        // graph's bounds used here.
        benchmark::DoNotOptimize (frame.getPixelAt (100, 100));
    }
}

// Dotted eighth and quarter with some feedback, ping-pong on one delay.
void DelayGraphPaintTypical (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KinoraDelay::DisplayValues a, b;
    setDelay (a, 0.1875f, 0.25f, 0.55f, true);
    setDelay (b, 0.125f, 0.125f, 0.4f, false);
    DelayGraph graph (a, b);
    graph.setBounds (0, 0, 428, 341);
    paintRepeatedly (state, graph);
}
BENCHMARK (DelayGraphPaintTypical)->Unit (benchmark::kMillisecond);

// 1 ms times at 20 bpm (1/12000 bar), feedback 1, ping-pong: the longest searches and full tap
// lists on both delays.
void DelayGraphPaintWorst (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KinoraDelay::DisplayValues a, b;
    setDelay (a, 1.0f / 12000, 1.0f / 12000, 1.0f, true);
    setDelay (b, 1.0f / 12000, 1.0f / 12000, 1.0f, true);
    DelayGraph graph (a, b);
    graph.setBounds (0, 0, 428, 341);
    paintRepeatedly (state, graph);
}
BENCHMARK (DelayGraphPaintWorst)->Unit (benchmark::kMillisecond);

// Four shapes, the blur of the whole 428 x 340 image and the labels.
void ReverbGraphPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KinoraReverb::GraphValues values;
    values.preDelay = 120.0f;
    values.length = 4500.0f;
    values.size = 0.77f;
    values.wet = 0.6f;
    // The four lfo values are 0, 0.2, 0.4 and 0.6.
    for (size_t k = 0; k < 4; ++k)
        values.lfo[k] = 0.2f * (float) k;
    ReverbGraph graph (values);
    // A fixed seed makes every run draw the same walk, so timings stay comparable.
    graph.setRandomWalkSeed (7);
    graph.setBounds (0, 0, 428, 340);
    paintRepeatedly (state, graph);
}
BENCHMARK (ReverbGraphPaint)->Unit (benchmark::kMillisecond);

// 600 points through the reverb's five output filters, then the path.
void FilterViewRefresh (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Any configuration the processor reads or writes during the run goes to this temporary
    // directory.
    const auto home = juce::File::createTempFile ("kinora-bench");
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    {
        // The inner scope ends the processor and view before the directory is deleted below.
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        processor->prepareToPlay (48000.0, 512);

        FilterVisualiser view (true);
        view.leaveRefreshTick();
        view.setBounds (0, 0, 393, 287);
        view.setVisible (true);
        // The lambda holds the processor by reference, so the view must not call it after the
        // scope ends.
        view.magnitudeFunction = [&] (float* magnitudes, std::complex<float>* points, int count)
        {
            processor->getMagnitudes (magnitudes, points, count);
            return true;
        };
        for (auto _ : state)
        {
            view.tick();
            // Reading the curve's bounds keeps the refresh's result in use.
            benchmark::DoNotOptimize (view.getCurve().getBounds());
        }
        processor->releaseResources();
    }
    home.deleteRecursively();
}
BENCHMARK (FilterViewRefresh)->Unit (benchmark::kMicrosecond);
} // namespace
