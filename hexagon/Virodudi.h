#pragma once

#include <JuceHeader.h>

#include "editor/CustomToolTipWindow.h"
#include "engine/Config.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"

#include <array>
#include <memory>

class PluginAudioProcessor;
class PresetCombo;
class PresetInitWindow;
class PresetSaveWindow;
class PresetWindow;
class Timeline;
class VirodudiAudioProcessorEditorComponent;

// The hexagon editor of the main page. For now it holds what the editor component relies on: the
// assignment-flow state, the path display and advanced-panel flags it is given, the seven
// modulation panels' visibility and whether Play can start; it places the mapping matrix's drop
// targets, shown only while a control is dragged; it hosts the preset bar and, hidden until the bar
// shows them, the save and clear panels and the preset browser, whose visibility the editor
// watches; and it shows the editor's main-page controls
// (page toggles, gains, mix, limiter, input through, global switch, settings) in their places, with
// their tooltips. The hexagon itself, its sliders, surfaces, meters and panels are not drawn yet.
class VirodudiComponent : public juce::Component,
                          private juce::Timer
{
public:
    // Step of the assignment flow as the corners show it.
    enum CornerState
    {
        None = 0,
        Assigned,          // the corners are targets
        KnobHovered,
        DragSourceHovered,
        Dragging,
        DragOver
    };

    // The seven modulation panels (macros 1 to 6, then the follower): at most one open at a time.
    class ModulationPanels
    {
    public:
        static constexpr int numPanels = 7;

        void setAllVisible (bool visible);
        // Shows a hidden panel, hiding the one open before, or hides a shown one.
        void toggle (int index);
        bool isVisible (int index) const;
        bool anyVisible() const;

    private:
        std::array<bool, numPanels> visible {};
    };

    VirodudiComponent (juce::AudioProcessorValueTreeState& valueTreeState,
                       VirodudiAudioProcessorEditorComponent* editorComponent,
                       zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi>& virodudiGui,
                       zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timelineGui,
                       zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui,
                       Timeline* timeline,
                       zod::synth::MappingMatrixGui& mappingMatrix);
    ~VirodudiComponent() override;

    // Shows the flow on the corners for a control whose assignation is the second argument
    // (0 none, 1 to 7 a corner); None ends the flow.
    void setAssignFlowState (CornerState state, int assignation);
    // Toggles the modulation panel with this 0-based index; any other index is ignored.
    void openAssignmentWindow (int index);
    // Whether the drawn and recorded paths show (the Path & Cursor page is open).
    void displayPaths (bool shouldDisplay);
    void setExtendedPanelVisible (bool isVisible);
    // Whether a path exists for the current mode: the drawn path in draw mode, else the recording.
    bool canPressPlay() const;

    CornerState getAssignFlowState() const noexcept { return flowState; }
    int getAssignFlowAssignation() const noexcept { return flowAssignation; }
    bool arePathsDisplayed() const noexcept { return pathsDisplayed; }
    bool isExtendedPanelVisible() const noexcept { return extendedPanelVisible; }

    void resized() override;

    static constexpr int timerHz = 30;

    ModulationPanels modulationPanels;
    // The preset widgets, built in this order; all null when the processor has no preset library.
    // The panels and the browser are hidden until the bar shows them.
    std::unique_ptr<PresetSaveWindow> presetSaveWindow;
    std::unique_ptr<PresetInitWindow> presetInitWindow;
    std::unique_ptr<PresetWindow> presetWindow;
    std::unique_ptr<PresetCombo> presetCombo;
    // Transparent layer over the hexagon that holds the main-page controls.
    juce::Component generalControls;
    // Tooltips of the main page; the editor component's own window serves the advanced panel.
    CustomToolTipWindow tooltipWindow { this, 900 };

private:
    // Enables the tooltip window while the preference "TooltipsEnabled" is true.
    void timerCallback() override;
    void setupGeneralControls (zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui);

    // The mapping matrix's drop targets, one per macro: hidden children here, shown only while a
    // control is dragged. A drag entering or leaving one is reported to the editor.
    struct DropTargetHover : zod::synth::MappingMatrixGui::AssignButton::Listener
    {
        explicit DropTargetHover (VirodudiComponent& o) : owner (o) {}
        void itemDragEnter (const juce::DragAndDropTarget::SourceDetails&) override;
        void itemDragExit (const juce::DragAndDropTarget::SourceDetails&) override;
        void itemDropped (const juce::DragAndDropTarget::SourceDetails&) override {}

        VirodudiComponent& owner;
    };

    void setupDropTargets();
    void layOutDropTargets();
    DropTargetHover dropTargetHover { *this };

    VirodudiAudioProcessorEditorComponent* editorComponent = nullptr;
    PluginAudioProcessor* processor = nullptr;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timelineGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui;
    zod::synth::MappingMatrixGui& mappingMatrix;

    CornerState flowState = None;
    int flowAssignation = 0;
    bool pathsDisplayed = false;
    bool extendedPanelVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiComponent)
};
