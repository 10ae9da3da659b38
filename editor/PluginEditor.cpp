#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (800, 500);
}

void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1f26));
    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    g.drawFittedText ("Kinora Vastel", getLocalBounds(), juce::Justification::centred, 1);
}
