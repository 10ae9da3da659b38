#pragma once

#include "framework/zod_parameters/ParameterDescriptors.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <memory>
#include <vector>

namespace zod
{

// Base of a product configuration: turns the product's sections into the host parameter
// catalogue and registers the modulation destinations on the way.
class ConfigurationDescriptor
{
public:
    using ParameterLayout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using ProcessorDescriptor = zod::parameters::ProcessorDescriptor;

    ConfigurationDescriptor (juce::String const& name,
                             std::unique_ptr<zod::synth::ModulationsConfiguration> configuration,
                             int matrixCount);
    virtual ~ConfigurationDescriptor();

    // The product adds its sections here, in catalogue order, through addToParameterLayout.
    virtual void createParameterLayout (ParameterLayout& layout) = 0;

    // The whole catalogue. It advances the sections' instance counters, so only the first call
    // builds it; any later call returns an empty layout.
    virtual ParameterLayout createParameterLayout();

    void addToParameterLayout (ProcessorDescriptor* descriptor,
                               ParameterLayout& layout,
                               bool noIndexSuffix,
                               ProcessorDescriptor::ParameterGroupAttributes const& group);

    // Adds the defaults of missing non-automatable values of every registered section.
    void addNonAudioParameters (juce::ValueTree& state) const;

    bool hasCreatedParameterLayout() const noexcept { return layoutCreated; }

    std::unique_ptr<zod::synth::ModulationsConfiguration> modulationsConfiguration;
    std::vector<juce::String> destinationIds;
    juce::StringArray destinationLabels;
    std::vector<zod::parameters::SliderDescriptor<float>> destinationSliders;
    std::vector<ProcessorDescriptor*> registeredDescriptors;
    juce::String configurationName;
    int matrixCount = 1;

private:
    bool layoutCreated = false;

    JUCE_DECLARE_NON_COPYABLE (ConfigurationDescriptor)
};

} // namespace zod
