/*
 * Checks the parameter catalogue that the test product's descriptors publish. It covers the
 * composed IDs, names and groups, the order of the groups, the version hints, the automatable
 * flags, the text conversions, the modulation destinations with their assignment parameters, and a
 * second build that is refused. A fixture builds one DescriptorTestProcessor from a
 * TestConfiguration. It keeps a reference to that configuration so the tests can read the
 * bookkeeping the build leaves behind: destination lists, modulation indices, instance counters
 * and registered descriptors. The helpers look only at the top-level groups of the processor's
 * parameter tree.
 */
#include <gtest/gtest.h>

#include "support/ParameterTestProduct.h"

#include <map>

// The test product's names stay inside this file's namespace: the test files compile in batches.
namespace parameter_catalogue_test
{
using namespace test_support;

namespace
{

class ParameterCatalogue : public ::testing::Test
{
protected:
    // config is bound to the configuration the processor now owns; this works only because
    // processor is declared before config, so it is initialised first.
    ParameterCatalogue()
        : processor (std::make_unique<TestConfiguration>()),
          config (static_cast<TestConfiguration&> (*processor.configuration))
    {
    }

    // Gives nullptr for an unknown ID, so tests assert non-null before using the result.
    juce::RangedAudioParameter* parameter (const juce::String& id) { return processor.parameters.getParameter (id); }

    // Group ID of the top-level group that holds the parameter, empty for an ungrouped one.
    juce::String groupOf (const juce::String& id)
    {
        // Only direct parameters of top-level groups are searched, and the cast skips parameters
        // that carry no ID; a parameter in a nested group would come back as ungrouped.
        for (auto* group : processor.getParameterTree().getSubgroups (false))
            for (auto* p : group->getParameters (false))
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                    return group->getID();
        return {};
    }

    // First top-level group whose ID matches, or nullptr when none does.
    const juce::AudioProcessorParameterGroup* group (const juce::String& id)
    {
        for (auto* g : processor.getParameterTree().getSubgroups (false))
            if (g->getID() == id)
                return g;
        return nullptr;
    }

    DescriptorTestProcessor processor;
    TestConfiguration& config;
};

// Expected record for one parameter; an empty group string means the parameter is published
// outside any group.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* group;
};

TEST_F (ParameterCatalogue, ComposesIdsNamesAndGroupsOfEverySection)
{
    const ExpectedParameter expected[] = {
        { "Channel 0", "Kinora - Channel 0", "kinora" },        // names prefixed, IDs not
        { "Channel 1", "Kinora - Channel 1", "kinora" },
        { "hexhold", "Virodudi - Hold", "hex" },
        { "hexselect", "Virodudi - Select Mode", "hex" },
        { "hexattract", "Virodudi - Attract", "hex" },
        { "timelinemode", "Timeline - Mode", "timeline" },
        { "delayfeedback0", "Delay - Feedback", "delay0" },    // first instance: suffix 0
        { "delaytimeLeft0", "Delay - Time Left", "delay0" },
        { "delaysyncTime0", "Delay - Sync Time", "delay0" },
        { "delayon0", "Delay - On", "delay0" },
        { "delayfeedback1", "Delay - Feedback", "delay1" },    // second instance: suffix 1, same names
        { "delaytimeLeft1", "Delay - Time Left", "delay1" },
        { "delaysyncTime1", "Delay - Sync Time", "delay1" },
        { "delayon1", "Delay - On", "delay1" },
        { "reverbwet", "Reverb - Wet", "reverb" },
        { "reverblowCut", "Reverb - Low Cut", "reverb" },
        { "hiddenlevel", "Hidden - Level", "hidden" },
        { "hiddenflag", "Hidden - Flag", "hidden" },
        { "hiddenkind", "Hidden - Kind", "hidden" },
        { "loose", "Loose Knob", "" },                          // no group: no prefixes at all
        { "looseToggle", "Loose Toggle", "" },
    };

    // The trace names the failing ID, since one loop covers every section.
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        auto* p = parameter (e.id);
        ASSERT_NE (p, nullptr);
        // getName (100) asks for up to 100 characters, enough for the full composed name without
        // truncation.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (groupOf (e.id), e.group);
    }

    // Product parameters plus three assignment parameters for each of the six destinations.
    EXPECT_EQ (processor.getParameters().size(), (int) std::size (expected) + 6 * 3);
}

TEST_F (ParameterCatalogue, GroupsKeepTheirNamesAndOrder)
{
    // Order follows publication: the seven product sections, then one group per destination, then
    // the modulator groups. A destination group's ID is its name plus the destination index; for
    // example, "Mod - Delay 1 - Feedback" with index 0 gives "Mod - Delay 1 - Feedback0". The
    // modulator groups follow the same name-plus-index form, so "01" with index 1 gives "011".
    const std::vector<std::pair<juce::String, juce::String>> expected = {
        { "kinora", "Kinora" },
        { "hex", "Virodudi" },
        { "timeline", "Timeline" },
        { "delay0", "Delay" },
        { "delay1", "Delay" },
        { "reverb", "Reverb" },
        { "hidden", "Hidden" },
        { "Mod - Delay 1 - Feedback0", "Mod - Delay 1 - Feedback" },
        { "Mod - Delay 1 - Time Left1", "Mod - Delay 1 - Time Left" },
        { "Mod - Delay 2 - Feedback2", "Mod - Delay 2 - Feedback" },
        { "Mod - Delay 2 - Time Left3", "Mod - Delay 2 - Time Left" },
        { "Mod - Reverb - Wet4", "Mod - Reverb - Wet" },
        { "Mod - Reverb - Low Cut5", "Mod - Reverb - Low Cut" },
        // One empty group per modulator instance.
        { "000", "00" }, { "011", "01" }, { "022", "02" }, { "033", "03" }, { "044", "04" }, { "055", "05" }, { "066", "06" },
    };

    const auto groups = processor.getParameterTree().getSubgroups (false);
    // Twenty groups: 7 sections, 6 destinations and 7 modulators.
    ASSERT_EQ (groups.size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (groups[(int) i]->getID(), expected[i].first);
        EXPECT_EQ (groups[(int) i]->getName(), expected[i].second);
        EXPECT_EQ (groups[(int) i]->getSeparator(), " - ");
    }

    // Index 13 is the first modulator group, after the 7 sections and the 6 destination groups;
    // the recursive query checks that nothing sits in them at any depth.
    for (int i = 13; i < groups.size(); ++i)
        EXPECT_TRUE (groups[i]->getParameters (true).isEmpty());
}

TEST_F (ParameterCatalogue, EveryParameterCarriesVersionHintOne)
{
    ASSERT_FALSE (processor.getParameters().isEmpty());
    // Covers the assignment parameters as well as the product's own, since getParameters lists
    // them all.
    for (auto* p : processor.getParameters())
        EXPECT_EQ (p->getVersionHint(), 1) << p->getName (100);
}

TEST_F (ParameterCatalogue, NonAutomatableGroupAppliesToEveryKindButNotToUngroupedSections)
{
    // Every parameter kind in the hidden group (slider, toggle, choice) loses automation through
    // its group.
    for (auto* id : { "hiddenlevel", "hiddenflag", "hiddenkind" })
        EXPECT_FALSE (parameter (id)->isAutomatable()) << id;

    // The ungrouped parameters, other sections and an assignment parameter stay automatable, so
    // the flag does not leak beyond the hidden group.
    for (auto* id : { "loose", "looseToggle", "hexselect", "timelinemode", "delaytimeLeft1", "assignationAssign0" })
        EXPECT_TRUE (parameter (id)->isAutomatable()) << id;
}

TEST_F (ParameterCatalogue, FloatParametersKeepRangeDefaultAndTextOfTheirDescriptor)
{
    auto* time = parameter ("delaytimeLeft1");
    // The normalised default converted back through the range gives the descriptor's plain 250.
    EXPECT_FLOAT_EQ (time->convertFrom0to1 (time->getDefaultValue()), 250.0f);
    EXPECT_FLOAT_EQ (time->getNormalisableRange().start, 1.0f);
    EXPECT_FLOAT_EQ (time->getNormalisableRange().end, 4000.0f);
    // 1500 ms normalised and turned back into text reads in seconds, so the descriptor's text
    // function survives the conversion to a host parameter.
    EXPECT_EQ (time->getText (time->convertTo0to1 (1500.0f), 100), "1.50 s");

    auto* wet = parameter ("reverbwet");
    // Normalised 0 is the range start, and there the text reads "off"; the unit label is empty
    // because the text carries any unit itself.
    EXPECT_EQ (wet->getText (0.0f, 100), "off");
    EXPECT_EQ (wet->getLabel(), "");

    auto* sync = parameter ("delaysyncTime0");
    EXPECT_EQ (sync->getText (sync->getDefaultValue(), 100), "1/4");

    auto* cut = parameter ("reverblowCut");
    // At normalised 0.5 the low-cut range gives the geometric mean of 20 and 20000, about 632.46,
    // so the range is exponential, not linear.
    EXPECT_NEAR (cut->convertFrom0to1 (0.5f), std::sqrt (20.0f * 20000.0f), 0.01f);
}

// One text to parse and the normalised or plain value it should give.
struct CatalogueTextCase
{
    const char* text;
    float expected;
};

TEST_F (ParameterCatalogue, BooleanTextIsOnOffAndOnlyOnParsesAsTrue)
{
    auto* toggle = parameter ("hexselect");
    EXPECT_EQ (toggle->getText (1.0f, 100), "On");
    EXPECT_EQ (toggle->getText (0.0f, 100), "Off");
    EXPECT_EQ (toggle->getLabel(), "");

    // Parsing ignores case for "on" but accepts nothing else as true: "yes", "true", "1" and empty
    // text all give 0.
    const CatalogueTextCase cases[] = { { "On", 1.0f }, { "on", 1.0f }, { "ON", 1.0f }, { "Off", 0.0f }, { "off", 0.0f },
                               { "yes", 0.0f }, { "true", 0.0f }, { "1", 0.0f }, { "", 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (toggle->getValueForText (c.text), c.expected) << c.text;

    // The default of 1 shows that a toggle declared as on starts on.
    EXPECT_FLOAT_EQ (parameter ("hexattract")->getDefaultValue(), 1.0f);
}

TEST_F (ParameterCatalogue, ChoiceTextIsTheLabelAndUnknownTextGivesTheFirstChoice)
{
    auto* mode = parameter ("timelinemode");
    // Plain index 2 maps to the third choice, "Loop"; the default converts back to index 1.
    EXPECT_EQ (mode->getText (mode->convertTo0to1 (2.0f), 100), "Loop");
    EXPECT_FLOAT_EQ (mode->convertFrom0to1 (mode->getDefaultValue()), 1.0f);

    // Unlike the toggle parse, choice matching is exact in case and spaces: "sync" and "Sync "
    // fall back to index 0 like unknown or empty text.
    const CatalogueTextCase cases[] = { { "Free", 0.0f }, { "Sync", 1.0f }, { "Loop", 2.0f },
                               { "sync", 0.0f }, { "Sync ", 0.0f }, { "Ping", 0.0f }, { "", 0.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (mode->convertFrom0to1 (mode->getValueForText (c.text)), c.expected) << c.text;
}

TEST_F (ParameterCatalogue, ModulatableSlidersBecomeNumberedDestinations)
{
    // Labels number the delay instances from 1, while destinationIds repeat the bare descriptor
    // IDs with no group prefix or instance suffix.
    const std::vector<juce::String> labels { "Delay 1 - Feedback", "Delay 1 - Time Left", "Delay 2 - Feedback",
                                             "Delay 2 - Time Left", "Reverb - Wet", "Reverb - Low Cut" };
    const std::vector<juce::String> ids { "feedback", "timeLeft", "feedback", "timeLeft", "wet", "lowCut" };

    auto& modulation = *config.modulationsConfiguration;
    ASSERT_EQ (modulation.numDestinations, 6);
    EXPECT_EQ (config.destinationIds, ids);
    EXPECT_EQ (modulation.destinationNames, labels);
    ASSERT_EQ (config.destinationLabels.size(), 6);
    for (int d = 0; d < 6; ++d)
        EXPECT_EQ (config.destinationLabels[d], labels[(size_t) d]);

    ASSERT_EQ (config.destinationSliders.size(), 6u);
    EXPECT_EQ (config.destinationSliders[1].name, "Time Left"); // the declared record, not the published one
    ASSERT_EQ (modulation.destinationRanges.size(), 6u);
    // Destination 1 is the first delay's time slider, so its range keeps the 4000 end.
    EXPECT_FLOAT_EQ (modulation.destinationRanges[1].end, 4000.0f);
    // Destination 5 is the reverb low cut, with the same geometric midpoint as its host parameter.
    EXPECT_NEAR (modulation.destinationRanges[5].convertFrom0to1 (0.5f), std::sqrt (20.0f * 20000.0f), 0.01f);
    ASSERT_EQ (modulation.destinationAttributes.size(), 6u);
    // Destination 4, the reverb wet, keeps the off text at -48.
    EXPECT_EQ (modulation.getParameterAttribute (4).getStringFromValueFunction() (-48.0f, 10), "off");
    EXPECT_EQ (modulation.getParameterAttribute (0).getAudioProcessorParameterWithIDAttributes().getLabel(), "%");

    // One row per publication; -1 for sliders that are not destinations.
    EXPECT_EQ (config.delay.modulationIndices, (std::vector<std::vector<int>> { { 0, 1, -1 }, { 2, 3, -1 } }));
    // Destination numbers run on across publications: delay instances take 0 to 3, so the reverb
    // takes 4 and 5.
    EXPECT_EQ (config.reverb.modulationIndices, (std::vector<std::vector<int>> { { 4, 5 } }));
    EXPECT_EQ (config.macros.modulationIndices, (std::vector<std::vector<int>> { { -1, -1 } }));
    // The timeline publication has one row and no entries, since it contributes no destination
    // slots.
    EXPECT_EQ (config.timeline.modulationIndices, (std::vector<std::vector<int>> { {} }));

    // Each publication is remembered, repeats included.
    const std::vector<zod::parameters::ProcessorDescriptor*> registered { &config.macros, &config.hex, &config.timeline,
                                                                          &config.delay, &config.delay, &config.reverb,
                                                                          &config.hidden, &config.loose };
    EXPECT_EQ (config.registeredDescriptors, registered);
    // instanceIndex counts publications, giving 2 for the twice-published delay and 1 for the
    // reverb.
    EXPECT_EQ (config.delay.instanceIndex, 2);
    EXPECT_EQ (config.reverb.instanceIndex, 1);
}

TEST_F (ParameterCatalogue, EachDestinationGetsMinMaxAndSourceParameters)
{
    // Eight choices for seven modulators: "NONE" at index 0, then one per modulator.
    const juce::StringArray sources { "NONE", "MODULATOR0", "MODULATOR1", "MODULATOR2", "MODULATOR3",
                                      "MODULATOR4", "MODULATOR5", "MODULATOR6" };

    for (int d = 0; d < config.modulationsConfiguration->numDestinations; ++d)
    {
        SCOPED_TRACE (d);
        // The display label is built from the destination label, so for destination 0 it is "Mod -
        // Delay 1 - Feedback".
        const auto label = "Mod - " + config.destinationLabels[d];
        const auto index = juce::String (d);

        auto* min = dynamic_cast<juce::AudioParameterFloat*> (parameter ("assignationMin" + index));
        auto* max = dynamic_cast<juce::AudioParameterFloat*> (parameter ("assignationMax" + index));
        auto* assign = dynamic_cast<juce::AudioParameterChoice*> (parameter ("assignationAssign" + index));
        ASSERT_NE (min, nullptr);
        ASSERT_NE (max, nullptr);
        ASSERT_NE (assign, nullptr);

        EXPECT_EQ (min->getName (100), label + " - Min");
        EXPECT_EQ (max->getName (100), label + " - Max");
        EXPECT_EQ (assign->getName (100), label + " - Modulator");
        EXPECT_FLOAT_EQ (min->get(), 0.0f);
        EXPECT_FLOAT_EQ (max->get(), 1.0f);
        EXPECT_EQ (min->range.start, 0.0f);
        EXPECT_EQ (min->range.end, 1.0f);
        // 0.5 reads as "50.0" and exactly 1 as "100", the percentage text form.
        EXPECT_EQ (parameter ("assignationMin" + index)->getText (0.5f, 100), "50.0");
        EXPECT_EQ (parameter ("assignationMax" + index)->getText (1.0f, 100), "100");
        EXPECT_EQ (max->getLabel(), "%");
        EXPECT_EQ (assign->choices, sources);
        EXPECT_EQ (assign->getIndex(), 0);
        auto* source = parameter ("assignationAssign" + index);
        // Plain index 7 is the last choice, the seventh modulator.
        EXPECT_EQ (source->getText (source->convertTo0to1 (7.0f), 100), "MODULATOR6");

        for (auto* id : { "assignationMin", "assignationMax", "assignationAssign" })
            EXPECT_EQ (groupOf (id + index), label + index);
    }

    // The assignment descriptor itself counts its publications.
    EXPECT_EQ (config.modulationsConfiguration->assignationDescriptor->instanceIndex, 6);
}

TEST_F (ParameterCatalogue, SecondBuildIsRefusedAndChangesNothing)
{
    EXPECT_TRUE (config.hasCreatedParameterLayout());

    // The FromLayout tag builds a processor straight from a layout; the refused second build hands
    // back an empty one.
    DescriptorTestProcessor second (DescriptorTestProcessor::FromLayout {}, config.createParameterLayout());
    EXPECT_TRUE (second.getParameters().isEmpty());

    // The counters and lists keep the first build's values, so a refused build leaves no partial
    // bookkeeping.
    EXPECT_EQ (config.delay.instanceIndex, 2);
    EXPECT_EQ (config.delay.modulationIndices.size(), 2u);
    EXPECT_EQ (config.modulationsConfiguration->numDestinations, 6);
    EXPECT_EQ (config.registeredDescriptors.size(), 8u);
    EXPECT_EQ (config.modulationsConfiguration->assignationDescriptor->instanceIndex, 6);
}

TEST (ParameterCatalogueNoSuffix, SectionWithoutSuffixStillAdvancesItsCounter)
{
    test_support::DelaySection section; // named in full: the product has a DelaySection too
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Published once on its own, the section's parameters have no instance suffix
    // ("delayfeedback") and the group ID is the bare "delay", yet instanceIndex still reads 1
    // afterwards.
    section.addToParameterLayout (layout, true, section.groupAttributes);
    EXPECT_EQ (section.instanceIndex, 1);

    DescriptorTestProcessor processor (DescriptorTestProcessor::FromLayout {}, std::move (layout));
    EXPECT_NE (processor.parameters.getParameter ("delayfeedback"), nullptr);
    EXPECT_EQ (processor.parameters.getParameter ("delayfeedback0"), nullptr);
    ASSERT_EQ (processor.getParameterTree().getSubgroups (false).size(), 1);
    EXPECT_EQ (processor.getParameterTree().getSubgroups (false)[0]->getID(), "delay");
}

} // namespace

} // namespace parameter_catalogue_test
