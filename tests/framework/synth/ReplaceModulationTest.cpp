// Replace-mode modulation: an assigned destination takes its source scaled into its minimum..maximum,
// clamped to 0..1 and converted into the slider's own range; the destination meters follow.
#include <gtest/gtest.h>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/StubModulator.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::parameters::ProcessorParametersLite;

namespace
{
// Used both as the prepared maximum and as the usual generate size. The sub-block test reads
// samples 100..149, so it must stay at least 150.
constexpr int replaceBlockSize = 256;

// Destinations of the first Fx instance are its slider indices; the second instance follows.
int destinationOf (fx::Sliders slider, int instance = 0) { return instance * numFxSliders + (int) slider; }

// Appends the destination number to a parameter stem, e.g. "assignationMin" and 3 give
// "assignationMin3".
juce::String destinationId (const char* stem, int destination) { return juce::String (stem) + juce::String (destination); }

// The stub source is installed before prepare, so prepare reaches the stub and the setup test can
// inspect its prepared spec. Replace mode is switched on last. fx is Fx instance "0" wired to the
// manager, and plainTwin reads the same tree with no manager, giving the unmodulated reference.
struct ModulationFixture
{
    ModulationFixture()
    {
        auto stub = std::make_unique<StubModulator> (3);
        source = stub.get();
        manager.replaceModulationProcessor (std::move (stub));
        manager.prepare ({ 48000.0, (juce::uint32) replaceBlockSize, 2 });
        manager.setModulationReplaceParameter (true);

        fx.forceUpdate();
        fx.prepare ({ 48000.0, (juce::uint32) replaceBlockSize, 2 });
        plainTwin.forceUpdate();
        plainTwin.prepare ({ 48000.0, (juce::uint32) replaceBlockSize, 2 });
    }

    void assign (int destination, int source, float min = 0.0f, float max = 1.0f)
    {
        // The assign choice stores source + 1 because choice 0 is "NONE". Source 0 is written as
        // 1, and -1 would unassign.
        setValue (tree, destinationId ("assignationAssign", destination), (float) (source + 1));
        setValue (tree, destinationId ("assignationMin", destination), min);
        setValue (tree, destinationId ("assignationMax", destination), max);
    }

    void unassign (int destination) { setValue (tree, destinationId ("assignationAssign", destination), 0.0f); }

    // Generates the block's modulations first so the manager holds this block's source values,
    // then reads n modulated samples from offset 0.
    juce::dsp::AudioBlock<float> block (fx::Sliders slider, int n = replaceBlockSize)
    {
        manager.generateModulations (n);
        return fx.getModulated (slider, (size_t) n, 0);
    }

    float level (int destination) { return manager.getDataSource (destination)->value.load(); }

    const juce::NormalisableRange<float>& rangeOf (fx::Sliders slider)
    {
        return processor.getTestConfiguration().fxSection.sliders[(size_t) slider].range;
    }

    TestProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.parameters;
    zod::synth::ModulationManager& manager = processor.modulationManager;
    StubModulator* source = nullptr;
    ProcessorParametersLite<FxSection> fx { processor.getTestConfiguration().fxSection, tree, nullptr, "0", &manager };
    // The same section without modulation: what the smoothed values alone would be.
    ProcessorParametersLite<FxSection> plainTwin { processor.getTestConfiguration().fxSection, tree, nullptr, "0", nullptr };
};

// The non-empty assert stops an empty block from passing with no samples checked.
void expectConstant (const juce::dsp::AudioBlock<float>& block, float expected, float tolerance)
{
    ASSERT_GT (block.getNumSamples(), 0u);
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            ASSERT_NEAR (block.getSample ((int) ch, (int) i), expected, tolerance) << "ch " << ch << " sample " << i;
}

struct ReplaceCase
{
    fx::Sliders slider;
    float min, max, sourceValue;
    // The 0..1 proportion after scaling into min..max and clamping, before conversion into the
    // slider's own range.
    float expectedProportion;
};
} // namespace

TEST (ReplaceModulation, AssignedDestinationFollowsItsSourceInItsOwnRange)
{
    // Traced: inverted 0.8..0.2 with source 0.25 gives 0.25 × (0.2 − 0.8) + 0.8 = 0.65. Source 1.5
    // in 0..1 clamps to 1. Source -2 in 0.5..1 gives -0.5, clamped to 0. Source 1 in 0.25..0.75
    // gives 0.75.
    const ReplaceCase cases[] = {
        { fx::mix, 0.2f, 0.8f, 0.5f, 0.5f },
        { fx::mix, 0.0f, 1.0f, 0.25f, 0.25f },
        { fx::mix, 0.8f, 0.2f, 0.25f, 0.65f },    // inverted range: a rising source lowers the value
        { fx::mix, 0.0f, 1.0f, 1.5f, 1.0f },      // clamped before conversion
        { fx::mix, 0.5f, 1.0f, -2.0f, 0.0f },
        { fx::freeTime, 0.0f, 1.0f, 0.5f, 0.5f }, // 1..2000 ms
        { fx::cutoff, 0.0f, 1.0f, 0.5f, 0.5f },   // exponential 20..20000 Hz: 632 Hz
        { fx::dry, 0.25f, 0.75f, 1.0f, 0.75f },   // -48..0 dB
        { fx::syncTime, 0.0f, 1.0f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        ModulationFixture f;
        f.assign (destinationOf (c.slider), 1, c.min, c.max);
        f.source->setValue (1, c.sourceValue);

        const auto expected = f.rangeOf (c.slider).convertFrom0to1 (c.expectedProportion);
        SCOPED_TRACE (testing::Message() << "slider " << (int) c.slider << " min " << c.min << " max " << c.max
                                         << " source " << c.sourceValue << " expected " << expected);
        // The relative part covers large values such as frequencies, and the absolute part covers
        // values near zero.
        expectConstant (f.block (c.slider), expected, std::abs (expected) * 1.0e-5f + 1.0e-5f);
    }

    ModulationFixture f;
    f.assign (destinationOf (fx::cutoff), 0);
    f.source->setValue (0, 0.5f);
    // The midpoint of an exponential 20..20000 Hz range is 20 × sqrt(1000), about 632.46 Hz.
    EXPECT_NEAR (f.block (fx::cutoff).getSample (0, 0), 20.0f * std::sqrt (1000.0f), 0.01f);
}

TEST (ReplaceModulation, OnlyTheAssignedInstanceAndSourceAct)
{
    ModulationFixture f;
    // A second Fx instance on the same tree and manager; its destinations follow the first
    // instance's, as destinationOf gives.
    ProcessorParametersLite<FxSection> second (f.processor.getTestConfiguration().fxSection, f.tree, nullptr, "1", &f.manager);
    second.forceUpdate();
    second.prepare ({ 48000.0, (juce::uint32) replaceBlockSize, 2 });

    f.assign (destinationOf (fx::mix, 1), 2);
    f.source->setValue (0, 0.1f);
    f.source->setValue (2, 0.9f);

    f.manager.generateModulations (replaceBlockSize);
    // Source 2 at 0.9 reaches only the second instance's mix. The first instance keeps its
    // unmodulated 0.5 exactly, although source 0 is set to 0.1.
    expectConstant (second.getModulated (fx::mix, replaceBlockSize, 0), 0.9f, 1.0e-6f);
    expectConstant (f.fx.getModulated (fx::mix, replaceBlockSize, 0), 0.5f, 0.0f);
}

TEST (ReplaceModulation, NoneLeavesTheSmoothedValuesUntouched)
{
    ModulationFixture f;
    f.source->setValue (0, 1.0f);
    // Starting a ramp makes the first and last samples differ, so bit-equality with the plain twin
    // shows the smoothed values pass through unchanged rather than being replaced by a constant.
    setValue (f.tree, "fxmix0", 0.9f); // a ramp is running

    const auto modulated = f.block (fx::mix);
    const auto smoothed = f.plainTwin.getModulated (fx::mix, replaceBlockSize, 0);
    ASSERT_NE (modulated.getSample (0, 0), modulated.getSample (0, replaceBlockSize - 1));

    for (int i = 0; i < replaceBlockSize; ++i)
        ASSERT_EQ (modulated.getSample (0, i), smoothed.getSample (0, i)) << i;

    auto direct = f.plainTwin.getModulated (fx::mix, 4, 0);
    // With no source, modulateSmoothParameter reports false and the destination is not flagged as
    // modulated.
    EXPECT_FALSE (f.manager.modulateSmoothParameter (direct, 0, destinationOf (fx::mix), f.rangeOf (fx::mix)));
    EXPECT_FALSE (f.manager.isModulated (destinationOf (fx::mix)));
}

TEST (ReplaceModulation, UnassigningNeverForcesTheControlToTheStartOfItsRange)
{
    ModulationFixture f;
    const auto destination = destinationOf (fx::freeTime);
    f.assign (destination, 0, 0.0f, 1.0f);
    f.source->setValue (0, 0.9f);
    EXPECT_GT (f.block (fx::freeTime).getSample (0, 0), 1500.0f);

    // Unassigned between the block's matrix update and the read, then on the next block.
    f.manager.generateModulations (replaceBlockSize);
    // Unassigning between the matrix update and the read must still give the slider's own value
    // (250 ms here), not the low end of its range. The same must hold on the next full block.
    f.unassign (destination);
    expectConstant (f.fx.getModulated (fx::freeTime, replaceBlockSize, 0), 250.0f, 1.0e-3f);
    expectConstant (f.block (fx::freeTime), 250.0f, 1.0e-3f);
}

TEST (ReplaceModulation, SubBlockRequestReadsTheSourceAtItsOffsetAndFillsEveryChannel)
{
    ModulationFixture f;
    const auto destination = destinationOf (fx::mix);
    f.assign (destination, 1);
    f.source->setRamp (1, 0.001f);
    f.manager.generateModulations (replaceBlockSize);

    juce::AudioBuffer<float> parameter (2, 50);
    parameter.clear();
    juce::dsp::AudioBlock<float> block (parameter);
    // Starts at offset 100 of the generated block. The 0.001-per-sample ramp then gives 0.001 ×
    // (100 + k), and the 0..1 mix range leaves it unchanged. Channel 1 must copy channel 0,
    // although the source runs with one channel.
    ASSERT_TRUE (f.manager.modulateSmoothParameter (block, 100, destination, f.rangeOf (fx::mix)));

    for (int k = 0; k < 50; ++k)
    {
        EXPECT_NEAR (parameter.getSample (0, k), 0.001f * (float) (100 + k), 1.0e-6f) << k;
        EXPECT_EQ (parameter.getSample (1, k), parameter.getSample (0, k)) << k;
    }
}

TEST (ReplaceModulation, BadSourceValuesNeverReachTheParameter)
{
    ModulationFixture f;
    const auto destination = destinationOf (fx::mix);
    f.assign (destination, 0);

    // NaN and both infinities must each end up as finite mix values within 0..1, with a finite
    // meter level.
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity() })
    {
        f.source->setValue (0, bad);
        const auto block = f.block (fx::mix);
        for (int i = 0; i < replaceBlockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (block.getSample (0, i))) << bad;
            ASSERT_GE (block.getSample (0, i), 0.0f);
            ASSERT_LE (block.getSample (0, i), 1.0f);
        }
        EXPECT_TRUE (std::isfinite (f.level (destination))) << bad;
    }
}

TEST (ModulationMeters, EncodeTheModulationValueAndSettle)
{
    ModulationFixture f;
    const auto assigned = destinationOf (fx::mix);
    const auto idle = destinationOf (fx::wet);
    f.assign (assigned, 0, 0.0f, 1.0f);
    f.source->setValue (0, 0.6f);

    f.manager.generateModulations (replaceBlockSize);
    // A destination without a source reads 0, shown as 0.5; attack is instant.
    EXPECT_FLOAT_EQ (f.level (idle), 0.5f);
    // The meter shows (v + 1) / 2: source 0.6 reads 0.8, and an unassigned destination reads 0,
    // giving 0.5.
    EXPECT_FLOAT_EQ (f.level (assigned), 0.8f);

    // Falling values decay over the 10 ms release.
    f.source->setValue (0, 0.2f);
    f.manager.generateModulations (replaceBlockSize);
    // One block of 256 samples at 48 kHz is about 5.3 ms, under the 10 ms release, so the level
    // sits between the old 0.8 and the new target 0.6.
    EXPECT_LT (f.level (assigned), 0.8f);
    EXPECT_GT (f.level (assigned), 0.6f);

    for (int i = 0; i < 40; ++i) // about 200 ms
        f.manager.generateModulations (replaceBlockSize);
    EXPECT_NEAR (f.level (assigned), 0.6f, 1.0e-4f);
    EXPECT_FLOAT_EQ (f.level (idle), 0.5f);
}

TEST (ModulationManagerSetup, KeepsItsSourceAndPreparesOneChannel)
{
    ModulationFixture f;
    const auto numDestinations = f.processor.getConfigurationDescriptor().modulationsConfiguration->numDestinations;
    // Two Fx instances, so valid destinations are 0 .. 2 × numFxSliders − 1; indices outside that
    // give no data source.
    ASSERT_EQ (numDestinations, 2 * numFxSliders);

    EXPECT_EQ (f.manager.getDataSource (-1), nullptr);
    EXPECT_EQ (f.manager.getDataSource (numDestinations), nullptr);
    EXPECT_NE (f.manager.getDataSource (numDestinations - 1), nullptr);

    // Passing nullptr leaves the current modulator in place.
    f.manager.replaceModulationProcessor (nullptr);
    EXPECT_EQ (f.manager.getModulator(), f.source);

    // The source is prepared with one channel even though the manager was prepared for stereo.
    EXPECT_EQ (f.source->preparedSpec.numChannels, 1u);
    EXPECT_EQ (f.source->preparedSpec.maximumBlockSize, (juce::uint32) replaceBlockSize);

    f.manager.generateModulations (100);
    EXPECT_EQ (f.source->lastGenerated, 100);
    // Longer than prepared: cut to the prepared size, never past it.
    f.manager.generateModulations (replaceBlockSize * 4);
    EXPECT_EQ (f.source->lastGenerated, replaceBlockSize);
}
