// A preset loaded while audio flows gives at most the one fade the processor makes around a restore.
// The load runs on the message thread while the audio thread goes on with its blocks, and a block may
// come in the middle of it: after the first parameters have changed, before the settings are handed
// over. Here blocks come at that moment on purpose, as a -12 dBFS 440 Hz sine plays, and the output's
// envelope is watched for dips below -40 dBFS.
#include <gtest/gtest.h>

#include "presets/KinoraPresetManager.h"
#include "support/PluginFactory.h"
#include "support/RealtimeContext.h"
#include "tests/presets/KinoraPresetRig.h"

#include <cmath>
#include <vector>

namespace preset_load_fade_test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int envelopeWindow = 256; // samples over which the envelope holds its peak
const float dipLevel = juce::Decibels::decibelsToGain (-40.0f);

// Plays the sine through the processor and follows the output's envelope: how many times it went
// below the dip level since the count was last cleared.
struct SinePlayer
{
    explicit SinePlayer (PluginAudioProcessor& p) : processor (p) {}

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) sample / sampleRate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            test_support::runRealtime ([this] { processor.processBlock (buffer, midi); });

            for (int w = 0; w < blockSize; w += envelopeWindow)
            {
                const bool below = buffer.getMagnitude (w, envelopeWindow) < dipLevel;
                dips += below && ! wasBelow ? 1 : 0;
                wasBelow = below;
            }
        }
    }

    PluginAudioProcessor& processor;
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    long sample = 0;
    int dips = 0;
    bool wasBelow = false;
};

// Plays blocks once a load has changed the routing: the audio thread's turn came then, after the
// first parameters had changed and before the settings were handed over (so a trace of Ardour's blocks
// showed: the routing changed, a block ran, the settings followed 2 ms later). The blocks run at the
// next parameter the load changes: the processor hears of each change after this listener does.
struct BlocksDuringTheLoad : juce::AudioProcessorValueTreeState::Listener
{
    explicit BlocksDuringTheLoad (SinePlayer& p) : player (p)
    {
        for (auto* parameter : player.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                player.processor.parameters.addParameterListener (ranged->paramID, this);
    }

    ~BlocksDuringTheLoad() override
    {
        for (auto* parameter : player.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                player.processor.parameters.removeParameterListener (ranged->paramID, this);
    }

    void parameterChanged (const juce::String& id, float) override
    {
        if (! armed)
            return;
        if (id == "generalrouting")
        {
            routingChanged = true;
            return;
        }
        if (! routingChanged)
            return;
        armed = false;
        player.play (2);
        ++loadsWithBlocks;
    }

    void arm()
    {
        armed = true;
        routingChanged = false;
    }

    SinePlayer& player;
    bool armed = false, routingChanged = false;
    int loadsWithBlocks = 0;
};

TEST (PresetLoadChainOutput, ALoadWhileBlocksRunFadesOnce)
{
    // A first start: the welcome preset is loaded, and the library holds the shipped presets.
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);
    auto processor = test_support::makeProcessor();
    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    processor->prepareToPlay (sampleRate, blockSize);

    SinePlayer player (*processor);
    BlocksDuringTheLoad duringTheLoad (player);
    const int blocksBetweenLoads = (int) (1.5 * sampleRate) / blockSize;
    player.play (blocksBetweenLoads);
    ASSERT_EQ (player.dips, 0);

    // Each preset in turn, as the preset bar's "next" loads them (its list is the library's), round
    // to the welcome preset again. Their routings differ, which is what starts a fade mid-load.
    const auto presets = manager.getPresetsInCategory ("All");
    ASSERT_GE (presets.size(), 4);
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.getPresetName().toString().toStdString());
        player.dips = 0;
        duringTheLoad.arm();
        ASSERT_TRUE (manager.loadPreset (preset));
        player.play (blocksBetweenLoads);
        EXPECT_LE (player.dips, 1);
    }
    EXPECT_GE (duringTheLoad.loadsWithBlocks, 3) << "the presets' routings differ less than they did";
}
} // namespace
} // namespace preset_load_fade_test
