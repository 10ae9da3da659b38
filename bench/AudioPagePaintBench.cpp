/*
 * Measures one software repaint of the editor's effects page. It first points HOME and
 * XDG_CONFIG_HOME at a fresh temporary folder, then builds the processor, sets the panel flag and
 * creates the editor, and only then reads the page's size. Each iteration paints the page into an
 * image that is reused across iterations. The folder is deleted once the processor and editor are
 * gone.
 */
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// One full software paint of the Effects page at 484 x 776 with every child, drawn by the editor's
// look-and-feel into an image.
namespace
{
void BM_PaintAudioPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto home = juce::File::createTempFile ("kinora-bench");
    home.getChildFile (".config").createDirectory();
    // The environment is changed before any processor or editor exists, so whatever either one
    // reads or writes while starting up goes to the temporary folder.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    {
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        // This is set on the state tree before the editor is created, so the editor is built with
        // the panel already open.
        processor->parameters.state.getOrCreateChildWithName ("NonAudioParameters", nullptr)
            .setProperty ("generalaudioPanel", true, nullptr);
        std::unique_ptr<VirodudiAudioProcessorEditor> editor (
            dynamic_cast<VirodudiAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        auto& page = editor->getEditorComponent().getEffectsPage();

        // The image is cleared only here, so each frame draws over the previous one.
        juce::Image frame (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (frame);
            page.paintEntireComponent (g, false);
            // Reading a pixel keeps the painted result alive, so the paint cannot be optimised
            // away.
            benchmark::DoNotOptimize (frame.getPixelAt (240, 380));
        }
        state.SetLabel ((juce::String (page.getWidth()) + " x " + juce::String (page.getHeight())).toStdString());
        // The editor is released before the processor, which is destroyed at the end of this
        // block.
        editor.reset();
    }

    // The folder is deleted only after the scope above has closed, because the processor and
    // editor could still hold files in it until then.
    home.deleteRecursively();
}
BENCHMARK (BM_PaintAudioPage)->Unit (benchmark::kMillisecond);
} // namespace
