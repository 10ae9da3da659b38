#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// One software frame of the whole editor: the inner component at its logical size with the
// Effects page open, painted with every child into an image.
namespace
{
void BM_PaintEditorWithEffectsPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // The processor's data folder and the editor's preferences go to a folder of the benchmark's own.
    const auto home = juce::File::createTempFile ("kinora-bench");
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    {
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        processor->parameters.state.getOrCreateChildWithName ("NonAudioParameters", nullptr)
            .setProperty ("generalaudioPanel", true, nullptr);
        std::unique_ptr<VirodudiAudioProcessorEditor> editor (
            dynamic_cast<VirodudiAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        auto& inner = editor->getEditorComponent();

        juce::Image frame (juce::Image::ARGB, inner.getWidth(), inner.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (frame);
            inner.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (frame.getPixelAt (1000, 400));
        }
        state.SetLabel ((juce::String (inner.getWidth()) + " x " + juce::String (inner.getHeight())).toStdString());
        editor.reset();
    }

    home.deleteRecursively();
}
BENCHMARK (BM_PaintEditorWithEffectsPage)->Unit (benchmark::kMillisecond);
} // namespace
