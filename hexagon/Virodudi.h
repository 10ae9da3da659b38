#pragma once

#include <JuceHeader.h>

#include "editor/CustomToolTipWindow.h"
#include "editor/MeterManager.h"
#include "engine/Config.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "hexagon/HexagonCoordinates.h"
#include "hexagon/VirodudiSlider.h"

#include <array>
#include <memory>

class DrawingSurface;
class PluginAudioProcessor;
class PresetCombo;
class PresetInitWindow;
class PresetSaveWindow;
class PresetWindow;
class Timeline;
class VirodudiAudioProcessorEditorComponent;
class VirodudiProcessor;

// The main page: the hexagon with its six macro spokes, the seven assignment corners and the
// buttons that open each macro's assignments, the bottom row (Play, settings, magnet options,
// gains, mix, meters, limiter, input through), the page toggles and global switch, the preset bar
// with its panels and browser, and the assignment-flow state the editor component drives. In select
// mode the spokes are dragged directly and write their macro's channel. The magnet surface, the
// corners and the modulation panels are placeholders of the right size and place for now.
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

        ModulationPanels();

        void setAllVisible (bool visible);
        // Shows a hidden panel, hiding the one open before, or hides a shown one.
        void toggle (int index);
        bool isVisible (int index) const;
        bool anyVisible() const;

        juce::Component& operator[] (int index) { return *panels[(size_t) index]; }

    private:
        std::array<std::unique_ptr<juce::Component>, numPanels> panels;
    };

    // The magnet's surface over the hexagon; for now it only keeps the attract flag.
    class MagnetSurface : public juce::Component
    {
    public:
        MagnetSurface() { setInterceptsMouseClicks (false, false); }
        bool attract = false;
    };

    // A macro's assignment corner at its spoke's tip (the follower's at the centre).
    class VirodudiCorner : public juce::Component
    {
    public:
        VirodudiCorner() { setInterceptsMouseClicks (false, false); }
        bool isFollower = false;
    };

    // Opens its macro's modulation panel while toggled on, and follows the panel when it is opened
    // or closed elsewhere.
    class PanelOpenButton : public juce::DrawableButton,
                            private juce::ComponentListener
    {
    public:
        PanelOpenButton (const juce::String& name, juce::DrawableButton::ButtonStyle style, juce::Component& panel);
        ~PanelOpenButton() override;

    private:
        void visibilityChanged() override;
        void buttonStateChanged() override;
        void componentVisibilityChanged (juce::Component&) override;

        juce::Component& panel;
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
    bool areSlidersActive() const noexcept { return slidersActive; }

    void resized() override;
    void paint (juce::Graphics&) override;

    // Shows the outlines around the magnet options in the bottom row.
    void setMagnetOptionsVisible (bool visible);

    static constexpr int timerHz = 30;
    static constexpr int numSpokes = 6, numMacros = 7;

    // Full-size layer that forwards its mouse events to the six spokes and holds the buttons that
    // open the modulation panels; shown only while the sliders are active.
    juce::Component sliderOverlay;
    std::shared_ptr<HexagonCoordinatesUtility> coordinates = std::make_shared<HexagonCoordinatesUtility>();
    // The six "Channel" sliders of the modulation source, owned here and carried by the spokes.
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Kinora> kinoraGui;
    juce::OwnedArray<VirodudiSlider> sliders;
    juce::ToggleButton playButton { "Play" };
    std::unique_ptr<MeterComponent> inputMeter, outputMeter;
    juce::ToggleButton attractButton { "Attract" }, repelButton { "Repel" }, magnetOnClickButton { "Click On" },
        magnetOffClickButton { "Click Off" };
    MagnetSurface magnetSurface;
    // The path-drawing surface over the hexagon, shared with the movement engine; hidden until drawing is shown.
    std::shared_ptr<DrawingSurface> drawingSurface;
    ModulationPanels modulationPanels;
    juce::OwnedArray<VirodudiCorner> corners;
    juce::OwnedArray<PanelOpenButton> panelOpenButtons;
    std::unique_ptr<juce::Drawable> panelOpenDefault, panelOpenActive;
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
    void updateMode();
    void layOutSpokes (juce::Rectangle<int> box);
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
    DropTargetHover dropTargetHover { *this };

    VirodudiAudioProcessorEditorComponent* editorComponent = nullptr;
    PluginAudioProcessor* processor = nullptr;
    VirodudiProcessor* virodudiProcessor = nullptr;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi>& virodudiGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timelineGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui;
    zod::synth::MappingMatrixGui& mappingMatrix;

    CornerState flowState = None;
    int flowAssignation = 0;
    bool pathsDisplayed = false;
    bool extendedPanelVisible = false;
    bool selectMode = false, slidersActive = false, drawingActive = false, drawMode = false,
         magnetToolSelected = false, magnetOptionsVisible = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> playAttachment, magnetOnClickAttachment,
        magnetOffClickAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiComponent)
};
