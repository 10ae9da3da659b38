/*
 * Tests ModulationsConfiguration and the descriptors it builds. The constructor takes over the
 * modulator descriptors and totals their instance counts, while the matrix and the destination
 * list stay empty until a configuration's createParameterLayout runs. The assignation, matrix and
 * sample-and-hold descriptors are checked for fixed ids, names, ranges, defaults and text
 * conversions. Configurations from the test support helpers then show how the source choice list
 * and matrix size follow the modulator and destination counts, and which parameters each
 * assignation mode publishes. Destination attributes are looked up by index, and out-of-range
 * indices give default attributes.
 */
#include <gtest/gtest.h>

#include "framework/zod_synth/ModulationsConfiguration.h"
#include "support/ParameterTestProduct.h"

using namespace zod::synth;
using namespace zod::parameters;

namespace
{

// Calls the descriptor's string-from-value function with a maximum length of 10, so the tests
// compare exactly the text a control would display.
juce::String text (const SliderDescriptor<float>& d, float value)
{
    return d.attributes.getStringFromValueFunction() (value, 10);
}

TEST (ModulationsConfiguration, TakesOverModulatorsAndSumsInstanceCounts)
{
    juce::OwnedArray<ProcessorDescriptor> modulators;
    modulators.add (new ProcessorDescriptor());
    modulators.add (new ProcessorDescriptor());
    auto* first = modulators[0];
    std::vector<int> counts { 3, 4 };

    // Arguments in order: modulator descriptors, per-modulator instance counts, assignation mode
    // 1, the assignation descriptor, a sample-and-hold count of 2 and a sample-and-hold
    // descriptor.
    ModulationsConfiguration configuration (modulators, counts, 1, std::make_unique<MappingMatrixAssignationDescriptor>(),
                                            2, SampleAndHoldDescriptor());

    // The source array is emptied and index 0 is the same pointer, so ownership of the descriptor
    // objects moves into the configuration rather than copies being made.
    EXPECT_TRUE (modulators.isEmpty());
    ASSERT_EQ (configuration.modulatorDescriptors.size(), 2);
    EXPECT_EQ (configuration.modulatorDescriptors[0], first);
    EXPECT_EQ (configuration.instanceCounts, counts);
    // The instance counts are summed: 3 + 4 = 7.
    EXPECT_EQ (configuration.numModulators, 7);
    EXPECT_EQ (configuration.assignationMode, 1);
    EXPECT_EQ (configuration.sampleAndHoldCount, 2);
    EXPECT_FALSE (configuration.stereo);
    // Matrix and destinations stay empty until a parameter layout is created, as the later tests
    // do before reading them.
    EXPECT_EQ (configuration.modMatrixDescriptor, nullptr);
    EXPECT_EQ (configuration.numDestinations, 0);
    EXPECT_TRUE (configuration.destinationNames.empty());
    EXPECT_EQ (configuration.sampleAndHoldDescriptor.sliders.size(), 3u);
}

TEST (ModulationsConfiguration, AssignationDescriptorDeclaresMinMaxAndSource)
{
    const MappingMatrixAssignationDescriptor d;
    ASSERT_EQ (d.sliders.size(), 2u);
    EXPECT_TRUE (d.booleans.empty());
    ASSERT_EQ (d.choices.size(), 1u);
    EXPECT_TRUE (d.boolValues.empty() && d.intValues.empty());

    struct Expected { const char* id; const char* shortName; const char* name; float defaultValue; };
    const Expected sliders[] = { { "assignationMin", "min", "Min", 0.0f }, { "assignationMax", "max", "Max", 1.0f } };
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (d.sliders[i].id, sliders[i].id);
        EXPECT_EQ (d.sliders[i].shortName, sliders[i].shortName);
        EXPECT_EQ (d.sliders[i].name, sliders[i].name);
        EXPECT_EQ (d.sliders[i].defaultValue, sliders[i].defaultValue);
        EXPECT_EQ (d.sliders[i].range.start, 0.0f);
        EXPECT_EQ (d.sliders[i].range.end, 1.0f);
        // A proportion of 0.25 is shown as "25.0", a percentage with one decimal.
        EXPECT_EQ (text (d.sliders[i], 0.25f), "25.0");
    }

    EXPECT_EQ (d.choices[0].id, "assignationAssign");
    EXPECT_EQ (d.choices[0].shortName, "assign");
    EXPECT_EQ (d.choices[0].name, "Modulator");
    // The source list starts empty and is only filled once a layout is built (see the source list
    // test).
    EXPECT_TRUE (d.choices[0].choices.isEmpty());
    EXPECT_EQ (d.choices[0].defaultIndex, 0);
}

TEST (ModulationsConfiguration, MatrixDescriptorNumbersWeightsAndToggles)
{
    // Three weight sliders and two toggles; their ids carry the index, so toggle 1 is
    // "s&hToggle1".
    const ModMatrixDescriptor d (3, 2);
    ASSERT_EQ (d.sliders.size(), 3u);
    ASSERT_EQ (d.booleans.size(), 2u);
    for (int i = 0; i < 3; ++i)
    {
        const auto& w = d.sliders[(size_t) i];
        EXPECT_EQ (w.id, "modWeight" + juce::String (i));
        EXPECT_EQ (w.shortName, "weight");
        EXPECT_EQ (w.name, "Modulation Weight" + juce::String (i));
        EXPECT_EQ (w.range.start, -1.0f);
        EXPECT_EQ (w.range.end, 1.0f);
        EXPECT_EQ (w.defaultValue, 0.0f);
    }
    EXPECT_EQ (d.booleans[1].id, "s&hToggle1");
    EXPECT_EQ (d.booleans[1].shortName, "s&h");
    EXPECT_EQ (d.booleans[1].name, "Sample&Hold1");
    EXPECT_FALSE (d.booleans[1].defaultValue);
}

TEST (ModulationsConfiguration, SampleAndHoldDescriptor)
{
    const SampleAndHoldDescriptor d;
    ASSERT_EQ (d.sliders.size(), 3u);
    ASSERT_EQ (d.booleans.size(), 1u);
    EXPECT_TRUE (d.choices.empty());

    const auto& rate = d.sliders[SampleAndHoldDescriptor::sampleAndHoldClockRate];
    EXPECT_EQ (rate.id, "sampleAndHoldClockRate");
    EXPECT_EQ (rate.name, "S&H Clock "); // the trailing blank is part of the name
    EXPECT_EQ (rate.defaultValue, 1.0f);
    // The value at the normalised midpoint must be sqrt(0.1 × 20), about 1.414, to within 1e-4.
    EXPECT_NEAR (rate.range.convertFrom0to1 (0.5f), std::sqrt (0.1f * 20.0f), 1.0e-4f);
    EXPECT_EQ (text (rate, 1.0f), "1 Hz");

    const auto& sync = d.sliders[SampleAndHoldDescriptor::sampleAndHoldClockRateSync];
    EXPECT_EQ (sync.id, "sampleAndHoldClockRateSync");
    EXPECT_EQ (sync.name, "S&H Sync Clock");
    EXPECT_EQ (sync.range.start, 1.0f);
    EXPECT_EQ (sync.range.end, 17.0f);
    EXPECT_EQ (sync.range.interval, 1.0f);
    EXPECT_EQ (sync.defaultValue, 10.0f);
    // Step 10 of the 1..17 sync range is shown as "1/8", and typing "12" gives back 12, so typed
    // text is read as a step number, not as a note length.
    EXPECT_EQ (text (sync, 10.0f), "1/8");
    EXPECT_FLOAT_EQ (sync.attributes.getValueFromStringFunction() ("12"), 12.0f);
    EXPECT_FALSE (sync.greyout);
    EXPECT_TRUE (sync.modulatable);

    const auto& glide = d.sliders[SampleAndHoldDescriptor::glide];
    EXPECT_EQ (glide.shortName, "glide");
    EXPECT_EQ (glide.name, "glide");

    EXPECT_EQ (d.booleans[0].id, "sampleAndHoldSync");
    EXPECT_EQ (d.booleans[0].name, "S&H Sync On");
    EXPECT_TRUE (d.booleans[0].defaultValue);
}

TEST (ModulationsConfiguration, SourceListFollowsTheModulatorCount)
{
    struct Case { int modulators; juce::StringArray expected; };
    // Entry 0 is always "NONE", followed by one "MODULATORn" per modulator. With 7 modulators that
    // makes 8 entries, and with 0 only "NONE" remains.
    const Case cases[] = {
        { 7, { "NONE", "MODULATOR0", "MODULATOR1", "MODULATOR2", "MODULATOR3", "MODULATOR4", "MODULATOR5", "MODULATOR6" } },
        { 0, { "NONE" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modulators);
        test_support::TestConfiguration config (test_support::makeModulationsConfiguration (c.modulators));
        config.createParameterLayout();
        const auto& configuration = *config.modulationsConfiguration;
        EXPECT_EQ (configuration.numModulators, c.modulators);
        EXPECT_EQ (configuration.assignationDescriptor->choices[0].choices, c.expected);

        // The matrix exists in every mode, sized from sources and destinations.
        ASSERT_NE (configuration.modMatrixDescriptor, nullptr);
        // Weights count modulators × destinations. With 0 modulators the matrix still exists but
        // has no sliders.
        EXPECT_EQ (configuration.modMatrixDescriptor->sliders.size(), (size_t) (c.modulators * configuration.numDestinations));
        EXPECT_TRUE (configuration.modMatrixDescriptor->booleans.empty());
    }
}

TEST (ModulationsConfiguration, MatrixIsPublishedOnlyInModeZero)
{
    // Assignation mode 0 publishes matrix weights, and mode 1 publishes per-destination
    // assignation parameters instead.
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        test_support::DescriptorTestProcessor processor (
            std::make_unique<test_support::TestConfiguration> (test_support::makeModulationsConfiguration (2, mode)));

        int weights = 0, assignments = 0;
        for (auto* p : processor.getParameters())
        {
            // Every processor parameter must carry an id here; the ids are then counted by prefix.
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
            weights += id.startsWith ("modWeight") ? 1 : 0;
            assignments += id.startsWith ("assignation") ? 1 : 0;
        }

        const int destinations = processor.configuration->modulationsConfiguration->numDestinations;
        // Mode 0 publishes 2 × destinations weights, one per source per destination for the 2
        // modulators. Mode 1 publishes 3 per destination: min, max and assign.
        EXPECT_EQ (weights, mode == 0 ? 2 * destinations : 0);
        EXPECT_EQ (assignments, mode == 1 ? 3 * destinations : 0);
        if (mode == 0)
        {
            auto* weight = processor.parameters.getParameter ("modWeight00"); // weight 0 of matrix 0
            ASSERT_NE (weight, nullptr);
            // Matrix weights exist as parameters but are not automatable by the host.
            EXPECT_FALSE (weight->isAutomatable());
        }
    }
}

TEST (ModulationsConfiguration, ParameterAttributeIsACopyOfTheDestinations)
{
    test_support::TestConfiguration config;
    config.createParameterLayout();
    const auto& configuration = *config.modulationsConfiguration;
    ASSERT_EQ (configuration.numDestinations, 6);
    // Each destination keeps its own text conversion. Destination 1 shows 250 as "250 ms", and
    // destination 5 shows 2500 as "2.50 kHz".
    EXPECT_EQ (configuration.getParameterAttribute (1).getStringFromValueFunction() (250.0f, 0), "250 ms");
    EXPECT_EQ (configuration.getParameterAttribute (5).getStringFromValueFunction() (2500.0f, 0), "2.50 kHz");
}

TEST (ModulationsConfiguration, DestinationOutsideTheListGivesDefaultAttributes)
{
    test_support::TestConfiguration config;
    config.createParameterLayout();
    const auto& configuration = *config.modulationsConfiguration;
    // -1, 6 (one past the last of the 6 destinations) and 1000 all fall outside, so each returns
    // default attributes with no string function and an empty label.
    for (int outside : { -1, 6, 1000 })
    {
        const auto attributes = configuration.getParameterAttribute (outside);
        EXPECT_FALSE (attributes.getStringFromValueFunction()) << outside;
        EXPECT_EQ (attributes.getAudioProcessorParameterWithIDAttributes().getLabel(), "") << outside;
    }
}

} // namespace
