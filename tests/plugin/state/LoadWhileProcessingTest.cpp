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

namespace
{
// Runs one block on every parameter change it hears: the audio thread's blocks landing while a load
// is under way, at every step of it.
struct BlockOnEveryChange : juce::AudioProcessorParameter::Listener
{
    explicit BlockOnEveryChange (PluginAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~BlockOnEveryChange() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override
    {
        // The pointer moves on between blocks, so a recording that goes on takes a new point each time.
        processor.virodudiProcessor->setMousePosition ({ -0.5f + 0.01f * (float) (++blocks % 100), 0.25f });
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
    void parameterGestureChanged (int, bool) override {}

    PluginAudioProcessor& processor;
    int blocks = 0;
};

juce::ValueTree recordingIn (PluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return juce::ValueTree::fromXml (*xml).getChildWithName ("magnetPath");
}
} // namespace

// A gesture is being recorded when a preset or a state is loaded that brings its own recording and
// Record off. Whenever the audio thread's blocks land during the load, the recording afterwards is
// the one loaded: no point of the gesture, nor of the pointer after it, is added to it.
TEST (LoadWhileProcessing, ALoadedRecordingTakesNoPointFromTheGestureItEnds)
{
    for (const bool preset : { true, false })
    {
        SCOPED_TRACE (preset ? "preset load" : "state restore");
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
        processor->setPlayConfigDetails (2, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto run = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
            }
        };
        const auto setParameter = [&] (const char* id, float value) { processor->parameters.getParameter (id)->setValueNotifyingHost (value); };

        // What is loaded: no recording, Record off, and other settings than those of the session.
        setParameter ("timelineplay", 0.0f);
        run (4);
        const auto file = PluginAudioProcessor::getPresetRootDirectory().getChildFile ("User/Without a recording.kva");
        ASSERT_TRUE (manager.savePreset (file));
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto loaded = recordingIn (*processor);
        ASSERT_EQ (loaded.getNumChildren(), 0);

        for (const char* id : { "delayfeedbackLeft0", "delayfeedbackRight0", "delayMix0", "reverbMix", "generalmix" })
            setParameter (id, 0.8f);
        setParameter ("timelinedraw", 1.0f);
        setParameter ("timelinearmRecord", 1.0f);
        for (int i = 0; i < 20; ++i)
        {
            processor->virodudiProcessor->setMousePosition ({ 0.02f * (float) i, -0.1f });
            run (1);
        }

        {
            BlockOnEveryChange blocks (*processor);
            if (preset)
                ASSERT_TRUE (manager.loadPreset (manager.createPresetFromFile (file)));
            else
                processor->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_GT (blocks.blocks, 0);
        }
        for (int i = 0; i < 8; ++i)
        {
            processor->virodudiProcessor->setMousePosition ({ 0.3f, 0.02f * (float) i });
            run (1);
        }

        EXPECT_FALSE (processor->virodudiProcessor->isRecording());
        EXPECT_TRUE (recordingIn (*processor).isEquivalentTo (loaded)) << recordingIn (*processor).toXmlString();
        file.deleteFile();
    }
}
