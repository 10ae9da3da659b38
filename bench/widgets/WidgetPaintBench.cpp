/*
 * Times software paints of three look-and-feel routines: a rotary knob, a two-value crossover
 * slider and a tooltip. Each benchmark builds a Fixture, sets up what it paints, then paints once
 * per iteration into an image that is never cleared, so every paint draws over the last.
 */
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/ComponentProperties.h"

// Software paints of the look-and-feel's busiest routines, one paint per iteration into an image
// (what the editor repaints at the meters' 24 Hz).
namespace
{
// Members are built in declaration order. The GUI initialiser comes up first, and the icons exist
// before the look-and-feel takes their address. They are destroyed in reverse order, so the icons
// outlive the look-and-feel.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    DrawableHolder icons;
    CreativeLookAndFeel lnf { &icons };
};

void BM_PaintModulatedKnob (benchmark::State& state)
{
    Fixture f;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&f.lnf);
    knob.setName ("Feedback");
    knob.setSize (90, 60);
    // These properties are what the look-and-feel's knob drawing reads for its modulation display,
    // so their cost is part of each paint.
    auto& props = knob.getProperties();
    props.set (ModulationMeterManager::sModMeterIdentifier, true);
    props.set (zod::gui::sMinIdentifier, 0.2);
    props.set (zod::gui::sMaxIdentifier, 0.8);
    props.set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.8);
    props.set (zod::gui::sAssignationIdentifier, 3);
    props.set (sSelectedModulatorIdentifier, 3);

    juce::Image image (juce::Image::ARGB, 90, 60, true);
    for (auto _ : state)
    {
        // A Graphics is made per iteration, so each paint starts with fresh clip and transform
        // state.
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
    }
    knob.setLookAndFeel (nullptr);
    state.SetLabel ("per paint");
}
BENCHMARK (BM_PaintModulatedKnob)->Unit (benchmark::kMicrosecond);

void BM_PaintCrossoverSlider (benchmark::State& state)
{
    Fixture f;
    juce::Slider slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&f.lnf);
    slider.setRange (20.0, 20000.0);
    slider.setMinAndMaxValues (300.0, 3000.0, juce::dontSendNotification);
    slider.setSize (236, 56);
    slider.setName ("Crossover");
    slider.getProperties().set (sCrossoverIdentifier, true);
    slider.getProperties().set (zod::gui::sDisplayNameIdentifier, true);
    // Both children are added with addChildComponent and never made visible, so
    // paintEntireComponent skips them. Their meter properties are still there for the slider's own
    // drawing to read.
    juce::Component low, high;
    for (auto* c : { &low, &high })
    {
        c->getProperties().set (ModulationMeterManager::sModMeterIdentifier, true);
        c->getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.7);
        slider.addChildComponent (*c);
    }

    juce::Image image (juce::Image::ARGB, 236, 56, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
    }
    slider.setLookAndFeel (nullptr);
    state.SetLabel ("per paint");
}
BENCHMARK (BM_PaintCrossoverSlider)->Unit (benchmark::kMicrosecond);

void BM_PaintTooltip (benchmark::State& state)
{
    Fixture f;
    const juce::String tip ("Feedback (Mapped to Hexagon)\r\nHow much of each echo is fed back into the delay line. "
                            "High values give long, building repeats.");
    // The image is sized to the bounds the look-and-feel gives this text, placed at (400, 400) on
    // a 1920 by 1080 area. That height is what the label reports.
    const auto bounds = f.lnf.getTooltipBounds (tip, { 400, 400 }, { 0, 0, 1920, 1080 });
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        f.lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    }
    state.SetLabel ("per paint, 390 x " + std::to_string (bounds.getHeight()));
}
BENCHMARK (BM_PaintTooltip)->Unit (benchmark::kMicrosecond);
} // namespace
