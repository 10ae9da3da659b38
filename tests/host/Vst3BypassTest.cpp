// The host's bypass (the VST3 bypass parameter a host's strip switch sets) and the global on switch,
// each toggled while a sine plays: both crossfade, so no sample steps further than the steady
// signal's own do, and once switched off the output is the input itself.
#include <gtest/gtest.h>
#include "host/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vst3_bypass_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Switch
{
    const char* name;
    // The parameter and the value that takes the effect out, and the one that puts it back.
    juce::AudioProcessorParameter* (*find) (juce::AudioPluginInstance&);
    float off;
    float on;
};

juce::AudioProcessorParameter* hostBypass (juce::AudioPluginInstance& plugin)
{
    return plugin.getBypassParameter();
}

juce::AudioProcessorParameter* globalSwitch (juce::AudioPluginInstance& plugin)
{
    const auto id = host_test::hostParameterId ("generalbypass");
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id)
                return parameter;
    return nullptr;
}

// A -12 dBFS 440 Hz sine through the plug-in; keeps the left input and output.
struct Player
{
    juce::AudioPluginInstance& plugin;
    std::vector<float> input, output;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    void play (double seconds)
    {
        const auto amplitude = std::pow (10.0, -12.0 / 20.0);
        for (int block = 0; block < (int) (seconds * rate / blockSize); ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = (double) input.size() + i;
                const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * n / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            input.insert (input.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            plugin.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
    }

    float largestStep (size_t from, size_t to) const
    {
        float largest = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < std::min (to, output.size()); ++i)
            largest = std::max (largest, std::abs (output[i] - output[i - 1]));
        return largest;
    }
};

TEST (Vst3Bypass, TheHostsBypassAndTheGlobalSwitchCrossfadeAndPassTheInputOnceOff)
{
    const Switch switches[] = { { "host's bypass", hostBypass, 1.0f, 0.0f }, { "global on switch", globalSwitch, 0.0f, 1.0f } };

    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.name);
        auto plugin = host_test::loadPlugin (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        auto* parameter = s.find (*plugin);
        ASSERT_NE (parameter, nullptr);

        plugin->prepareToPlay (rate, blockSize);
        Player player { *plugin };
        const auto second = (size_t) rate;
        player.play (2.0);
        const auto steadyOn = player.largestStep (player.output.size() - second, player.output.size());

        const auto offAt = player.output.size();
        parameter->setValue (s.off);
        player.play (1.0);

        // Off and settled (the fade lasts well under half a second): the input itself, sample for sample.
        const auto settled = offAt + second / 2;
        for (size_t i = settled; i < player.output.size(); ++i)
            ASSERT_EQ (player.output[i], player.input[i]) << "sample " << i - offAt << " after the switch";
        const auto steadyOff = player.largestStep (settled, player.output.size());
        const auto steady = std::max (steadyOn, steadyOff);
        EXPECT_LE (player.largestStep (offAt - 1, settled), 2.0f * steady) << "switching off; steady " << steady;

        const auto onAt = player.output.size();
        parameter->setValue (s.on);
        player.play (1.0);
        EXPECT_LE (player.largestStep (onAt - 1, onAt + second / 2), 2.0f * steady) << "switching on; steady " << steady;
        EXPECT_GT (player.largestStep (onAt + second / 2, player.output.size()), 0.0f);

        plugin->releaseResources();
    }
}
} // namespace
} // namespace vst3_bypass_test
