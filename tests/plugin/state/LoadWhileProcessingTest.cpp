// Presets loaded and states restored on the message thread while the audio thread processes blocks:
// the parameter sets hand their new values over instead of writing the audio thread's smoothers, so
// nothing races (run it under ThreadSanitizer: KV_SANITIZE=thread) and the output stays finite.
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/robustness/WholeProcessorRig.h"
#include "presets/KinoraPresetManager.h"

#include <atomic>
#include <cmath>
#include <thread>

TEST (LoadWhileProcessing, PresetLoadsAndRestoresRaceWithNothing)
{
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    const auto folder = PluginAudioProcessor::getPresetRootDirectory().getChildFile ("User");

    // Two presets and two states far apart.
    juce::MemoryBlock states[2];
    juce::File files[2];
    for (int k = 0; k < 2; ++k)
    {
        juce::Random random (k + 1);
        robustness::randomiseParameters (*processor, random);
        robustness::switchEveryDeviceOn (*processor);
        files[k] = folder.getChildFile ("Race" + juce::String (k) + ".kva");
        ASSERT_TRUE (manager.savePreset (files[k]));
        processor->getStateInformation (states[k]);
    }

    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (9);
        while (! done.load())
        {
            robustness::fillNoise (buffer, random);
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ++blocks;
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        const auto before = blocks.load();
        if (round % 3 == 2)
            processor->setStateInformation (states[round % 2].getData(), (int) states[round % 2].getSize());
        else
            EXPECT_TRUE (manager.loadPreset (manager.createPresetFromFile (files[round % 2])));
        while (blocks.load() < before + 4)
            std::this_thread::yield();
    }

    done = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}
