/*
 * Turns processor descriptors into a JUCE parameter layout and registers each modulatable slider
 * as a numbered modulation destination in the shared modulation configuration.
 * createParameterLayout runs only once: its one-argument overload fills the layout first, and the
 * final destination count then sizes the mod matrix and the assignment, matrix and modulator
 * parameters. Destinations registered after that call are not counted in the matrix.
 */
#include "framework/ConfigurationDescriptor.h"

namespace zod
{

using zod::parameters::ProcessorDescriptor;

ConfigurationDescriptor::ConfigurationDescriptor (juce::String const& name,
                                                  std::unique_ptr<zod::synth::ModulationsConfiguration> configuration,
                                                  int matrices)
    : modulationsConfiguration (std::move (configuration)),
      configurationName (name),
      matrixCount (matrices)
{
}

ConfigurationDescriptor::~ConfigurationDescriptor() = default;

void ConfigurationDescriptor::addToParameterLayout (ProcessorDescriptor* descriptor,
                                                    ParameterLayout& layout,
                                                    bool noIndexSuffix,
                                                    ProcessorDescriptor::ParameterGroupAttributes const& group)
{
    // A null descriptor fires the assertion in debug builds; in release builds it is skipped and
    // no index row is added.
    jassert (descriptor != nullptr);
    if (descriptor == nullptr)
        return;

    descriptor->addToParameterLayout (layout, noIndexSuffix, group);
    registeredDescriptors.push_back (descriptor);

    // The row holds one entry per slider: -1 for a slider that is not a destination, otherwise its
    // destination index. With 5 destinations already registered, sliders [modulatable, not,
    // modulatable] give {5, -1, 6}. A row is pushed even for groups that cannot be modulated.
    std::vector<int> row (descriptor->sliders.size(), -1);

    if (group.modulatable && modulationsConfiguration != nullptr)
    {
        auto& configuration = *modulationsConfiguration;
        // instanceIndex already counts this instance, so the first one is numbered 1.
        const auto number = noIndexSuffix ? juce::String() : juce::String (descriptor->instanceIndex);

        for (size_t i = 0; i < descriptor->sliders.size(); ++i)
        {
            const auto& slider = descriptor->sliders[i];
            if (! slider.modulatable)
                continue;

            // The ID, label, slider and configuration lists grow together, so index d refers to
            // the same destination in each; destinationLabels[d] depends on this later.
            const auto name = group.modulationPrefix + number + " - " + slider.shortName;

            destinationIds.push_back (slider.id);
            destinationLabels.add (name);
            destinationSliders.push_back (slider);

            configuration.destinationNames.push_back (name);
            configuration.destinationRanges.push_back (slider.range);
            configuration.destinationAttributes.push_back (slider.attributes);
            configuration.destinationReaders.push_back (slider.typedText);

            row[i] = configuration.numDestinations++;
        }
    }

    descriptor->modulationIndices.push_back (std::move (row));
}

ConfigurationDescriptor::ParameterLayout ConfigurationDescriptor::createParameterLayout()
{
    ParameterLayout layout;

    // A second build would continue the instance counters and change every ID.
    jassert (! layoutCreated);
    // A repeated call, or a call with no configuration, returns an empty layout.
    if (layoutCreated || modulationsConfiguration == nullptr)
        return layout;
    layoutCreated = true;

    createParameterLayout (layout);

    auto& configuration = *modulationsConfiguration;
    const int numModulators = configuration.numModulators;
    const int numDestinations = configuration.numDestinations;

    // The matrix holds one entry per modulator and destination pair: 4 modulators and 10
    // destinations give 40.
    configuration.modMatrixDescriptor = std::make_unique<zod::synth::ModMatrixDescriptor> (
        numModulators * numDestinations, numModulators * configuration.sampleAndHoldCount);

    auto assignmentGroup = [] (const juce::String& name)
    {
        ProcessorDescriptor::ParameterGroupAttributes group;
        group.groupId = name;
        group.groupName = name;
        group.separator = " - ";
        group.automatable = true;
        group.prefixNames = true;
        group.modulatable = false;
        group.prefixIds = false;
        return group;
    };

    auto* assignation = configuration.assignationDescriptor.get();

    // Mode 1 adds one assignment group per destination. Its first choice list becomes NONE
    // followed by MODULATOR0 onwards, so 3 modulators give 4 choices; this is set before any group
    // is added.
    if (configuration.assignationMode == 1 && assignation != nullptr)
    {
        juce::StringArray sources { "NONE" };
        for (int k = 0; k < numModulators; ++k)
            sources.add ("MODULATOR" + juce::String (k));

        if (! assignation->choices.empty())
            assignation->choices.front().choices = sources;

        for (int d = 0; d < numDestinations; ++d)
            assignation->addToParameterLayout (layout, false, assignmentGroup ("Mod - " + destinationLabels[d]));
    }
    else if (configuration.assignationMode >= 2 && assignation != nullptr)
    {
        // Mode 2 or above gives each modulator that many slots: 4 modulators in mode 2 make the
        // groups assign0 to assign7.
        const int slots = numModulators * configuration.assignationMode;
        for (int g = 0; g < slots; ++g)
            assignation->addToParameterLayout (layout, false, assignmentGroup ("assign" + juce::String (g)));
    }

    for (int j = 0; j < matrixCount; ++j)
    {
        // Only mode 0 adds the matrix's own parameters, once per matrix.
        if (configuration.assignationMode == 0)
        {
            ProcessorDescriptor::ParameterGroupAttributes group;
            group.groupId = "Matrix" + juce::String (j);
            group.groupName = group.groupId;
            group.automatable = false;
            configuration.modMatrixDescriptor->addToParameterLayout (layout, false, group);
        }

        // Taking the shorter of the two lists skips any type that has no instance count, and any
        // count that has no descriptor.
        const auto numTypes = juce::jmin (configuration.modulatorDescriptors.size(),
                                          static_cast<int> (configuration.instanceCounts.size()));
        for (int i = 0; i < numTypes; ++i)
        {
            auto* modulator = configuration.modulatorDescriptors[i];
            for (int k = 0; k < configuration.instanceCounts[static_cast<size_t> (i)]; ++k)
            {
                ProcessorDescriptor::ParameterGroupAttributes group;
                // The parts are joined without a separator: an identifier env in matrix 1,
                // instance 0 gives env10.
                group.groupId = modulator->identifier.toString() + juce::String (j) + juce::String (k);
                group.groupName = group.groupId;
                group.automatable = true;
                modulator->addToParameterLayout (layout, false, group);
            }
        }
    }

    return layout;
}

void ConfigurationDescriptor::addNonAudioParameters (juce::ValueTree& state) const
{
    // Only the descriptors registered through addToParameterLayout are visited, in the order they
    // were added.
    for (const auto* descriptor : registeredDescriptors)
        descriptor->addNonAudioParameters (state);
}

} // namespace zod
