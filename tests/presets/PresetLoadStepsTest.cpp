// A preset load while a sine plays: the sound changes once, through one fade, without a sample step
// larger than the steady signal's own. Every shipped preset is loaded after every other one, as the
// preset bar's arrows load them (the preset library's loadPreset between two blocks).
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "tests/presets/KinoraPresetRig.h"
#include "support/PluginFactory.h"
#include "support/RealtimeContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kinora_preset_test;

namespace preset_load_steps_test
{
namespace
{
constexpr double loadSampleRate = 48000.0;
constexpr int loadBlockSize = 512;

// Plays a -12 dBFS 440 Hz sine through the processor and keeps the left output.
struct SinePlayer
{
    PluginAudioProcessor& processor;
    std::vector<float> output;
    juce::AudioBuffer<float> buffer { 2, loadBlockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;

    void play (double seconds)
    {
        const auto amplitude = std::pow (10.0, -12.0 / 20.0);
        const auto increment = juce::MathConstants<double>::twoPi * 440.0 / loadSampleRate;
        for (int block = 0; block < (int) (seconds * loadSampleRate / loadBlockSize); ++block)
        {
            for (int i = 0; i < loadBlockSize; ++i)
            {
                const auto x = (float) (amplitude * std::sin (phase));
                phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            test_support::runRealtime ([&] { processor.processBlock (buffer, midi); });
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + loadBlockSize);
        }
    }
};

float largestStep (const std::vector<float>& samples, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, samples.size()); ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}

// The level over 30 ms windows: a few periods of the sine, and short against the 0.12 s fades.
std::vector<double> windowLevels (const std::vector<float>& samples, size_t from, size_t to)
{
    constexpr size_t window = 1440;
    std::vector<double> levels;
    for (size_t start = from; start + window <= to; start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += (double) samples[i] * samples[i];
        levels.push_back (std::sqrt (sum / (double) window));
    }
    return levels;
}

TEST (PresetLoadFade, EveryShippedPresetLoadsAfterEveryOtherWithOneDipAndNoStep)
{
    ScratchFolder home;
    const ScopedHome scopedHome (home.root);
    auto processor = test_support::makeProcessor();
    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    const auto folder = PluginAudioProcessor::getPresetRootDirectory().getChildFile ("All");

    std::vector<juce::String> names;
    for (const auto& preset : factory_presets::getAll())
        names.push_back (preset.fileName);
    ASSERT_GE (names.size(), 7u);

    processor->prepareToPlay (loadSampleRate, loadBlockSize);
    SinePlayer player { *processor, {}, { 2, loadBlockSize }, {}, 0.0 };
    player.play (1.0);

    const auto load = [&] (const juce::String& name)
    {
        return manager.loadPreset (manager.createPresetFromFile (folder.getChildFile (name)));
    };

    constexpr double settleSeconds = 1.5, afterSeconds = 1.5, loadWindowSeconds = 0.6;
    for (const auto& from : names)
    {
        for (const auto& to : names)
        {
            if (from == to)
                continue;

            SCOPED_TRACE (from + " -> " + to);
            ASSERT_TRUE (load (from));
            player.play (settleSeconds);
            const auto loadAt = player.output.size();
            ASSERT_TRUE (load (to));
            player.play (afterSeconds);

            const auto second = (size_t) loadSampleRate;
            const auto loadEnd = loadAt + (size_t) (loadWindowSeconds * loadSampleRate);
            const auto steadyBefore = largestStep (player.output, loadAt - second / 2, loadAt);
            const auto steadyAfter = largestStep (player.output, loadEnd, player.output.size());
            const auto duringLoad = largestStep (player.output, loadAt, loadEnd);
            EXPECT_LE (duringLoad, 2.0f * std::max (steadyBefore, steadyAfter))
                << "steady " << steadyBefore << " before, " << steadyAfter << " after";

            // A dip: the level falls 6 dB below the highest it reached since the last dip, then comes
            // 6 dB back up; counted over the fade out and in (0.24 s) and a little after. Later, the
            // new preset's own echoes may cancel the sine for a moment, as they do on any sine.
            const auto levels = windowLevels (player.output, loadAt, loadAt + (size_t) (0.3 * loadSampleRate));
            int dips = 0;
            bool down = false;
            double peak = 0.0, trough = 0.0, lowest = 1.0e9;
            for (auto level : levels)
            {
                const auto dB = juce::Decibels::gainToDecibels (level, -120.0);
                lowest = std::min (lowest, dB);
                if (! down && dB < juce::Decibels::gainToDecibels (peak, -120.0) - 6.0)
                {
                    down = true;
                    ++dips;
                    trough = level;
                }
                else if (down && dB > juce::Decibels::gainToDecibels (trough, -120.0) + 6.0)
                {
                    down = false;
                    peak = level;
                }
                trough = down ? std::min (trough, level) : trough;
                peak = down ? peak : std::max (peak, level);
            }
            const auto steadyLevel = juce::Decibels::gainToDecibels (windowLevels (player.output, loadAt - second / 2, loadAt).back(), -120.0);
            EXPECT_EQ (dips, 1) << "lowest " << lowest << " dB, " << steadyLevel << " dB before the load";
            if (std::getenv ("KV_TRACE_LOADS") != nullptr)
            {
                size_t at = loadAt;
                for (size_t i = loadAt + 1; i < loadEnd; ++i)
                    if (std::abs (player.output[i] - player.output[i - 1]) > std::abs (player.output[at] - player.output[at - 1]))
                        at = i;
                std::printf ("  largest step at %.1f ms:", (double) (at - loadAt) / 48.0);
                for (auto level : windowLevels (player.output, loadAt, loadEnd))
                    std::printf (" %.0f", juce::Decibels::gainToDecibels (level, -99.0));
                std::printf ("\n");
            }
            std::printf ("%-32s -> %-32s step %.3f (steady %.3f, %.3f), dips %d, lowest %.1f dB, %.1f dB before\n",
                         from.toRawUTF8(), to.toRawUTF8(), duringLoad, steadyBefore, steadyAfter, dips, lowest, steadyLevel);
        }
    }
    processor->releaseResources();
}

// A host's editor loads on its own thread while blocks run: a block may start after the preset's values
// are set and before the load hands them over. Such blocks hear the values from before the load, with
// nothing of the change announced to them either (a delay clears its tapes when a mode flag reaches it).
// Played blocks between the values and the hand-over: one (inside the fade), 8 (near its bottom) and 20
// (the chain waiting at the bottom).
TEST (PresetLoadFade, BlocksDuringALoadInProgressHearNoStep)
{
    ScratchFolder home;
    const ScopedHome scopedHome (home.root);
    auto processor = test_support::makeProcessor();
    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    const auto folder = PluginAudioProcessor::getPresetRootDirectory().getChildFile ("All");

    std::vector<juce::String> names;
    for (const auto& preset : factory_presets::getAll())
        names.push_back (preset.fileName);
    ASSERT_GE (names.size(), 7u);

    processor->prepareToPlay (loadSampleRate, loadBlockSize);
    SinePlayer player { *processor, {}, { 2, loadBlockSize }, {}, 0.0 };
    player.play (1.0);

    for (const int blocksDuringLoad : { 1, 8, 20 })
    {
        for (const auto& from : names)
        {
            for (const auto& to : names)
            {
                if (from == to)
                    continue;

                SCOPED_TRACE (juce::String (blocksDuringLoad) + " blocks during the load, " + from + " -> " + to);
                ASSERT_TRUE (manager.loadPreset (manager.createPresetFromFile (folder.getChildFile (from))));
                player.play (1.5);

                juce::MemoryBlock data;
                ASSERT_TRUE (folder.getChildFile (to).loadFileAsData (data));
                juce::ValueTree tree;
                manager.getValueTreeFromFile (data.getData(), data.getSize(), tree);
                ASSERT_TRUE (tree.isValid());

                const auto loadAt = player.output.size();
                manager.startLoadingPreset();
                manager.replaceState (tree);
                player.play ((blocksDuringLoad * loadBlockSize + 1) / loadSampleRate);
                manager.loadingPresetComplete();
                player.play (1.5);

                const auto second = (size_t) loadSampleRate;
                const auto loadEnd = loadAt + (size_t) (0.8 * loadSampleRate);
                const auto steadyBefore = largestStep (player.output, loadAt - second / 2, loadAt);
                const auto steadyAfter = largestStep (player.output, loadEnd, player.output.size());
                EXPECT_LE (largestStep (player.output, loadAt, loadEnd), 2.0f * std::max (steadyBefore, steadyAfter))
                    << "steady " << steadyBefore << " before, " << steadyAfter << " after";
            }
        }
    }
    processor->releaseResources();
}
} // namespace
} // namespace preset_load_steps_test
