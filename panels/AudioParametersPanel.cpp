#include "panels/AudioParametersPanel.h"

#include "engine/PluginProcessor.h"
#include "framework/zod_gui/ComponentProperties.h"

AudioParametersPanel::AudioParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState,
                                            VirodudiAudioProcessorEditorComponent& editor,
                                            zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& general)
    : delayOneGui (getKinoraConfiguration (valueTreeState)->delay, valueTreeState, this, "0"),
      delayTwoGui (getKinoraConfiguration (valueTreeState)->delay, valueTreeState, this, "1"),
      reverbGui (getKinoraConfiguration (valueTreeState)->reverb, valueTreeState, this, {}),
      editorComponent (editor),
      generalGui (general)
{
    addChildComponent (delayGraphBackground);
    addChildComponent (reverbGraphBackground);
}

AudioParametersPanel::~AudioParametersPanel() = default;

void AudioParametersPanel::setHoveredSlider (int assignation)
{
    for (auto* sliders : { &delayOneGui.sliderWidgets, &delayTwoGui.sliderWidgets, &reverbGui.sliderWidgets })
        for (auto* slider : *sliders)
        {
            slider->getProperties().set (sSelectedModulatorIdentifier, assignation);
            slider->repaint();
        }
}
