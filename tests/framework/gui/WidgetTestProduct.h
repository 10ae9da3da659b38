/*
 * Builds a small parameter product for widget tests out of section descriptors, a modulation
 * configuration and a processor that owns both. The helper factories fill descriptor records, and
 * each section struct configures its records in its constructor. WidgetConfiguration publishes the
 * sections into a parameter layout, and WidgetProcessor turns that layout into an
 * AudioProcessorValueTreeState. WidgetFixtureProduct wraps the processor and exposes references to
 * the configuration, the parameter state and the modulations so tests can reach them directly.
 */
#pragma once

// A small product for widget tests: a plain section with every kind of record, a modulatable
// section published twice, a modulatable section published once, and the assignment parameters
// of every destination; a plain processor owns the parameter tree.

#include "support/NullAudioProcessor.h"
#include <JuceHeader.h>
#include "framework/ConfigurationDescriptor.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <memory>

namespace widget_test
{
using namespace zod::parameters;

inline SliderDescriptor<float> makeSlider (const juce::String& id, const juce::String& shortName,
                                           juce::NormalisableRange<float> range, float defaultValue,
                                           const juce::String& label = {})
{
    SliderDescriptor<float> s;
    s.id = id;
    s.shortName = shortName;
    // The long name is always the short name followed by " Name", so "Time" becomes "Time Name".
    s.name = shortName + " Name";
    s.range = std::move (range);
    s.defaultValue = defaultValue;
    // With the default empty label the attributes carry no unit text; sections that later add a
    // string function build on these attributes, so the label survives.
    s.attributes = juce::AudioParameterFloatAttributes().withLabel (label);
    return s;
}

inline BooleanDescriptor makeToggle (const juce::String& id, const juce::String& shortName, bool defaultValue,
                                     bool momentary = false)
{
    BooleanDescriptor b;
    b.id = id;
    b.shortName = shortName;
    // Same naming rule as the sliders: "Freeze" becomes "Freeze Name".
    b.name = shortName + " Name";
    b.defaultValue = defaultValue;
    b.momentary = momentary;
    return b;
}

inline ComboBoxDescriptor makeChoice (const juce::String& id, const juce::String& shortName, juce::StringArray items,
                                      int defaultIndex)
{
    ComboBoxDescriptor c;
    c.id = id;
    c.shortName = shortName;
    c.name = shortName + " Name";
    c.choices = std::move (items);
    // The default is an index into choices, so 1 selects "On" in the panel's "Off", "On", "Sync"
    // list.
    c.defaultIndex = defaultIndex;
    return c;
}

// IDs prefixed; three sliders, two booleans, one on/off value, one int value, one choice.
struct PanelSection : ProcessorDescriptor
{
    enum Sliders { time = 0, amount, shape, numSliders };
    enum Booleans { enable = 0, freeze, numBooleans };

    PanelSection()
    {
        sliders = { makeSlider ("time", "Time", { 1.0f, 1000.0f }, 250.0f, "ms"),
                    makeSlider ("amount", "Amount", { 0.0f, 1.0f }, 0.5f),
                    makeSlider ("shape", "Shape", { -1.0f, 1.0f }, 0.0f, "%") };
        // Only the shape slider gets a greyout, at 0.25 within its -1 to 1 range; the other two
        // keep the record defaults.
        sliders[shape].greyout = true;
        sliders[shape].greyoutValue = 0.25f;
        booleans = { makeToggle ("enable", "Enable", true), makeToggle ("freeze", "Freeze", false) };
        // These two records are brace-initialised in place rather than made by a factory, so their
        // fields follow the record's declaration order.
        boolValues = { { "drawToolAdd", "Add", true } };
        intValues = { { "gridSize", "Grid", 4 } };
        choices = { makeChoice ("mode", "Mode", { "Off", "On", "Sync" }, 1) };
        groupAttributes.groupId = "panel";
        groupAttributes.groupName = "Panel";
        groupAttributes.prefixIds = true;
        groupAttributes.prefixNames = true;
    }
};

// Published twice with index suffixes; its last slider is no destination.
struct EchoSection : ProcessorDescriptor
{
    enum Sliders { feedback = 0, timeLeft, spread, numSliders };

    EchoSection()
    {
        // The time slider's range has interval 0 (continuous) and skew 0.3, so its lower values
        // get more of the slider's travel.
        sliders = { makeSlider ("feedback", "Feedback", { 0.0f, 1.0f }, 0.3f, "%"),
                    makeSlider ("timeLeft", "Time Left", { 1.0f, 2000.0f, 0.0f, 0.3f }, 250.0f, "ms"),
                    makeSlider ("spread", "Spread", { 0.0f, 1.0f }, 0.0f) };
        // Feedback text is the value scaled by 100 with one decimal, so 0.3 displays as "30.0".
        sliders[feedback].attributes = sliders[feedback].attributes.withStringFromValueFunction (
            [] (float v, int) { return juce::String (v * 100.0f, 1); });
        // Time text is rounded to a whole number, so 249.6 displays as "250".
        sliders[timeLeft].attributes = sliders[timeLeft].attributes.withStringFromValueFunction (
            [] (float v, int) { return juce::String (juce::roundToInt (v)); });
        sliders[feedback].typedText = { zod::parameters::ValueKind::percentage, {} };
        sliders[timeLeft].typedText = { zod::parameters::ValueKind::time, {} };
        // Turning this off keeps spread out of the destinations, which is why each echo copy
        // contributes only feedback and timeLeft.
        sliders[spread].modulatable = false;
        // The first toggle is built as momentary, the second as a plain latching toggle that
        // starts on.
        booleans = { makeToggle ("momentaryHold", "Hold", false, true), makeToggle ("on", "On", true) };
        groupAttributes.groupId = "echo";
        groupAttributes.groupName = "Echo";
        groupAttributes.modulationPrefix = "Echo ";
        groupAttributes.modulatable = true;
        groupAttributes.prefixIds = true;
        groupAttributes.prefixNames = true;
    }
};

// One modulatable slider in its own prefixed group, published once after both echo copies.
struct HallSection : ProcessorDescriptor
{
    HallSection()
    {
        sliders = { makeSlider ("size", "Size", { 0.0f, 1.0f }, 0.5f) };
        groupAttributes.groupId = "hall";
        groupAttributes.groupName = "Hall";
        groupAttributes.modulationPrefix = "Hall";
        groupAttributes.modulatable = true;
        groupAttributes.prefixIds = true;
        groupAttributes.prefixNames = true;
    }
};

// Builds one empty modulator descriptor per entry in counts, so the default { 7 } gives a single
// modulator, and passes counts on unchanged.
inline std::unique_ptr<zod::synth::ModulationsConfiguration> makeModulations (std::vector<int> counts = { 7 })
{
    juce::OwnedArray<ProcessorDescriptor> modulators;
    for (size_t i = 0; i < counts.size(); ++i)
        modulators.add (new ProcessorDescriptor());
    return std::make_unique<zod::synth::ModulationsConfiguration> (
        modulators, counts, 1, std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>(), 0,
        zod::synth::SampleAndHoldDescriptor());
}

// Destinations: echo "0" feedback 0, timeLeft 1; echo "1" feedback 2, timeLeft 3; hall size 4.
class WidgetConfiguration : public zod::ConfigurationDescriptor
{
public:
    // The counts are forwarded to makeModulations, so a fixture can vary the modulator setup from
    // its constructor.
    explicit WidgetConfiguration (std::vector<int> counts = { 7 })
        : zod::ConfigurationDescriptor ("WidgetTest", makeModulations (std::move (counts)), 1)
    {
    }

    using zod::ConfigurationDescriptor::createParameterLayout;

    void createParameterLayout (ParameterLayout& layout) override
    {
        addToParameterLayout (&panel, layout, true, panel.groupAttributes);
        addToParameterLayout (&echo, layout, false, echo.groupAttributes);
        // The same echo descriptor is added twice, so both copies share one set of records; the
        // two calls give the "0" and "1" instances listed above the class.
        addToParameterLayout (&echo, layout, false, echo.groupAttributes);
        addToParameterLayout (&hall, layout, true, hall.groupAttributes);
    }

    // These members must outlive any layout built from them, because addToParameterLayout receives
    // their addresses.
    PanelSection panel;
    EchoSection echo;
    HallSection hall;
};

class WidgetProcessor : public NullAudioProcessor
{
public:
    // The configuration member is declared before parameters, so it is moved in first and is valid
    // when the parameter state's initialiser calls createParameterLayout on it.
    explicit WidgetProcessor (std::unique_ptr<zod::ConfigurationDescriptor> config)
        : configuration (std::move (config)),
          parameters (*this, nullptr, "WidgetTest", configuration->createParameterLayout())
    {
    }

    const juce::String getName() const override { return "WidgetTest"; }

    std::unique_ptr<zod::ConfigurationDescriptor> configuration;
    // Built with no undo manager.
    juce::AudioProcessorValueTreeState parameters;
};

// Owns its configuration so tests reach the sections directly.
struct WidgetFixtureProduct
{
    // The cast is valid because this constructor always hands the processor a WidgetConfiguration.
    explicit WidgetFixtureProduct (std::vector<int> counts = { 7 })
        : processor (std::make_unique<WidgetConfiguration> (std::move (counts))),
          configuration (static_cast<WidgetConfiguration&> (*processor.configuration))
    {
    }

    WidgetProcessor processor;
    // Declared after processor so the reference is bound only once the processor exists.
    WidgetConfiguration& configuration;
    juce::AudioProcessorValueTreeState& parameters { processor.parameters };
    // Relies on configuration being declared, and so initialised, before this member.
    const zod::synth::ModulationsConfiguration& modulations { *configuration.modulationsConfiguration };
};
} // namespace widget_test
