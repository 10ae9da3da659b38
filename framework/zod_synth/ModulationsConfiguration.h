#pragma once

#include "framework/zod_parameters/ParameterDescriptors.h"
#include "framework/zod_parameters/ValueText.h"

#include <memory>
#include <vector>

namespace zod::synth
{

// Per-destination assignment parameters: minimum, maximum and source choice.
class MappingMatrixAssignationDescriptor : public zod::parameters::ProcessorDescriptor
{
public:
    enum Sliders { assignationMin = 0, assignationMax, numSliders };
    enum Choices { assignationAssign = 0, numChoices };

    MappingMatrixAssignationDescriptor();
};

// Weights of the parameter-driven matrix, one per (source, destination) pair, plus
// sample-and-hold toggles.
class ModMatrixDescriptor : public zod::parameters::ProcessorDescriptor
{
public:
    ModMatrixDescriptor (int numWeights, int numToggles);
};

class SampleAndHoldDescriptor : public zod::parameters::ProcessorDescriptor
{
public:
    enum Sliders { sampleAndHoldClockRate = 0, sampleAndHoldClockRateSync, glide, numSliders };
    enum Booleans { sampleAndHoldSync = 0, numBooleans };

    SampleAndHoldDescriptor();
};

// Static description of a product's modulation: sources, assignation mode and the
// destinations that the parameter catalogue registers.
class ModulationsConfiguration
{
public:
    ModulationsConfiguration (juce::OwnedArray<zod::parameters::ProcessorDescriptor>& modulatorDescriptors,
                              std::vector<int>& instanceCounts,
                              int assignationMode,
                              std::unique_ptr<zod::parameters::ProcessorDescriptor> assignationDescriptor,
                              int sampleAndHoldCount,
                              SampleAndHoldDescriptor const& sampleAndHold);
    ~ModulationsConfiguration();

    // A destination outside 0 .. numDestinations - 1 gives default attributes.
    juce::AudioParameterFloatAttributes getParameterAttribute (int destination) const;

    bool stereo = false;
    juce::OwnedArray<zod::parameters::ProcessorDescriptor> modulatorDescriptors;
    std::vector<int> instanceCounts;
    int numModulators = 0;
    int assignationMode = 0;
    std::unique_ptr<zod::parameters::ProcessorDescriptor> assignationDescriptor;
    int sampleAndHoldCount = 0;
    SampleAndHoldDescriptor sampleAndHoldDescriptor;
    std::unique_ptr<zod::parameters::ProcessorDescriptor> modMatrixDescriptor;
    std::vector<juce::String> destinationNames;
    std::vector<juce::NormalisableRange<float>> destinationRanges;
    std::vector<juce::AudioParameterFloatAttributes> destinationAttributes;
    // How each destination reads typed text (parallel to destinationAttributes).
    std::vector<zod::parameters::ValueTextReader> destinationReaders;
    int numDestinations = 0;

    JUCE_DECLARE_NON_COPYABLE (ModulationsConfiguration)
};

} // namespace zod::synth
