// Loading a preset or restoring a state while a long delay and the reverb are sounding: the old
// echoes and tails fade out with the chain and are gone after the fade, and no sample jumps further
// than the sounding tails themselves do.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"
#include "presets/KinoraPresetManager.h"

#include <cmath>
#include <functional>
#include <vector>

using processor_test::ProcessorRig;

namespace
{
constexpr double switchRate = 48000.0;
constexpr int switchBlockSize = 512;

struct SwitchCase
{
    const char* name;
    bool repitch;
    float oldTimeMs, newTimeMs;
    bool byPreset; // otherwise by restoring a state
};

const SwitchCase switchCases[] = {
    { "crossfading delay, new time, preset", false, 900.0f, 260.0f, true },
    { "re-pitching delay, same time, preset", true, 900.0f, 900.0f, true },
    { "re-pitching delay, same time, restore", true, 900.0f, 900.0f, false },
};

void applySettings (ProcessorRig& rig, bool repitch, float timeMs, bool old)
{

    rig.set ("delaysync0", 0.0f);
    rig.set ("delayrepitch0", repitch ? 1.0f : 0.0f);
    rig.set ("delaytimeLeft0", timeMs);
    rig.set ("delayfeedbackLeft0", old ? 0.85f : 0.3f);
    rig.set ("delayhiFreq0", old ? 6000.0f : 3000.0f);
    rig.set ("delayindividualBypass1", old ? 0.0f : 1.0f);
    rig.set ("reverblength", old ? 7000.0f : 1500.0f);
    rig.set ("reverbSize", old ? 0.9f : 0.5f);
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = juce::jmax ((size_t) 1, from); i < to && i < x.size(); ++i)
        largest = juce::jmax (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}
} // namespace

TEST (PresetSwitch, OldEchoesAndTailsFadeOutWithoutAJumpAndAreGoneAfterTheFade)
{
    for (const auto& c : switchCases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (switchRate, switchBlockSize);

        // The new settings, kept as a preset file and as a state, then the old ones.
        applySettings (rig, c.repitch, c.newTimeMs, false);
        auto& manager = dynamic_cast<KinoraPresetManager&> (*rig.processor->getPresetManager());
        const auto presetFile = PluginAudioProcessor::getPresetRootDirectory().getChildFile ("User/Switch.kva");
        ASSERT_TRUE (manager.savePreset (presetFile));
        juce::MemoryBlock newState;
        rig.processor->getStateInformation (newState);
        applySettings (rig, c.repitch, c.oldTimeMs, true);
        rig.prepare();

        // A second of a smooth 110 Hz burst, then a second and a half of its echoes and tail.
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, switchBlockSize);
        auto run = [&] (int numSamples, const std::function<float (int)>& input)
        {
            for (int done = 0; done < numSamples; done += switchBlockSize)
            {
                for (int i = 0; i < switchBlockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, input ((int) out.size() + i));
                rig.process (buffer);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + switchBlockSize);
            }
        };
        const auto burst = (int) switchRate;
        run (burst, [&] (int i) {
            const auto window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) burst);
            return 0.5f * window * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) i / (float) switchRate);
        });
        run ((int) (1.5 * switchRate) / switchBlockSize * switchBlockSize, [] (int) { return 0.0f; });

        const auto switchAt = out.size();
        const auto steadyStep = largestStep (out, switchAt - (size_t) switchRate / 2, switchAt);
        ASSERT_GT (steadyStep, 1.0e-4f) << "the old echoes and tail sound";

        if (c.byPreset)
            ASSERT_TRUE (manager.loadPreset (manager.createPresetFromFile (presetFile)));
        else
            rig.processor->setStateInformation (newState.getData(), (int) newState.getSize());

        run ((int) switchRate, [] (int) { return 0.0f; });

        EXPECT_LE (largestStep (out, switchAt, out.size()), steadyStep);

        // Fade out and in take 0.12 s each; after them, with silence going in, nothing comes out.
        const auto afterFade = switchAt + (size_t) (0.24 * switchRate) + 2 * switchBlockSize;
        float peak = 0.0f;
        for (size_t i = afterFade; i < out.size(); ++i)
            peak = juce::jmax (peak, std::abs (out[i]));
        EXPECT_LT (peak, 1.0e-4f) << "old echoes or tail after the fade";
    }
}
