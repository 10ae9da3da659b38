// A parameter change reaches the audio thread as one linear ramp, started when the audio thread
// next reads the parameter.
#include <gtest/gtest.h>
#include <string>

#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "tests/support/TestProduct.h"

using namespace test_product;
using zod::parameters::ProcessorParameters;
using zod::parameters::ProcessorParametersLite;

namespace
{
// Every read may fill up to this many samples, and prepare is given it as the maximum block, so a
// whole 20 ms ramp at 96 kHz (1920 samples) plus its held tail fits in one read.
constexpr int maxBlock = 4096;

// A prepared binding for section suffix "0", so its parameter IDs are "fxmix0", "fxon0" and so on;
// forceUpdate runs before prepare so the smoothers start on the tree's values instead of ramping
// up from zero, as the unforced test below shows.
struct RampFixture
{
    explicit RampFixture (double sampleRate, int channels = 2)
    {
        fx.forceUpdate();
        fx.prepare ({ sampleRate, (juce::uint32) maxBlock, (juce::uint32) channels });
    }

    // Each call advances the mix ramp by n samples, so consecutive reads carry on where the
    // previous one stopped.
    juce::dsp::AudioBlock<float> readMix (int n) { return fx.getSmoothParameterBuffer (fx::mix).fillBlock ((size_t) n); }

    TestProcessor processor;
    // Declared after processor, so the tree it binds to already exists when it is built.
    ProcessorParametersLite<FxSection> fx { processor.getTestConfiguration().fxSection, processor.parameters, nullptr, "0", nullptr };
};

struct RampCase
{
    double sampleRate;
    int rampSamples;
};

class ParameterRampLength : public ::testing::TestWithParam<RampCase> {};
} // namespace

TEST_P (ParameterRampLength, OneLinearRampEndingExactlyOnTheTarget)
{
    const auto [rate, length] = GetParam();
    RampFixture f (rate);
    setValue (f.processor.parameters, "fxmix0", 0.9f);
    // The target is read back from the tree rather than taken as 0.9f, so the exact comparisons
    // hold for whatever value the parameter actually stores.
    const auto target = getValue (f.processor.parameters, "fxmix0");

    const auto block = f.readMix (maxBlock);
    // Starting from a mix of 0.5, the ramp moves by step each sample and the first filled sample
    // is already one step in: at 48 kHz towards 0.9, sample 0 is 0.5 + 0.4 / 960.
    const float step = (target - 0.5f) / (float) length;

    // All samples but the last stay strictly below the target; the last one, index length - 1,
    // must land on the target exactly, and every later sample holds it.
    for (int i = 0; i < length - 1; ++i)
    {
        ASSERT_LT (block.getSample (0, i), target) << "sample " << i;
        ASSERT_NEAR (block.getSample (0, i), 0.5f + step * (float) (i + 1), 1.0e-4f) << "sample " << i;
    }

    EXPECT_EQ (block.getSample (0, length - 1), target);
    for (int i = length; i < maxBlock; ++i)
        ASSERT_EQ (block.getSample (0, i), target);

    // Channel 1 must carry exactly the same ramp as channel 0.
    for (int i = 0; i < maxBlock; ++i)
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i));
}

// Each case is a 20 ms ramp: 882 / 44100, 960 / 48000 and 1920 / 96000; the name generator turns
// the rate into names such as "44100Hz".
INSTANTIATE_TEST_SUITE_P (SampleRates, ParameterRampLength,
                          ::testing::Values (RampCase { 44100.0, 882 }, RampCase { 48000.0, 960 }, RampCase { 96000.0, 1920 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.sampleRate) + "Hz"; });

TEST (ParameterRamp, ChangesBetweenTwoReadsCoalesceIntoOneRampToTheLatestValue)
{
    RampFixture f (48000.0);
    auto& tree = f.processor.parameters;
    setValue (tree, "fxmix0", 0.7f);
    setValue (tree, "fxmix0", 0.1f);
    setValue (tree, "fxmix0", 0.3f);

    const auto target = getValue (tree, "fxmix0");
    const auto block = f.readMix (960);
    // Only one ramp runs, from 0.5 straight to 0.3 over 960 samples: the first sample is 0.5 - 0.2
    // / 960, with no trace of 0.7 or 0.1.
    EXPECT_NEAR (block.getSample (0, 0), 0.5f - 0.2f / 960.0f, 1.0e-6f);
    EXPECT_EQ (block.getSample (0, 959), target);
}

TEST (ParameterRamp, ChangeDuringARampRestartsFromTheCurrentValueOverTheFullLength)
{
    RampFixture f (48000.0);
    auto& tree = f.processor.parameters;
    setValue (tree, "fxmix0", 1.0f);
    // Halfway through the 960-sample ramp from 0.5 to 1.0, so sample 479 is 0.75.
    const auto reached = f.readMix (480).getSample (0, 479);
    ASSERT_NEAR (reached, 0.75f, 1.0e-5f);

    setValue (tree, "fxmix0", 0.0f);
    const auto block = f.readMix (960);
    // The new ramp starts from 0.75 and spans the full 960 samples again, not the 480 that were
    // left: sample 958 is still above zero and only sample 959 reaches it.
    EXPECT_NEAR (block.getSample (0, 0), reached - reached / 960.0f, 1.0e-5f);
    EXPECT_GT (block.getSample (0, 958), 0.0f);
    EXPECT_EQ (block.getSample (0, 959), 0.0f);
}

TEST (ParameterRamp, SettingTheCurrentTargetAgainStartsNoRamp)
{
    RampFixture f (48000.0);
    setValue (f.processor.parameters, "fxmix0", 0.5f);
    // Notifying the listeners again with the value the smoother already targets must not start a
    // ramp.
    f.processor.parameters.getParameter ("fxmix0")->sendValueChangedMessageToListeners (0.5f);

    auto& smoother = f.fx.getSmoothParameterBuffer (fx::mix);
    EXPECT_FALSE (smoother.isSmoothing());
    EXPECT_EQ (smoother.fillBlock (16).getSample (0, 15), 0.5f);
}

TEST (ParameterRamp, BeforeTheFirstPrepareEveryChangeJumps)
{
    TestProcessor processor;
    // Suffix "1", never forced and never prepared: a change moves the smoother straight to the new
    // value.
    ProcessorParametersLite<FxSection> fx (processor.getTestConfiguration().fxSection, processor.parameters, nullptr, "1", nullptr);
    setValue (processor.parameters, "fxmix1", 0.8f);

    auto& smoother = fx.getSmoothParameterBuffer (fx::mix);
    EXPECT_FALSE (smoother.isSmoothing());
    EXPECT_EQ (smoother.getCurrentValue(), getValue (processor.parameters, "fxmix1"));
    EXPECT_NEAR (smoother.getCurrentValue(), 0.8f, 1.0e-6f);
}

TEST (ParameterRamp, AnUnforcedSmootherRampsFromZeroOnItsFirstRead)
{
    TestProcessor processor;
    // No forceUpdate before prepare, so the alpha smoother starts at zero and its first read ramps
    // to 2.0 over 882 samples at 44.1 kHz: sample 0 is 2 / 882 and sample 881 is 2.0.
    ProcessorParameters<PlainSection> plain (processor.getTestConfiguration().plainSection, processor.parameters, nullptr, {}, nullptr);
    plain.prepare ({ 44100.0, 1024, 1 });

    const auto block = plain.getSmoothParameterBuffer (plain::alpha).fillBlock (1024);
    EXPECT_NEAR (block.getSample (0, 0), 2.0f / 882.0f, 1.0e-6f);
    EXPECT_EQ (block.getSample (0, 881), 2.0f);
}

TEST (ParameterRamp, BooleansRampBetweenZeroAndOne)
{
    RampFixture f (48000.0, 1);
    auto& tree = f.processor.parameters;
    // The switch starts on, so the fade runs from 1 down to 0.
    ASSERT_TRUE (f.fx.getParameter (fx::on));

    setValue (tree, "fxon0", 0.0f);
    // The boolean fade begins only once updateSmoothParameterBuffer is called for the parameter.
    f.fx.updateSmoothParameterBuffer (fx::on);
    auto& fade = f.fx.getSmoothBooleanBuffer (fx::on);
    ASSERT_TRUE (fade.isSmoothing());

    const auto block = fade.fillBlock (960);
    EXPECT_NEAR (block.getSample (0, 0), 1.0f - 1.0f / 960.0f, 1.0e-6f);
    EXPECT_EQ (block.getSample (0, 959), 0.0f);
    // Once the ramp has played out inside the read, the fade no longer reports smoothing.
    EXPECT_FALSE (fade.isSmoothing());
}

TEST (ParameterRamp, ForceUpdateMakesMirrorsAndSmoothersJumpWithoutARamp)
{
    RampFixture f (48000.0);
    auto& tree = f.processor.parameters;
    // Changes the listeners never hear about, as when the whole state is replaced.
    tree.getParameter ("fxmix0")->setValue (0.2f);
    tree.getParameter ("fxon0")->setValue (0.0f);
    tree.getParameter ("fxmode0")->setValue (1.0f);

    // forceUpdate must pick up values that reached the tree without any listener call.
    f.fx.forceUpdate();

    EXPECT_FLOAT_EQ (f.fx.getParameter (fx::mix), 0.2f);
    EXPECT_FALSE (f.fx.getParameter (fx::on));
    // A normalised mode value of 1.0 gives choice index 2.
    EXPECT_EQ (f.fx.getChoiceIndex (fx::mode), 2);

    auto& smoother = f.fx.getSmoothParameterBuffer (fx::mix);
    EXPECT_FALSE (smoother.isSmoothing());
    const auto block = smoother.fillBlock (64);
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.2f);

    f.fx.updateSmoothParameterBuffer (fx::on);
    EXPECT_FALSE (f.fx.getSmoothBooleanBuffer (fx::on).isSmoothing());
    EXPECT_EQ (f.fx.getSmoothBooleanBuffer (fx::on).fillBlock (4).getSample (0, 0), 0.0f);
    // forceUpdate raises the choice-changed flag and reading it clears it, so a second call
    // returns false.
    EXPECT_TRUE (f.fx.consumeChoiceChanged (fx::mode));
    EXPECT_FALSE (f.fx.consumeChoiceChanged (fx::mode));
}
