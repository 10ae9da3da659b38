// A state restored while a sine plays, whose delay times differ from those playing: once the chain has
// faded out and back in, the tape's first echoes come at the new times and in the sine's own pitch. A
// read time gliding from the old times into the new ones would bend them: against the dry sine they beat,
// and the level dips again and again after the load's one fade.
#include <gtest/gtest.h>

#include "presets/KinoraPresetManager.h"
#include "support/LoadSteps.h"
#include "support/PluginFactory.h"
#include "tests/presets/KinoraPresetRig.h"

#include <cmath>
#include <vector>

namespace loaded_delay_times_test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void set (PluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The initial preset with delay A alone, one echo of the dry signal at `milliseconds`, re-pitch on.
juce::MemoryBlock delayStateAt (float milliseconds)
{
    auto processor = test_support::makeProcessor();
    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    EXPECT_TRUE (manager.initState());
    set (*processor, "generalreverbBypass", 0.0f);
    set (*processor, "delayindividualBypass1", 0.0f);
    set (*processor, "delaysync0", 0.0f);
    set (*processor, "delayrepitch0", 1.0f);
    set (*processor, "delaytimeLeft0", milliseconds);
    set (*processor, "delaytimeRight0", milliseconds);
    set (*processor, "delayfeedbackLeft0", 0.0f);
    set (*processor, "delayfeedbackRight0", 0.0f);
    set (*processor, "delayduck0", 0.0f);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}
} // namespace

TEST (LoadedDelayTimes, TheFirstEchoesAfterALoadComeAtTheNewTimesWithoutAGlide)
{
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);
    // 200 ms is 88 periods of the sine: the echo adds to the dry signal in phase once it comes.
    const auto longEcho = delayStateAt (900.0f), shortEcho = delayStateAt (200.0f);

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& from;
        const juce::MemoryBlock& to;
    };
    for (const auto& c : { Case { "900 ms to 200 ms", longEcho, shortEcho }, Case { "200 ms to 900 ms", shortEcho, longEcho } })
    {
        SCOPED_TRACE (c.name);
        auto processor = test_support::makeProcessor();
        processor->setStateInformation (c.from.getData(), (int) c.from.getSize());
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> output;
        long sample = 0;
        const auto play = [&] (double seconds)
        {
            for (int b = 0; b < (int) std::ceil (seconds * sampleRate / blockSize); ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++sample)
                {
                    const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) sample / sampleRate));
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }
                processor->processBlock (buffer, midi);
                output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
        };

        play (2.0);
        const auto loadAt = output.size();
        processor->setStateInformation (c.to.getData(), (int) c.to.getSize());
        play (2.0);

        // The fade, then the echo's arrival: one dip, and from 0.3 s after the new echo's time on, a
        // steady level.
        const auto dips = test_support::countDips (test_support::windowLevels (output, loadAt, output.size()));
        EXPECT_EQ (dips.count, 1) << "lowest " << dips.lowestDecibels << " dB";
        const auto echoAt = (std::size_t) ((std::string (c.name).rfind ("200 ms") == std::string (c.name).size() - 6 ? 0.2 : 0.9) * sampleRate);
        const auto settled = test_support::windowLevels (output, loadAt + echoAt + (std::size_t) (0.55 * sampleRate), output.size());
        ASSERT_FALSE (settled.empty());
        const auto [lowest, highest] = std::minmax_element (settled.begin(), settled.end());
        EXPECT_LT (test_support::toDecibels (*highest) - test_support::toDecibels (*lowest), 1.0)
            << "from " << test_support::toDecibels (*lowest) << " to " << test_support::toDecibels (*highest) << " dB";
    }
}
} // namespace loaded_delay_times_test
