#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"

class VirodudiAudioProcessorEditorComponent;

// The Effects page of the advanced panel. For now it builds and attaches the widgets of Delay 1,
// Delay 2 and the Reverb, whose sliders the editor binds to their modulation assignment, marks the
// hovered source on them, and keeps the backdrop image the editor hands it for its graphs; the
// page is not laid out yet.
class AudioParametersPanel : public juce::Component
{
public:
    // Backdrop under a graph: a cut-out of the image the editor gives it.
    class Background : public juce::Component
    {
    public:
        Background() { setInterceptsMouseClicks (false, false); }

        juce::Image image;
    };

    AudioParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState,
                          VirodudiAudioProcessorEditorComponent& editorComponent,
                          zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui);
    ~AudioParametersPanel() override;

    // Writes the source to mark (0 clears, 1 to 7 a macro) into every slider's "SelectedModulator".
    void setHoveredSlider (int assignation);

    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Delay> delayOneGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Delay> delayTwoGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Reverb> reverbGui;
    Background delayGraphBackground;
    Background reverbGraphBackground;

private:
    VirodudiAudioProcessorEditorComponent& editorComponent;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParametersPanel)
};
