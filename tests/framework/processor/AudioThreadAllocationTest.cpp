// The audio-thread work of the framework allocates nothing: binding block reads, the modulation
// engine, parameter notifications reaching the bindings, and the transport snapshot.
#include <gtest/gtest.h>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StubModulator.h"
#include "tests/support/TestPlayHead.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::parameters::ProcessorParameters;
using zod::parameters::ProcessorParametersLite;

namespace
{
// Length of every long block, and also the maximum block size the spec prepares. The 37-sample
// blocks in the first test therefore stay within what was prepared.
constexpr int allocationBlockSize = 512;

// Fixture that prepares the processor, its modulation manager, two FX-section bindings and one
// plain-section binding, with assignments and a running transport. processBlock then runs one
// block of audio-thread work. The bindings are declared after processor and manager, so both
// already exist when the bindings are constructed.
struct RealTimeFixture
{
    RealTimeFixture()
    {
        // Three sources: source 0 gets a ramp and sources 1 and 2 get fixed values, so blocks
        // carry both ramping and constant modulation.
        auto stub = std::make_unique<StubModulator> (3);
        stub->setRamp (0, 0.001f);
        stub->setValue (1, 0.7f);
        stub->setValue (2, -0.3f);
        manager.replaceModulationProcessor (std::move (stub));
        processor.setPlayHead (&playHead);
        playHead.setBpm (120.0).setTimeInSamples (0).setPpqPosition (0.0).setTimeSignature (4, 4).setPlaying (true);

        // 48 kHz, at most 512 samples, two channels. The manager and every binding are prepared
        // with this same spec.
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) allocationBlockSize, 2 };
        manager.prepare (spec);
        manager.setModulationReplaceParameter (true);

        for (auto* binding : { &fx0, &fx1 })
        {
            // Each binding is forced to take the current parameter values before it is prepared.
            binding->forceUpdate();
            binding->prepare (spec);
        }
        plain.prepare (spec);

        // Sources for some destinations of both instances, one of them inverted.
        auto& tree = processor.parameters;
        // A choice of 1 selects source 0, 2 selects source 1 and 3 selects source 2. Destination 4
        // has a minimum above its maximum, which inverts its modulation.
        setValue (tree, "assignationAssign0", 1.0f);
        setValue (tree, "assignationAssign4", 2.0f);
        setValue (tree, "assignationMin4", 0.9f);
        setValue (tree, "assignationMax4", 0.1f);
        setValue (tree, "assignationAssign11", 3.0f);
        setValue (tree, "fxsync1", 1.0f);
    }

    // playHead is declared after processor, so it is destroyed first. Clearing the pointer here
    // means the processor never holds a pointer to a destroyed play head.
    ~RealTimeFixture() { processor.setPlayHead (nullptr); }

    // One block of everything the audio thread does with the framework.
    void processBlock (int n)
    {
        // The snapshot is stored before the play head advances, so each block reads the position
        // at its own start. Modulations are generated before any binding reads them.
        processor.storePlayheadInformation (n);
        playHead.advance (n);
        manager.generateModulations (n);

        for (auto* binding : { &fx0, &fx1 })
        {
            // Every result is added into sink, which the first test checks is finite, so each read
            // is used. Here the last sample, n - 1, of each slider is added.
            for (int s = 0; s < fx::numSliders; ++s)
                sink += binding->getModulated ((fx::Sliders) s, (size_t) n, 0).getSample (0, n - 1);

            // The same time parameters are read with the final flag true and then false; the first
            // call's channel 1 is summed and the second call's channel 0.
            sink += binding->getTimeBuffer (fx::sync, fx::freeTime, fx::syncTime, processor.bpm.load(), n, true).getSample (1, 0);
            sink += binding->getTimeBuffer (fx::sync, fx::freeTime, fx::syncTime, processor.bpm.load(), n, false).getSample (0, 0);
            // dry and wet are fixture members, so they are filled again on every block instead of
            // being made per call.
            binding->fillDryWetAsGains (dry, wet, fx::dry, fx::wet, fx::link, fx::mix, n, -48.0f);
            sink += dry.getSample (0, 0) + wet.getSample (1, 0);

            // The smoothed buffer of fx::on is updated before its boolean buffer fills the block.
            binding->updateSmoothParameterBuffer (fx::on);
            sink += binding->getSmoothBooleanBuffer (fx::on).fillBlock ((size_t) n).getSample (0, 0);
            sink += binding->consumeChoiceChanged (fx::mode) ? 1.0f : 0.0f;
            sink += binding->getChoiceIndex (fx::mode);
        }

        sink += plain.getSmoothParameterBuffer (plain::alpha).fillBlock ((size_t) n).getSample (0, 0);
        sink += plain.getParameter (plain::beta) + (float) plain.getParameter (plain::delta);
    }

    TestProcessor processor;
    zod::synth::ModulationManager& manager = processor.modulationManager;
    TestPlayHead playHead;
    ProcessorParametersLite<FxSection> fx0 { processor.getTestConfiguration().fxSection, processor.parameters, nullptr, "0", &manager };
    ProcessorParametersLite<FxSection> fx1 { processor.getTestConfiguration().fxSection, processor.parameters, nullptr, "1", &manager };
    // The plain binding has no suffix and no modulation manager, so its values are read without
    // modulation.
    ProcessorParameters<PlainSection> plain { processor.getTestConfiguration().plainSection, processor.parameters, nullptr, {}, nullptr };
    juce::dsp::AudioBlock<float> dry, wet;
    float sink = 0.0f;
};
} // namespace

TEST (AudioThreadAllocation, BlockProcessingAllocatesNothing)
{
    RealTimeFixture f;
    f.processBlock (allocationBlockSize); // first block: every ramp starts

    // Only the 50 loop blocks are counted. Fixture construction and the first block, where every
    // ramp starts, happen before the counter exists.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        f.processBlock (i % 2 == 0 ? allocationBlockSize : 37);

    EXPECT_EQ (counter.getAllocations(), 0u);
    EXPECT_TRUE (std::isfinite (f.sink));
}

TEST (AudioThreadAllocation, NotificationsReachTheBindingsWithoutAllocating)
{
    RealTimeFixture f;
    auto& tree = f.processor.parameters;
    f.processBlock (allocationBlockSize);

    // Parameter objects and their IDs as the host's notifications carry them, fetched beforehand.
    std::vector<std::pair<juce::RangedAudioParameter*, juce::String>> targets;
    // The IDs cover both FX instances, the plain parameters and assignment parameters, including
    // destination 7, which the fixture leaves unassigned.
    for (auto* id : { "fxmix0", "fxcutoff1", "fxon1", "fxmode0", "beta", "delta", "assignationAssign4",
                      "assignationMin4", "assignationAssign7" })
        targets.emplace_back (tree.getParameter (id), id);

    ScopedAllocationCounter counter;
    for (int round = 0; round < 20; ++round)
    {
        // The value cycles through 0, 0.25, 0.5, 0.75 and 1. For example, round 7 gives 7 % 5 = 2
        // and 2 / 4 = 0.5.
        const auto normalised = (float) (round % 5) / 4.0f;
        for (auto& [parameter, id] : targets)
        {
            // The bindings' own listener, then the whole notification path from a host change.
            f.fx0.parameterChanged (id, parameter->convertFrom0to1 (normalised));
            f.fx1.parameterChanged (id, parameter->convertFrom0to1 (normalised));
            parameter->setValueNotifyingHost (normalised);
        }
        // A full block after each round reads the changed values through the audio-thread path
        // inside the count.
        f.processBlock (allocationBlockSize);
    }

    EXPECT_EQ (counter.getAllocations(), 0u);
}
