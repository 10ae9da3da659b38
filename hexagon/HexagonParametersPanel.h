#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "engine/VirodudiProcessor.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "hexagon/Timeline.h"

#include <memory>

// The Path & Cursor page of the advanced panel. For now it builds and attaches the Virodudi and
// Timeline widgets, owns the timeline editor that it hands to the movement engine, listens to the
// engine's path changes and enables Play as the editor says; the page is not laid out yet.
class HexagonParametersPanel : public juce::Component,
                               public VirodudiProcessor::Listener
{
public:
    explicit HexagonParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState);
    ~HexagonParametersPanel() override;

    // Enables or disables the timeline's Play toggle.
    void canPressPlay (bool canPlay);

    void pathDeletedOrCreated() override {}

    juce::ToggleButton repelButton { "Repel" };
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi> virodudiGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline> timelineGui;
    std::shared_ptr<Timeline> timelineEditor;

private:
    VirodudiProcessor* movementEngine = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HexagonParametersPanel)
};
