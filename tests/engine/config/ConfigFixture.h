#pragma once

#include "support/NullAudioProcessor.h"
#include <JuceHeader.h>

#include "engine/Config.h"

#include <memory>

namespace config_test
{
// The modulation set-up the plug-in factory uses: one empty modulator type, seven instances, mode 1.
inline std::unique_ptr<zod::synth::ModulationsConfiguration> makeKinoraModulations()
{
    juce::OwnedArray<zod::parameters::ProcessorDescriptor> modulators;
    modulators.add (new zod::parameters::ProcessorDescriptor());
    std::vector<int> counts { 7 };

    return std::make_unique<zod::synth::ModulationsConfiguration> (
        modulators, counts, 1, std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>(), 0,
        zod::synth::SampleAndHoldDescriptor());
}

// A bare processor carrying the configuration's catalogue, standing in for the plug-in's processor.
class CatalogueHost : public NullAudioProcessor
{
public:
    explicit CatalogueHost (KinoraConfiguration& configuration)
        : parameters (*this, nullptr, "KinoraVastel", configuration.createParameterLayout())
    {
        configuration.addNonAudioParameters (parameters.state);
    }

    const juce::String getName() const override { return "CatalogueHost"; }

    juce::AudioProcessorValueTreeState parameters;
};

struct CatalogueFixture
{
    KinoraConfiguration configuration { "KinoraVastel", makeKinoraModulations() };
    CatalogueHost host { configuration };
};
} // namespace config_test
