#pragma once

#include <JuceHeader.h>

#include "framework/zod_parameters/ProcessorParameters.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <vector>

namespace zod::synth
{

// Amount and bipolar flag of every (destination, source) pair; rows are destinations, columns sources.
class ModulationMatrix
{
public:
    explicit ModulationMatrix (ModulationsConfiguration const& configuration);
    virtual ~ModulationMatrix() = default;
    // The audio thread updates the matrix at every block.
    ZOD_FORK_FREE_NEW

    virtual void update() {}
    virtual void prepare (juce::dsp::ProcessSpec const&) {}
    // Every amount back to 0.
    virtual void reset();

    // Resizes both tables, keeping the amounts that overlap, and sets every bipolar flag.
    void generateMatrix (int rows, int columns);

    // True: the source's -1..1 signal acts unchanged; false: it acts as (x + 1) / 2.
    zod::dsp::fork_free::Vector<zod::dsp::fork_free::Vector<bool>> bipolar;
    // 0 means the source does not act on the destination.
    zod::dsp::fork_free::Vector<zod::dsp::fork_free::Vector<float>> amounts;
    ModulationsConfiguration const& configuration;

    JUCE_DECLARE_NON_COPYABLE (ModulationMatrix)
};

// The matrix driven by one weight parameter per pair (-1..1), read once per block.
class ModulationMatrixWithParameters : public ModulationMatrix
{
public:
    ModulationMatrixWithParameters (ModulationsConfiguration const& configuration,
                                    juce::AudioProcessorValueTreeState& state);

    // Hides the base's: also points every pair at its weight parameter.
    void generateMatrix (int rows, int columns);

    void update() override;
    void prepare (juce::dsp::ProcessSpec const&) override {}
    // Sets every weight, through the host, to normalised 0: the bottom of its -1..1 range.
    void reset() override;

    zod::parameters::ProcessorParameters<ModMatrixDescriptor> matrixParameters;
    std::vector<std::vector<juce::AudioParameterFloat*>> weights;
};

} // namespace zod::synth
