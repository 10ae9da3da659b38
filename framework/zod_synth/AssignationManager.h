#pragma once

#include <JuceHeader.h>

#include "framework/zod_parameters/NonAudioParameters.h"
#include "framework/zod_parameters/ProcessorParameters.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "framework/zod_synth/ModulationMatrix.h"
#include "framework/zod_synth/ModulationsConfiguration.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace zod::synth
{

// Which source drives each destination, and within which minimum and maximum.
class AssignationManagerInterface
{
public:
    virtual ~AssignationManagerInterface() = default;
    // The audio thread reads and updates the assignations at every block.
    ZOD_FORK_FREE_NEW

    // Rewrites the matrix's amounts from the assignments; audio thread, once per block.
    virtual void updateMatrix (ModulationMatrix* matrix) = 0;
    virtual std::vector<int>& getModulatorAssignations (int source) = 0;
    // The source driving the destination, or -1 for none.
    virtual int getAssignation (int destination) = 0;
    virtual float getMin (int destination) = 0;
    virtual float getMax (int destination) = 0;
    // Any thread: a count that moves on whenever an assignment, minimum or maximum may have changed,
    // so that a reader may skip the work while it stays; none where changes are not counted.
    virtual std::optional<uint32_t> getChangeCount() const noexcept { return std::nullopt; }
};

// One source per destination, chosen by its "assignationAssign" choice (0 none, k source k - 1),
// scaled into its "assignationMin" .. "assignationMax". Every answer comes from lock-free mirrors.
class MappingMatrixAssignationManager : public AssignationManagerInterface
{
public:
    using Binding = zod::parameters::ProcessorParametersLite<MappingMatrixAssignationDescriptor>;

    MappingMatrixAssignationManager (juce::AudioProcessorValueTreeState& state, ModulationsConfiguration const& configuration);
    ~MappingMatrixAssignationManager() override = default;

    void updateMatrix (ModulationMatrix* matrix) override;
    std::vector<int>& getModulatorAssignations (int source) override;
    int getAssignation (int destination) override;
    float getMin (int destination) override;
    float getMax (int destination) override;
    std::optional<uint32_t> getChangeCount() const noexcept override { return changes.load (std::memory_order_acquire); }

    ModulationsConfiguration const& configuration;
    // Per source, one entry per destination: 1 once that destination's choice has named the source.
    std::vector<std::vector<int>> modulatorAssignations;
    // One binding per destination; owners call forceUpdate on each after setting the state as a whole.
    juce::OwnedArray<Binding> assignationParameters;
    juce::OwnedArray<zod::parameters::ParameterCallbackManager> callbacks;

private:
    Binding* binding (int destination) const;

    std::vector<int> noAssignations;
    // Moved on by every binding's mirrors.
    std::atomic<uint32_t> changes { 0 };

    JUCE_DECLARE_NON_COPYABLE (MappingMatrixAssignationManager)
};

namespace assignation
{
    enum Sliders { amount = 0, numSliders };
    enum Booleans { bipolar = 0, numBooleans };
    enum Choices : int {};
    enum IntValues { destination = 0, numIntValues };
} // namespace assignation

// One general assignment slot: an amount, a bipolar flag and the destination it drives (negative: free).
class AssignationDescriptor : public zod::parameters::ProcessorDescriptor
{
public:
    using SliderEnum = assignation::Sliders;
    using BooleansEnum = assignation::Booleans;
    using ChoicesEnum = assignation::Choices;

    AssignationDescriptor();
};

// numModulators x assignationMode slots, source-major; each slot names one destination.
class AssignationManager : public AssignationManagerInterface
{
public:
    using Binding = zod::parameters::ProcessorParameters<AssignationDescriptor>;

    AssignationManager (juce::AudioProcessorValueTreeState& state, ModulationsConfiguration const& configuration);
    ~AssignationManager() override = default;

    void updateMatrix (ModulationMatrix* matrix) override;
    std::vector<int>& getModulatorAssignations (int source) override;
    int getAssignation (int) override { return 0; }
    float getMin (int) override { return 0.0f; }
    float getMax (int) override { return 0.0f; }

    ModulationsConfiguration const& configuration;
    std::vector<std::vector<int>> modulatorAssignations;
    juce::OwnedArray<Binding> assignationParameters;

private:
    std::vector<int> noAssignations;

    JUCE_DECLARE_NON_COPYABLE (AssignationManager)
};

} // namespace zod::synth
