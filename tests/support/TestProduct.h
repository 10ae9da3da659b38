/*
 * Defines the test product's three parameter sections, the configuration that publishes them and a
 * processor built on it. TestConfiguration::createParameterLayout adds PlainSection and
 * SettingsSection once each and FxSection twice, so the fx parameters exist as two instances.
 * makeConfiguration wraps that layout with a modulation configuration of one parameterless
 * modulator type, and TestProcessor hands it to the framework base. The processor records each
 * prepare call and lets a test rewrite the spec through adjustSpec. setValue and getValue reach
 * parameters by ID through the value tree state.
 */
#pragma once

// A small product on the framework for tests: three sections (one ungrouped, one published twice
// as modulation destinations, one prefixed settings section), a processor that counts its
// preparations, and helpers to set parameters the way a host does.
#include <JuceHeader.h>

#include "framework/ConfigurationDescriptor.h"
#include "framework/ZodPluginProcessor.h"
#include "framework/zod_parameters/ValueText.h"
#include "framework/zod_synth/AssignationManager.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <functional>
#include <memory>

namespace test_product
{

namespace plain
{
    // The enumerators index the descriptor vectors, and the trailing count sizes them, so a new
    // entry must go before the count.
    enum Sliders { alpha = 0, beta, numSliders };
    enum Booleans { gamma = 0, numBooleans };
    enum Choices { delta = 0, numChoices };
} // namespace plain

// No group: IDs are used as declared.
struct PlainSection : public zod::parameters::ProcessorDescriptor
{
    using SliderEnum = plain::Sliders;
    using BooleansEnum = plain::Booleans;
    using ChoicesEnum = plain::Choices;

    PlainSection()
    {
        // The vectors are sized first so that the index assignments below stay in range.
        sliders.resize (plain::numSliders);
        booleans.resize (plain::numBooleans);
        choices.resize (plain::numChoices);

        sliders[plain::alpha].id = "alpha";
        sliders[plain::alpha].name = "Alpha";
        // An interval of 0 makes the range continuous; the default of 2 lies inside 0–10.
        sliders[plain::alpha].range = { 0.0f, 10.0f, 0.0f };
        sliders[plain::alpha].defaultValue = 2.0f;
        sliders[plain::beta] = zod::parameters::createPercentageDescriptor ("beta", "Beta", "Beta", 0.25f, false, true);

        booleans[plain::gamma].id = "gamma";
        booleans[plain::gamma].name = "Gamma";

        choices[plain::delta].id = "delta";
        choices[plain::delta].name = "Delta";
        // Three choices, selected by index 0 to 2.
        choices[plain::delta].choices = { "A", "B", "C" };
    }
};

namespace fx
{
    enum Sliders { freeTime = 0, syncTime, dry, wet, mix, cutoff, numSliders };
    enum Booleans { sync = 0, link, on, numBooleans };
    enum Choices { mode = 0, numChoices };
} // namespace fx

// Grouped, prefixed and modulatable, published twice: "fx" + id + "0" / "1".
struct FxSection : public zod::parameters::ProcessorDescriptor
{
    using SliderEnum = fx::Sliders;
    using BooleansEnum = fx::Booleans;
    using ChoicesEnum = fx::Choices;

    FxSection()
    {
        using namespace zod::parameters;

        sliders.resize (fx::numSliders);
        booleans.resize (fx::numBooleans);
        choices.resize (fx::numChoices);
        // One slot each, so the [0] assignments below are in range.
        intValues.resize (1);
        boolValues.resize (1);

        sliders[fx::freeTime] = createMsDescriptor ("freeTime", "Time", "Free Time", 1.0f, 2000.0f, 250.0f, 1.0f);
        sliders[fx::syncTime] = sync_divisions::createSyncValueDecriptor ("syncTime", "Sync", "Sync Time",
                                                                          sync_divisions::k1_64t, sync_divisions::k16_1,
                                                                          sync_divisions::k1_4);
        sliders[fx::dry] = createDbDescriptor ("dry", "Dry", "Dry", -48.0f, 0.0f, 0.0f, true);
        // Both dB defaults lie inside their −48 to 0 range: dry 0 dB, wet −6 dB.
        sliders[fx::wet] = createDbDescriptor ("wet", "Wet", "Wet", -48.0f, 0.0f, -6.0f, true);
        sliders[fx::mix] = createPercentageDescriptor ("mix", "Mix", "Mix", 0.5f, false, true);
        sliders[fx::cutoff] = createFreqDescriptor<0> ("cutoff", "Cutoff", "Cutoff", 20.0f, 20000.0f, 1000.0f);

        booleans[fx::sync] = { "sync", "Sync", "Sync", false };
        booleans[fx::link] = { "link", "Link", "Link Dry/Wet", false };
        booleans[fx::on] = { "on", "On", "On", true };

        choices[fx::mode].id = "mode";
        choices[fx::mode].name = "Mode";
        choices[fx::mode].choices = { "One", "Two", "Three" };

        intValues[0] = { "slot", "Slot", 3 };
        boolValues[0] = { "page", "Page", false };

        groupAttributes.groupId = "fx";
        groupAttributes.groupName = "Fx";
        groupAttributes.modulationPrefix = "Fx ";
        groupAttributes.modulatable = true;
        groupAttributes.prefixNames = true;
        // With prefixed IDs and two additions, cutoff is published as fxcutoff0 and fxcutoff1.
        groupAttributes.prefixIds = true;
    }
};

namespace settings
{
    enum Sliders { gain = 0, numSliders };
} // namespace settings

// One gain slider (±24 dB, default 0) and one bool value, prefixed with "settings", added once and
// not marked modulatable.
struct SettingsSection : public zod::parameters::ProcessorDescriptor
{
    using SliderEnum = settings::Sliders;

    SettingsSection()
    {
        sliders.resize (settings::numSliders);
        sliders[settings::gain] = zod::parameters::createDbDescriptor ("gain", "Gain", "Gain", -24.0f, 24.0f, 0.0f, false);
        boolValues.push_back ({ "showHelp", "Help", true });

        groupAttributes.groupId = "settings";
        groupAttributes.groupName = "Settings";
        groupAttributes.prefixNames = true;
        groupAttributes.prefixIds = true;
    }
};

// The number of sliders in one fx instance; the layout holds this many twice.
inline constexpr int numFxSliders = fx::numSliders;

class TestConfiguration : public zod::ConfigurationDescriptor
{
public:
    using zod::ConfigurationDescriptor::ConfigurationDescriptor;
    using zod::ConfigurationDescriptor::createParameterLayout;

    void createParameterLayout (ParameterLayout& layout) override
    {
        addToParameterLayout (&plainSection, layout, true, plainSection.groupAttributes);
        addToParameterLayout (&fxSection, layout, false, fxSection.groupAttributes);
        // The same fxSection object is added a second time; this is what gives its parameters a
        // second instance.
        addToParameterLayout (&fxSection, layout, false, fxSection.groupAttributes);
        addToParameterLayout (&settingsSection, layout, true, settingsSection.groupAttributes);
    }

    PlainSection plainSection;
    FxSection fxSection;
    SettingsSection settingsSection;
};

// numSources modulation sources of one (parameterless) type, in the given assignation mode.
inline std::unique_ptr<TestConfiguration> makeConfiguration (int numSources = 3, int assignationMode = 1)
{
    juce::OwnedArray<zod::parameters::ProcessorDescriptor> modulators;
    modulators.add (new zod::parameters::ProcessorDescriptor());
    // One entry per modulator type: the single parameterless type gets numSources instances.
    std::vector<int> counts { numSources };

    std::unique_ptr<zod::parameters::ProcessorDescriptor> assignation;
    // Mode 1 picks the mapping-matrix descriptor and 2 or more the plain one; 0 or a negative mode
    // leaves assignation null. The defaults (3, 1) give three sources with a matrix.
    if (assignationMode == 1)
        assignation = std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>();
    else if (assignationMode >= 2)
        assignation = std::make_unique<zod::synth::AssignationDescriptor>();

    auto modulation = std::make_unique<zod::synth::ModulationsConfiguration> (modulators, counts, assignationMode,
                                                                              std::move (assignation), 0,
                                                                              zod::synth::SampleAndHoldDescriptor());
    return std::make_unique<TestConfiguration> ("TestProduct", std::move (modulation), 1);
}

class TestProcessor : public zod::ZodPluginProcessor
{
public:
    // The default argument builds a fresh configuration for each processor: three sources, mode 1.
    explicit TestProcessor (std::unique_ptr<TestConfiguration> configuration = makeConfiguration())
        : zod::ZodPluginProcessor ("TestProduct", std::move (configuration))
    {
    }

    // Does no signal work; it only counts calls and keeps the last spec, so tests can see when and
    // with what the framework prepares.
    void prepare (juce::dsp::ProcessSpec const& spec) override
    {
        ++prepareCount;
        lastPrepared = spec;
    }

    // With adjustSpec unset, the spec passes through unchanged.
    void setSpecRequirements (juce::dsp::ProcessSpec& spec) override
    {
        if (adjustSpec)
            adjustSpec (spec);
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // The constructor accepts only a TestConfiguration, so the downcast matches the object passed
    // in.
    TestConfiguration& getTestConfiguration() { return static_cast<TestConfiguration&> (getConfigurationDescriptor()); }

    int prepareCount = 0;
    // All zero until the first prepare.
    juce::dsp::ProcessSpec lastPrepared { 0.0, 0, 0 };
    std::function<void (juce::dsp::ProcessSpec&)> adjustSpec;
};

// Sets a parameter in its own units, notifying listeners as a host or a widget would.
inline void setValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr);
    // convertTo0to1 maps the value from the parameter's own units to 0–1: alpha, ranged 0–10, set
    // to 5 is sent as 0.5.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float getValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // The raw value is in the parameter's own units, the same units setValue takes.
    return tree.getRawParameterValue (id)->load();
}

} // namespace test_product
