#include "hexagon/HexagonParametersPanel.h"

#include "engine/PluginProcessor.h"

HexagonParametersPanel::HexagonParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState)
    : virodudiGui (getKinoraConfiguration (valueTreeState)->virodudi, valueTreeState, this, {}),
      timelineGui (getKinoraConfiguration (valueTreeState)->timeline, valueTreeState, this, {}),
      timelineEditor (std::make_shared<Timeline>())
{
    addAndMakeVisible (repelButton);

    if (auto* processor = getKinoraAudioProcessor (valueTreeState))
        movementEngine = processor->virodudiProcessor.get();

    if (movementEngine != nullptr)
    {
        movementEngine->setTimelineSurface (timelineEditor);
        movementEngine->listeners.add (this);
    }
}

HexagonParametersPanel::~HexagonParametersPanel()
{
    if (movementEngine != nullptr)
        movementEngine->listeners.remove (this);
}

void HexagonParametersPanel::canPressPlay (bool canPlay)
{
    if (auto* play = timelineGui.buttonWidgets[timeline::play])
        play->setEnabled (canPlay);
}
