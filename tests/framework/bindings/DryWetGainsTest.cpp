// Dry and wet gains from a section's level sliders, or from one mix when they are linked.
#include <gtest/gtest.h>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::parameters::ProcessorParametersLite;

namespace
{
// Sets the given parameters, refreshes the binding's values with forceUpdate, then prepares at
// 44100 Hz, 128 samples, 2 channels.
struct DryWetFixture
{
    DryWetFixture (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (auto [id, v] : values)
            setValue (processor.parameters, id, v);
        fx.forceUpdate();
        fx.prepare ({ 44100.0, 128, 2 });
    }

    void fill (int n = 128)
    {
        // −48 dB is passed as the off level. The tests show that a level at it gives a gain of 0.
        fx.fillDryWetAsGains (dry, wet, fx::dry, fx::wet, fx::link, fx::mix, n, -48.0f);
    }

    TestProcessor processor;
    ProcessorParametersLite<FxSection> fx { processor.getTestConfiguration().fxSection, processor.parameters, nullptr, "0", nullptr };
    juce::dsp::AudioBlock<float> dry, wet;
};

// ASSERTs stop at the first wrong sample, so one bad block reports once rather than for each of
// its 256 samples.
void expectEverywhere (const juce::dsp::AudioBlock<float>& block, float expected, const char* what)
{
    ASSERT_EQ (block.getNumChannels(), 2u) << what;
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (block.getSample ((int) ch, (int) i), expected) << what << " ch " << ch << " sample " << i;
}
} // namespace

TEST (DryWetGains, LinkedMixSplitsIntoComplementaryGains)
{
    // With the link on, the gains come from mix alone: wet 0.25 and dry 1 − 0.25 = 0.75. Both
    // levels sit at the off level, so the sliders play no part.
    DryWetFixture f ({ { "fxlink0", 1.0f }, { "fxmix0", 0.25f }, { "fxdry0", -48.0f }, { "fxwet0", -48.0f } });
    f.fill();
    expectEverywhere (f.wet, 0.25f, "wet");
    expectEverywhere (f.dry, 0.75f, "dry");
}

TEST (DryWetGains, UnlinkedLevelsConvertFromDecibelsAndSilenceAtTheOffLevel)
{
    struct Case { float db; bool silent; };
    for (auto c : { Case { -48.0f, true }, Case { -47.9f, false }, Case { 0.0f, false }, Case { -6.0f, false } })
    {
        DryWetFixture f ({ { "fxdry0", c.db }, { "fxwet0", c.db } });
        // The expected gain is built from the stored value read back, not from the value
        // requested.
        const auto stored = getValue (f.processor.parameters, "fxdry0");
        ASSERT_NEAR (stored, c.db, 1.0e-4f);
        f.fill();
        // Decibels to gain: 10^(dB/20). For example, −6 dB gives about 0.501, and −47.9 dB gives
        // about 0.004 rather than silence.
        const auto gain = c.silent ? 0.0f : std::pow (10.0f, stored * 0.05f);
        expectEverywhere (f.dry, gain, "dry");
        expectEverywhere (f.wet, gain, "wet");
    }

    DryWetFixture f ({ { "fxdry0", -47.9f } });
    f.fill();
    EXPECT_GT (f.dry.getSample (0, 0), 0.0f);
}

TEST (DryWetGains, DryRampKeepsAdvancingWhileLinked)
{
    DryWetFixture f ({ { "fxlink0", 1.0f } });
    setValue (f.processor.parameters, "fxdry0", -12.0f);
    for (int block = 0; block < 7; ++block)
        f.fill (128);

    // 7 x 128 samples cover the 882-sample ramp: the dry level has arrived when the link is released.
    setValue (f.processor.parameters, "fxlink0", 0.0f);
    // A single sample, taken right after the link is released.
    f.fill (1);
    // Expects 10^(−12/20), about 0.251.
    EXPECT_FLOAT_EQ (f.dry.getSample (0, 0), std::pow (10.0f, -12.0f * 0.05f));
}
