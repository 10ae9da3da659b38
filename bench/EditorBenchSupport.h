#pragma once

// Editors for the paint benchmarks: a real processor and its editor, with the processor's data folder
// and the editor's preferences in a folder of the benchmark's own.

#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace bench_support
{
inline juce::File useTemporaryHome()
{
    const auto home = juce::File::createTempFile ("kinora-bench");
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}

struct BenchEditor
{
    explicit BenchEditor (bool effectsPageOpen)
    {
        processor.reset (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        if (effectsPageOpen)
            processor->parameters.state.getOrCreateChildWithName ("NonAudioParameters", nullptr)
                .setProperty ("generalaudioPanel", true, nullptr);
        editor.reset (dynamic_cast<VirodudiAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    }

    ~BenchEditor()
    {
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    juce::File home = useTemporaryHome();
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<VirodudiAudioProcessorEditor> editor;
};
} // namespace bench_support
