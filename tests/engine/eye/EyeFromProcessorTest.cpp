// The processor's eye values after real blocks: defaults before the first block, the animated values of
// the delay and reverb settings after it, defaults again for keys a block did not produce.
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
struct EyeRig
{
    EyeRig()
        : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter())), buffer (2, blockSize)
    {
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void block()
    {
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    float eye (const char* key) { return processor->getBlobParameters().values.at (key).value; }

    static constexpr int blockSize = 256;
    std::unique_ptr<PluginAudioProcessor> processor;
    // The eye animates only while an editor shows it.
    EditorPresence editor { *processor };
    juce::AudioBuffer<float> buffer;
};

const char* const reverbKeyNames[] = { "wave_shift_variation", "torus_outer_radius", "color_hue_shift",
                                   "line_blur_intensity", "line_width_variation", "noise_color_intensity" };
} // namespace

TEST (EyeFromProcessor, BeforeAnyBlockEveryKeyIsTheDefault)
{
    EyeRig rig;
    const Plugin::EyeParameters defaults;
    const auto p = rig.processor->getBlobParameters();

    ASSERT_EQ (p.values.size(), 44u);
    for (const auto& [key, v] : defaults.values)
        EXPECT_EQ (p.values.at (key).value, v.value) << key;
}

TEST (EyeFromProcessor, OneBlockAtDefaultsAnimatesAllFourteenKeys)
{
    EyeRig rig;
    rig.block();

    // Defaults: both delays on and synced to 1/8 at the fallback tempo 120 (250 ms, right linked with
    // offset 0), feedback 0.2 each, mod depth 0, mod rate 0.4 Hz, tone and pan 0, Wet 0 dB unlinked;
    // reverb size 0.77, length 1000 ms (160..25000), character 0, distance 0.77, stereo 1, tone 0.
    struct Row { const char* key; float expected; };
    const Row rows[] = {
        { "rotation_variation", 0.28f + (1000.0f - 4.0f) * 1.8f / (20000.0f - 4.0f) },
        { "chroma_angle", 2.0f * 2.7f * 0.25f + 1.3f },
        { "chroma_intensity", 0.8f * 2.75f * 0.25f + 0.5f },
        { "wave_amplitude", 0.0f },
        { "wave_speed", (0.8f - 0.1f) * 0.44f / (20.0f - 0.1f) },
        { "gradient_position", 0.45f },
        { "ring_1_opacity", 0.88f },
        { "ring_2_opacity", 0.65f },
        { "wave_shift_variation", 0.77f * 3.0f },
        { "torus_outer_radius", 0.24f + (1000.0f - 160.0f) * 0.24f / (25000.0f - 160.0f) },
        { "color_hue_shift", 0.9f },
        { "line_blur_intensity", 3.0f + 0.77f * 7.0f },
        { "line_width_variation", 0.045f },
        { "noise_color_intensity", 0.35f },
    };

    const auto p = rig.processor->getBlobParameters();
    for (const auto& row : rows)
        EXPECT_NEAR (p.values.at (row.key).value, row.expected, 1.0e-5f) << row.key;

    // Everything else keeps its default.
    const Plugin::EyeParameters defaults;
    const auto& animated = Plugin::EyeParameters::animatedKeys();
    for (const auto& [key, v] : defaults.values)
        if (std::find (animated.begin(), animated.end(), key) == animated.end())
            EXPECT_EQ (p.values.at (key).value, v.value) << key;
}

TEST (EyeFromProcessor, KeysNotProducedReturnToTheirDefaults)
{
    EyeRig rig;
    const Plugin::EyeParameters defaults;
    rig.block();
    for (const auto* key : { "wave_shift_variation", "torus_outer_radius", "line_blur_intensity" })
        ASSERT_NE (rig.eye (key), defaults.values.at (key).value) << key;

    rig.set ("generalreverbBypass", 0.0f);
    rig.block();
    for (const auto* key : reverbKeyNames)
        EXPECT_EQ (rig.eye (key), defaults.values.at (key).value) << key;

    // Only delay B on: ring 1 goes back to its default, and the sums cover delay B alone.
    rig.set ("delayindividualBypass0", 0.0f);
    rig.block();
    EXPECT_EQ (rig.eye ("ring_1_opacity"), 0.25f);
    EXPECT_NEAR (rig.eye ("ring_2_opacity"), 0.65f, 1.0e-6f);
    EXPECT_NEAR (rig.eye ("chroma_intensity"), 0.4f * 2.75f * 0.25f + 0.5f, 1.0e-6f);

    // The delay section off: the sums are those of nothing, both rings default.
    rig.set ("generaldelayBypass", 0.0f);
    rig.block();
    EXPECT_EQ (rig.eye ("ring_2_opacity"), 0.5f);
    EXPECT_NEAR (rig.eye ("rotation_variation"), 0.27964f, 1.0e-5f);
    EXPECT_NEAR (rig.eye ("chroma_angle"), 2.65f, 1.0e-6f);
    EXPECT_NEAR (rig.eye ("wave_speed"), -0.0022111f, 1.0e-6f);
    EXPECT_NEAR (rig.eye ("gradient_position"), 0.45f, 1.0e-6f);
}

// One set kept and filled again after each change reads as the set made fresh, keys that stopped being
// produced included, and filling it allocates nothing.
TEST (EyeFromProcessor, ASetFilledAgainReadsAsAFreshOne)
{
    EyeRig rig;
    Plugin::EyeParameters kept;
    rig.processor->getBlobParameters (kept); // the first read makes its table of keys once
    const std::pair<const char*, float> steps[] = {
        { nullptr, 0.0f },                      // before any block
        { "delayWet0", -24.0f },                // everything animated
        { "generalreverbBypass", 0.0f },        // the reverb's keys back to their defaults
        { "delayindividualBypass0", 0.0f },     // ring 1 back to its default
        { "generaldelayBypass", 0.0f },         // both rings
        { "generalreverbBypass", 1.0f },        // the reverb's keys animated again
    };

    for (const auto& [id, value] : steps)
    {
        if (id != nullptr)
        {
            rig.set (id, value);
            rig.block();
        }

        {
            ScopedAllocationCounter counter;
            rig.processor->getBlobParameters (kept);
            EXPECT_EQ (counter.getAllocations(), 0u) << (id != nullptr ? id : "before any block");
        }

        const auto fresh = rig.processor->getBlobParameters();
        ASSERT_EQ (kept.values.size(), fresh.values.size());
        for (const auto& [key, v] : fresh.values)
            EXPECT_EQ (kept.values.at (key).value, v.value) << key << " after " << (id != nullptr ? id : "nothing");
    }
}

TEST (EyeFromProcessor, RingFollowsTheWetLevelOrTheLinkedMix)
{
    EyeRig rig;
    rig.set ("delayWet0", -24.0f);
    rig.set ("delayWet1", -60.0f);
    // Let the smoothers arrive; the eye reads the first sample of each block.
    for (int i = 0; i < 10; ++i)
        rig.block();

    EXPECT_NEAR (rig.eye ("ring_1_opacity"), 0.5f + 0.5f * 0.38f, 1.0e-5f);
    EXPECT_NEAR (rig.eye ("ring_2_opacity"), 0.3f, 1.0e-6f); // below the -48 dB floor

    // Linked: the wet gain is the Mix itself; 0.5 is about -6 dB.
    rig.set ("delaylinkDryWet0", 1.0f);
    rig.set ("delayMix0", 0.5f);
    for (int i = 0; i < 10; ++i)
        rig.block();
    EXPECT_NEAR (rig.eye ("ring_1_opacity"), 0.5f + (20.0f * std::log10 (0.5f) + 48.0f) / 48.0f * 0.38f, 1.0e-5f);
}

TEST (EyeFromProcessor, ReadsWithoutABlockInBetweenAgree)
{
    EyeRig rig;
    rig.block();
    const auto first = rig.processor->getBlobParameters();
    rig.set ("reverbSize", 0.1f); // changes nothing until a block runs
    const auto second = rig.processor->getBlobParameters();

    for (const auto& key : Plugin::EyeParameters::animatedKeys())
        EXPECT_EQ (first.values.at (key).value, second.values.at (key).value) << key;
}

TEST (EyeFromProcessor, BlocksWithTheEyeAllocateNothing)
{
    EyeRig rig;
    for (int i = 0; i < 4; ++i)
        rig.block();

    juce::MidiBuffer midi;
    ScopedAllocationCounter counter;
    for (int i = 0; i < 8; ++i)
        rig.processor->processBlock (rig.buffer, midi);
    EXPECT_EQ (counter.getAllocations(), 0u);
}
