/*
 * Times one modulation block of the test product. First the manager generates modulations from a
 * stub with three outputs. Then two FxSection bindings, one for instance "0" and one for instance
 * "1", each read every slider modulated. The setup order matters. The stub replaces the modulation
 * processor before prepare. Every other destination gets an assignment. The bindings and the
 * matrix's assignation parameters are force-updated before the loop, so the timed reads already
 * see the assignments.
 */
#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/StubModulator.h"
#include "tests/support/TestProduct.h"

#include <benchmark/benchmark.h>

// One block of the modulation engine (matrix update, source, one meter per destination) followed
// by a modulated read of every slider of two section instances, half of them assigned.
namespace
{
void BM_ModulatedBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) blockSize, 2 };

    test_product::TestProcessor processor;
    auto& manager = processor.modulationManager;
    auto stub = std::make_unique<StubModulator> (3);
    // Output 0 gets a slope of 1/blockSize, which is 1/64 or 1/512 for the two arguments. Outputs
    // 1 and 2 hold 0.3 and 0.8.
    stub->setRamp (0, 1.0f / (float) blockSize);
    stub->setValue (1, 0.3f);
    stub->setValue (2, 0.8f);
    manager.replaceModulationProcessor (std::move (stub));
    manager.prepare (spec);
    manager.setModulationReplaceParameter (true);

    using Binding = zod::parameters::ProcessorParametersLite<test_product::FxSection>;
    auto& section = processor.getTestConfiguration().fxSection;
    Binding first (section, processor.parameters, nullptr, "0", &manager);
    Binding second (section, processor.parameters, nullptr, "1", &manager);

    const int numDestinations = 2 * test_product::numFxSliders;
    // Only even destinations are assigned, half of 2 × numFxSliders. For d = 0, 2, 4 the values
    // are 1, 3 and 2, then the cycle repeats. Odd destinations stay unassigned.
    for (int d = 0; d < numDestinations; d += 2)
        test_product::setValue (processor.parameters, "assignationAssign" + juce::String (d), (float) (1 + d % 3));

    for (auto* binding : { &first, &second })
    {
        binding->forceUpdate();
        binding->prepare (spec);
    }

    // Pushes the assignments set above into the matrix's parameter bindings, so the first timed
    // block does not pay for that update.
    for (auto* binding : dynamic_cast<zod::synth::MappingMatrixAssignationManager*> (manager.getAssignationManager())->assignationParameters)
        binding->forceUpdate();

    for (auto _ : state)
    {
        manager.generateModulations (blockSize);
        for (auto* binding : { &first, &second })
            for (int s = 0; s < test_product::fx::numSliders; ++s)
                benchmark::DoNotOptimize (binding->getModulated ((test_product::fx::Sliders) s, (size_t) blockSize, 0).getChannelPointer (0));
    }

    // Counted as one block's samples per iteration, although each iteration makes 2 × numSliders
    // modulated reads.
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_ModulatedBlock)->Arg (64)->Arg (512);
