#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// One software frame of the main page: the hexagon component at 800 x 800 with the editor's
// look-and-feel, in select mode with its spokes showing, painted with every child into an image.
namespace
{
void BM_PaintHexagonPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto home = juce::File::createTempFile ("kinora-bench");
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    {
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        std::unique_ptr<VirodudiAudioProcessorEditor> editor (
            dynamic_cast<VirodudiAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        auto& inner = editor->getEditorComponent();
        auto& page = inner.getHexagon();
        if (auto* select = inner.getPathCursorPage().virodudiGui.buttonWidgets[virodudi::select])
            select->setToggleState (true, juce::sendNotificationSync);
        page.setMagnetOptionsVisible (true);

        juce::Image frame (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        for (auto _ : state)
        {
            frame.clear (frame.getBounds());
            juce::Graphics g (frame);
            page.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (frame.getPixelAt (400, 400));
        }
        state.SetLabel ((juce::String (page.getWidth()) + " x " + juce::String (page.getHeight())).toStdString());
        editor.reset();
    }

    home.deleteRecursively();
}
BENCHMARK (BM_PaintHexagonPage)->Unit (benchmark::kMillisecond);
} // namespace
