/*
 * Builds a fixed set of parameter sections and a processor that turns them into a JUCE parameter
 * tree. Each section struct fills a ProcessorDescriptor's lists and group attributes in its
 * constructor; TestConfiguration owns one of each and adds them to a layout, the delay twice;
 * DescriptorTestProcessor takes a configuration, builds an AudioProcessorValueTreeState from its
 * layout and then adds the configuration's non-audio values to the tree's state. makeToggle and
 * makeChoice fill only the descriptor fields these sections need.
 */
#pragma once

// A small product for catalogue and state tests: sections with and without prefixes, a section
// published twice, modulatable sliders, a non-automatable group, an ungrouped section and
// non-automatable values; a plain processor owns the parameter tree built from it.

#include "support/NullAudioProcessor.h"
#include "framework/ConfigurationDescriptor.h"
#include "framework/zod_parameters/ValueText.h"

#include <memory>

namespace test_support
{

using namespace zod::parameters;

inline BooleanDescriptor makeToggle (const juce::String& id, const juce::String& name, bool defaultValue)
{
    BooleanDescriptor toggle;
    toggle.id = id;
    // The short name is the ID itself.
    toggle.shortName = id;
    toggle.name = name;
    toggle.defaultValue = defaultValue;
    return toggle;
}

inline ComboBoxDescriptor makeChoice (const juce::String& id, const juce::String& name, juce::StringArray items, int defaultIndex)
{
    ComboBoxDescriptor choice;
    choice.id = id;
    choice.shortName = id;
    choice.name = name;
    // The items are moved in, so the caller's array is passed by value.
    choice.choices = std::move (items);
    choice.defaultIndex = defaultIndex;
    return choice;
}

// Names prefixed, IDs not.
struct MacroSection : ProcessorDescriptor
{
    MacroSection()
    {
        sliders = { createPercentageDescriptor ("Channel 0", {}, {}, 0.5f, false),
                    createPercentageDescriptor ("Channel 1", {}, {}, 0.5f, false) };
        boolValues = { { "showValues", "Show", true } };
        groupAttributes.groupId = "kinora";
        groupAttributes.groupName = "Kinora";
        // prefixIds keeps its default here, so only the names take the group prefix.
        groupAttributes.prefixNames = true;
    }
};

// IDs and names prefixed.
struct HexSection : ProcessorDescriptor
{
    HexSection()
    {
        sliders = { createMsDescriptor ("hold", "Hold", "Hold", 0.0f, 5000.0f, 500.0f, 0.5f) };
        booleans = { makeToggle ("select", "Select Mode", false), makeToggle ("attract", "Attract", true) };
        groupAttributes.groupId = "hex";
        // The group's ID and name differ, so a prefix taken from one can be told from the other.
        groupAttributes.groupName = "Virodudi";
        groupAttributes.prefixNames = true;
        groupAttributes.prefixIds = true;
    }
};

struct TimelineSection : ProcessorDescriptor
{
    TimelineSection()
    {
        // The default index 1 selects "Sync".
        choices = { makeChoice ("mode", "Mode", { "Free", "Sync", "Loop" }, 1) };
        boolValues = { { "drawToolMagnet", "Magnet", false }, { "drawToolAdd", "Add", true } };
        intValues = { { "gridSize", "Grid", 4 } };
        groupAttributes.groupId = "timeline";
        groupAttributes.groupName = "Timeline";
        groupAttributes.prefixNames = true;
        groupAttributes.prefixIds = true;
    }
};

// Published twice; its third slider opts out of modulation.
struct DelaySection : ProcessorDescriptor
{
    // These indices address the sliders vector below, so its order must stay in step with them.
    enum Sliders { feedback = 0, timeLeft, syncTime };

    DelaySection()
    {
        sliders = { createPercentageDescriptor ("feedback", "Feedback", "Feedback", 0.4f, false),
                    createMsDescriptor ("timeLeft", "Time Left", "Time Left", 1.0f, 4000.0f, 250.0f, 0.5f),
                    sync_divisions::createSyncValueDecriptor ("syncTime", "Sync", "Sync Time",
                                                              sync_divisions::k1_64, sync_divisions::k4_1,
                                                              sync_divisions::k1_4) };
        // Set after the descriptor is made, so it overrides whatever the helper chose for this
        // slider.
        sliders[syncTime].modulatable = false;
        booleans = { makeToggle ("on", "On", true) };
        boolValues = { { "linkView", "Link", false } };
        groupAttributes.groupId = "delay";
        groupAttributes.groupName = "Delay";
        // This modulation prefix ends in a space, where the reverb's does not.
        groupAttributes.modulationPrefix = "Delay ";
        groupAttributes.modulatable = true;
        groupAttributes.prefixNames = true;
        groupAttributes.prefixIds = true;
    }
};

struct ReverbSection : ProcessorDescriptor
{
    ReverbSection()
    {
        sliders = { createDbDescriptor ("wet", "Wet", "Wet", -48.0f, 0.0f, -6.0f, true),
                    createFreqDescriptor<0> ("lowCut", "Low Cut", "Low Cut", 20.0f, 20000.0f, 200.0f) };
        groupAttributes.groupId = "reverb";
        groupAttributes.groupName = "Reverb";
        groupAttributes.modulationPrefix = "Reverb";
        groupAttributes.modulatable = true;
        groupAttributes.prefixNames = true;
        groupAttributes.prefixIds = true;
    }
};

// A group that the host may not automate.
struct HiddenSection : ProcessorDescriptor
{
    HiddenSection()
    {
        sliders = { createPercentageDescriptor ("level", "Level", "Level", 0.0f, false) };
        booleans = { makeToggle ("flag", "Flag", false) };
        choices = { makeChoice ("kind", "Kind", { "A", "B" }, 0) };
        groupAttributes.groupId = "hidden";
        groupAttributes.groupName = "Hidden";
        // The group is not automatable while IDs and names are still prefixed.
        groupAttributes.automatable = false;
        groupAttributes.prefixIds = true;
        groupAttributes.prefixNames = true;
    }
};

// No group: prefixes and the automatable flag have no effect.
struct LooseSection : ProcessorDescriptor
{
    LooseSection()
    {
        sliders = { createPercentageDescriptor ("loose", "Loose", "Loose Knob", 0.25f, false) };
        booleans = { makeToggle ("looseToggle", "Loose Toggle", false) };
        groupAttributes.prefixIds = true;
        groupAttributes.prefixNames = true;
        // Sets the same flags as a grouped section but gives no group ID or name.
        groupAttributes.automatable = false;
    }
};

inline std::unique_ptr<zod::synth::ModulationsConfiguration> makeModulationsConfiguration (int numModulators = 7,
                                                                                          int assignationMode = 1)
{
    // One default modulator descriptor, with numModulators as the only count; the defaults are 7
    // and 1.
    juce::OwnedArray<ProcessorDescriptor> modulators;
    modulators.add (new ProcessorDescriptor());
    std::vector<int> counts { numModulators };
    return std::make_unique<zod::synth::ModulationsConfiguration> (
        modulators, counts, assignationMode,
        std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>(), 0, zod::synth::SampleAndHoldDescriptor());
}

class TestConfiguration : public zod::ConfigurationDescriptor
{
public:
    explicit TestConfiguration (std::unique_ptr<zod::synth::ModulationsConfiguration> configuration = makeModulationsConfiguration())
        : zod::ConfigurationDescriptor ("TestProduct", std::move (configuration), 1)
    {
    }

    using zod::ConfigurationDescriptor::createParameterLayout;

    // The using declaration above keeps the base's other createParameterLayout overloads visible
    // beside this override. The third argument is true for every section but the delay.
    void createParameterLayout (ParameterLayout& layout) override
    {
        addToParameterLayout (&macros, layout, true, macros.groupAttributes);
        addToParameterLayout (&hex, layout, true, hex.groupAttributes);
        addToParameterLayout (&timeline, layout, true, timeline.groupAttributes);
        addToParameterLayout (&delay, layout, false, delay.groupAttributes);
        // The same descriptor and attributes a second time publish the delay section twice.
        addToParameterLayout (&delay, layout, false, delay.groupAttributes);
        addToParameterLayout (&reverb, layout, true, reverb.groupAttributes);
        addToParameterLayout (&hidden, layout, true, hidden.groupAttributes);
        addToParameterLayout (&loose, layout, true, loose.groupAttributes);
    }

    // The sections live as long as the configuration, so the descriptors passed by address to
    // addToParameterLayout stay valid.
    MacroSection macros;
    HexSection hex;
    TimelineSection timeline;
    DelaySection delay;
    ReverbSection reverb;
    HiddenSection hidden;
    LooseSection loose;
};

// A plain processor holding the parameter tree of a configuration.
class DescriptorTestProcessor : public NullAudioProcessor
{
public:
    // parameters is initialised from configuration, which works only because configuration is
    // declared first; reordering the two members would build the tree from a null pointer.
    explicit DescriptorTestProcessor (std::unique_ptr<zod::ConfigurationDescriptor> config, bool addNonAudioValues = true)
        : configuration (std::move (config)),
          parameters (*this, nullptr, "TestProduct", configuration->createParameterLayout())
    {
        // The non-audio values go into the tree's state after the parameter tree exists.
        if (addNonAudioValues)
            configuration->addNonAudioParameters (parameters.state);
    }

    // Builds a processor from a layout that already exists (for example a refused second build).
    struct FromLayout {};
    // The tag type picks this overload. configuration stays null here and no non-audio values are
    // added.
    DescriptorTestProcessor (FromLayout, juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters (*this, nullptr, "TestProduct", std::move (layout))
    {
    }

    const juce::String getName() const override { return "TestProduct"; }

    // Must stay declared before parameters: see the first constructor.
    std::unique_ptr<zod::ConfigurationDescriptor> configuration;
    juce::AudioProcessorValueTreeState parameters;
};

} // namespace test_support
