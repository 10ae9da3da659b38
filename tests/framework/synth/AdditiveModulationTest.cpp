// The additive path: modulation added to a parameter in its range's normalised space.
#include <gtest/gtest.h>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/StubModulator.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::synth::ModulationManager;

namespace
{
juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer, std::initializer_list<float> values)
{
    buffer.setSize (2, (int) values.size());
    int i = 0;
    for (auto v : values)
    {
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, -7.0f);
        ++i;
    }
    return juce::dsp::AudioBlock<float> (buffer);
}
} // namespace

TEST (AdditiveModulation, AddsInNormalisedSpaceAndClamps)
{
    const juce::NormalisableRange<float> linear (0.0f, 10.0f);
    const juce::NormalisableRange<float> skewed (0.0f, 100.0f, 0.0f, 0.5f);

    struct Case
    {
        const juce::NormalisableRange<float>* range;
        std::initializer_list<float> parameter, modulation, expected;
        bool ramping;
    };
    const Case cases[] = {
        // A ramp: every sample moves by its own modulation value.
        { &linear, { 2.0f, 4.0f, 6.0f }, { 0.1f, 0.7f, -0.9f }, { 3.0f, 10.0f, 0.0f }, true },
        // No ramp: the first value is taken for the whole block.
        { &linear, { 5.0f, 9.0f, 9.0f }, { 0.1f, -0.2f, 0.6f }, { 6.0f, 3.0f, 10.0f }, false },
        { &skewed, { 25.0f, 25.0f }, { 0.25f, -0.75f }, { 56.25f, 0.0f }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> p, m;
        auto parameter = blockOf (p, c.parameter);
        auto modulation = blockOf (m, c.modulation);
        ModulationManager::modulateParameter (parameter.getSingleChannelBlock (0), modulation.getSingleChannelBlock (0),
                                              *c.range, c.ramping);
        int i = 0;
        for (auto e : c.expected)
            EXPECT_NEAR (p.getSample (0, i++), e, 1.0e-4f) << "ramping " << c.ramping << " sample " << i - 1;
    }
}

TEST (AdditiveModulation, AssignedSourceEntersAsUnipolarThroughTheMatrix)
{
    TestProcessor processor;
    auto& manager = processor.modulationManager;
    auto stub = std::make_unique<StubModulator> (3);
    auto* source = stub.get();
    manager.replaceModulationProcessor (std::move (stub));
    manager.prepare ({ 48000.0, 64, 2 });
    // Replace mode stays off here.

    zod::parameters::ProcessorParametersLite<FxSection> fx (processor.getTestConfiguration().fxSection, processor.parameters,
                                                            nullptr, "0", &manager);
    fx.forceUpdate();
    fx.prepare ({ 48000.0, 64, 2 });
    setValue (processor.parameters, "assignationAssign4", 2.0f); // mix <- source 1
    setValue (processor.parameters, "fxmix0", 0.2f);
    fx.forceUpdate();

    // A cleared bipolar flag maps the source -0.6 to (x + 1) / 2 = 0.2, added to the mix of 0.2.
    source->setValue (1, -0.6f);
    manager.generateModulations (64);
    ASSERT_TRUE (manager.isModulated (4));
    const auto block = fx.getModulated (fx::mix, 64, 0);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (block.getSample (ch, 63), 0.4f, 1.0e-5f) << ch;

    // A one-sample block counts as not ramping.
    manager.generateModulations (1);
    EXPECT_NEAR (fx.getModulated (fx::mix, 1, 0).getSample (0, 0), 0.4f, 1.0e-5f);
    EXPECT_FALSE (manager.isModulated (3));
}
