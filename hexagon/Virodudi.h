#pragma once

#include <JuceHeader.h>

#include <optional>

#include "engine/Config.h"
#include "framework/MillisecondClock.h"
#include "framework/zod_gui/HoverManager.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/zod_gui/MeterManager.h"
#include "framework/zod_gui/PointerPresence.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "framework/zod_gui/RefreshTick.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"
#include "hexagon/HexagonCoordinates.h"
#include "hexagon/TextBoxManagerTextRotary.h"
#include "hexagon/VirodudiShell.h"
#include "hexagon/VirodudiSlider.h"
#include "widgets/CustomToolTipWindow.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DrawingSurface;
class PluginAudioProcessor;
class Scalable;
class Timeline;
class VirodudiProcessor;

// The main page: the hexagon with its six macro spokes, the seven assignment corners and the
// buttons that open each macro's assignments, the bottom row (Play, settings, magnet options,
// gains, mix, meters, limiter, input through), the page toggles and global switch, the preset bar
// with its panels and browser, and the assignment-flow state the editor component drives. In select
// mode the spokes are dragged directly and write their macro's channel. The magnet surface, the
// corners and the modulation panels are placeholders of the right size and place for now.
class VirodudiComponent : public juce::Component,
                          private zod::gui::RefreshTick::Client,
                          private juce::ComponentListener
{
public:
    // Step of the assignment flow as the corners show it.
    using CornerState = AssignmentFlowShell::Step;
    static constexpr CornerState None = AssignmentFlowShell::None, Assigned = AssignmentFlowShell::Assigned,
                                 KnobHovered = AssignmentFlowShell::KnobHovered, DragSourceHovered = AssignmentFlowShell::DragSourceHovered,
                                 Dragging = AssignmentFlowShell::Dragging, DragOver = AssignmentFlowShell::DragOver;

    // One macro's modulation panel: the effect controls assigned to the macro, each with its
    // minimum and maximum as typed text knobs and a delete button shown under the pointer; a trash
    // button that removes every assignment of the macro once confirmed, and a close button. The
    // rows borrow the mapping matrix's own widgets of each destination.
    class ModulationPanel : public juce::Component,
                            public zod::synth::MappingMatrixGui::AssignButton::Listener,
                            public zod::synth::MappingMatrixGui::Listener
    {
    public:
        // The destinations assigned to the macro, in ascending order, one row each.
        class ModulationList : public juce::ListBoxModel
        {
        public:
            // One destination's row: name, minimum, maximum and delete button of its assignment.
            class ModulationItem : public juce::Component
            {
            public:
                explicit ModulationItem (zod::synth::MappingMatrixGui::AssignGui& assignGui);
                ~ModulationItem() override;

                void mouseEnter (const juce::MouseEvent&) override;
                void mouseExit (const juce::MouseEvent&) override;
                void paint (juce::Graphics&) override;
                void resized() override;

                // Faded while the destination's control is disabled on the Effects page.
                void updateAlpha();

                juce::OwnedArray<TextBoxManagerTextRotary> textBoxManagers;
                zod::synth::MappingMatrixGui::AssignGui& assignGui;

                static constexpr int nameWidth = 160, valueWidth = 60, deleteWidth = 16, gap = 10;
                static constexpr float disabledAlpha = 0.2f, hoverCorner = 4.0f;

            private:
                juce::Component* hoverSources[4] {};

                JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationItem)
            };

            ModulationList (juce::AudioProcessorValueTreeState& valueTreeState, zod::synth::MappingMatrixGui* mappingMatrix,
                            int index);

            // Re-reads which destinations are assigned to the macro.
            void update();
            int getNumRows() override;
            void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
            juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

            juce::AudioProcessorValueTreeState& valueTreeState;
            zod::synth::MappingMatrixGui* mappingMatrix;
            int index;
            std::vector<int> rows;
        };

        // Asks before every assignment of the macro is removed. It lives beside the panel in the
        // panel's parent, centred there.
        class TrashAlertWindow : public juce::Component
        {
        public:
            TrashAlertWindow();
            ~TrashAlertWindow() override;

            void paint (juce::Graphics&) override;
            void resized() override;
            void parentSizeChanged() override;

            juce::Label titleLabel, messageLabel;
            juce::ToggleButton clearButton, cancelButton;

            static constexpr int width = 332, height = 200;
        };

        ModulationPanel (juce::AudioProcessorValueTreeState& valueTreeState, int index, zod::synth::MappingMatrixGui* mappingMatrix);
        ~ModulationPanel() override;

        void visibilityChanged() override;
        void parentHierarchyChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        // A control was dropped on this macro's target, which has already assigned it.
        void itemDropped (const juce::DragAndDropTarget::SourceDetails&) override;
        void parameterEnabled (int destination, bool enabled) override;

        // Lays out the header row, its line and the list from the top of the area, consuming it.
        void resize (juce::Rectangle<int>& area);
        // Unassigns every destination of the macro, then hides the confirmation and the panel.
        void clearAll();

        // Paints, in the panel's coordinates, what the page lies on (the eye's own painting) where
        // the panel is. The panel is opaque to JUCE, so nothing else is painted beneath it.
        std::function<void (juce::Graphics&)> paintBeneath;

        juce::Line<float> headerLine;
        TrashAlertWindow trashAlertWindow;
        // Declared before the list box, so the box goes first.
        std::unique_ptr<ModulationList> model;
        juce::ListBox list;
        int headerHeight = 25;
        juce::Label nameLabel, minLabel, maxLabel;
        juce::ToggleButton closeButton, trashButton;
        const int index;
        zod::synth::MappingMatrixGui* mappingMatrix;

        static constexpr int rowHeight = 32;

    protected:
        void paintBox (juce::Graphics&);

    private:
        juce::Component* trashWindowParent = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationPanel)
    };

    // The follower's panel: the list, and below it the follower's gain, attack, release and
    // threshold knobs, the threshold knob ringed by the follower's level.
    class FollowerModulationPanel : public ModulationPanel
    {
    public:
        FollowerModulationPanel (juce::AudioProcessorValueTreeState& valueTreeState, int index,
                                 zod::synth::MappingMatrixGui* mappingMatrix);
        ~FollowerModulationPanel() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Line<float> controlsLine;
        zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Sidechain> followerGui;
        // Null without a processor to read the level from.
        std::unique_ptr<RotaryKnobMeterManager> thresholdMeter;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowerModulationPanel)
    };

    // The seven modulation panels (macros 1 to 6, then the follower). At most one is open; the
    // open one's rectangle goes to the processor, so the eye blurs behind it, and the page marks
    // the corners for it.
    class ModulationPanels : private juce::ComponentListener
    {
    public:
        static constexpr int numPanels = 7;

        ModulationPanels (juce::AudioProcessorValueTreeState& valueTreeState, zod::synth::MappingMatrixGui& mappingMatrix,
                          VirodudiComponent& owner);
        ~ModulationPanels() override;

        void setAllVisible (bool visible);
        bool isVisible (int index) const;
        bool anyVisible() const;
        // Whether a point of the hexagon component lies on an open panel or on its trash
        // confirmation: a place to type and click, not to play.
        bool cover (juce::Point<int> point) const;

        ModulationPanel& operator[] (int index) { return *panels.getUnchecked (index); }

        zod::synth::MappingMatrixGui& mappingMatrix;
        juce::OwnedArray<ModulationPanel> panels;
        PluginAudioProcessor* processor = nullptr;
        VirodudiComponent& owner;

    private:
        void componentVisibilityChanged (juce::Component& component) override;

        JUCE_DECLARE_NON_COPYABLE (ModulationPanels)
    };

    // Transparent full-size layer through which the mouse moves the magnet. While active it hands
    // the mouse, in normalised hexagon coordinates, and the button state to the movement engine on
    // every move, press and release, and 100 times a second while the pointer is over the page and
    // moving or holding a button (drags, and a press still on its way); a pointer at rest is left
    // alone until it moves again. It draws the magnet's cursor image, its rings and attract or repel
    // image while the magnet is on, and beneath them the recorded gesture cut to its trim. Where
    // the engine moved the magnet, and a change of its field's strength or range, are followed on
    // the refresh tick (and with the pointer's polls), repainting only where the magnet was and is;
    // so is a change of the recording, its trim or a cut, repainting where the gesture was and is.
    class MagnetSurface : public juce::Component,
                          private juce::Timer,
                          private zod::gui::RefreshTick::Client
    {
    public:
        MagnetSurface (std::shared_ptr<HexagonCoordinatesUtility>& coordinates,
                       juce::AudioProcessorValueTreeState& valueTreeState);
        ~MagnetSurface() override;

        // Hands the current mouse position and button state over while magnetActive is set.
        void setMousePosition();
        void setMousePosition (const juce::MouseEvent& e);

        // Polls the pointer only while it is over this area (the page).
        void pollPointerOver (juce::Component& area);
        bool isPollingPointer() const noexcept { return isTimerRunning(); }

        // While an assignment drag is under way the surface hands nothing to the engine, so aiming
        // at a corner does not move the magnet. Afterwards it takes the mouse again once the
        // pointer moves or a button is pressed: a drop does not pull the magnet to the corner.
        void suspendMouseInput (bool suspend);
        bool isMouseInputSuspended() const noexcept { return inputSuspended; }

        // Whether a point of this surface lies on a place to type rather than play (an open
        // modulation panel): while the pointer is there the surface hands nothing to the engine,
        // as during an assignment drag. Set by the hexagon component.
        std::function<bool (juce::Point<int>)> isTypingPlace;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent&) override {}
        void mouseExit (const juce::MouseEvent&) override {}
        void mouseDown (const juce::MouseEvent& e) override;
        // The timer covers drags.
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent& e) override { setMousePosition (e); }
        void paint (juce::Graphics& g) override;

        // Normalised hexagon coordinates to pixels of this surface.
        juce::Point<float> toPixels (juce::Point<float> normalised) const noexcept;
        // The area the magnet's image and rings cover at a position given in pixels, at the range set now.
        juce::Rectangle<int> getMagnetArea (juce::Point<float> centre) const;
        // The area its cursor image alone covers there (the magnet off).
        static juce::Rectangle<int> getCursorArea (juce::Point<float> centre);

        // The recorded gesture as drawn: points in pixels, the trim's edge points and the indices of
        // the last samples before them.
        struct RecordedPathShape
        {
            juce::Path path;
            juce::Point<float> start, end;
            int startIndex = 0, endIndex = 0;
        };
        // Builds the drawn gesture. The whole recording is drawn while recording, and when the trim
        // indices do not fit the recording. Points outside `area` are skipped; a point closer than a
        // pixel to the last one, or a stretch over ground the line already covers, adds nothing, so a
        // long gesture costs what it covers on screen, not its number of samples.
        static RecordedPathShape buildRecordedPath (const std::vector<juce::Point<float>>& points,
                                                    juce::Point<float> trimStart, juce::Point<float> trimEnd,
                                                    int startIndex, int endIndex, bool recording,
                                                    juce::Rectangle<float> area);

        static constexpr int timerHz = 100;
        // Polls with no move of the pointer and no button held before polling stops.
        static constexpr int restingPollsBeforeStop = 10;
        static constexpr float cursorSize = 24.0f, magnetImageSize = 41.0f;
        static constexpr float ringRangeFactor = 0.66f;
        static inline const juce::Point<float> noPoint { -1000.0f, -1000.0f };

        // Repaints asked for since construction because the engine moved the magnet.
        int getTimerRepaintCount() const noexcept { return timerRepaints; }
        // The rings of range and strength around a centre, in one colour, each ring stroked anew.
        static void drawRings (juce::Graphics& g, juce::Point<float> centre, float radius, float strength, float range,
                               juce::Colour colour);
        // Times the magnet's picture (its images and rings) was drawn since construction.
        int getMagnetPictureBuilds() const noexcept { return magnetPicture.builds; }
        // The area the drawn gesture covers, its halo and end markers included; empty without one.
        juce::Rectangle<int> getRecordedPathArea() const;
        const RecordedPathShape& getRecordedPathShape() const noexcept { return shown; }
        // Times the drawn gesture was rebuilt since construction.
        int getRecordedPathRebuildCount() const noexcept { return pathRebuilds; }

        bool magnetActive = false;
        bool inputSuspended = false;
        // Where the pointer was when a suspension ended; input resumes once it leaves this point.
        std::optional<juce::Point<int>> resumeAwayFrom;
        bool cursorInside = false;
        bool playing = false;
        int activationMode = 0; // 0 constant, 1 on while clicked, 2 off while clicked
        bool attract = false;
        bool showRecordedPath = false;
        bool bypassed = false;

    private:
        // The pointer's poll.
        void timerCallback() override;
        void tick() override;
        // Repaints where the magnet was and is when it moved, went on or off, or (while on) its
        // field's strength or range changed.
        void followMagnet();
        juce::Rectangle<int> getMagnetArea (juce::Point<float> centre, float range) const;
        // A changed recording or trim, a recording begun or ended, repaints the gesture where it
        // was and where it is now; a recording under way grows where the magnet's repaints draw.
        void followRecording();
        // Takes the recording and its trim from the engine; when either changed, rebuilds the drawn
        // gesture, repaints where it was and is (unless it grows under the magnet) and returns true.
        bool refreshRecordedPath();
        void drawRecordedPath (juce::Graphics& g);
        // Draws the magnet that is on, its images and rings, from its picture; false where it does
        // not fit one (the caller then draws it directly).
        bool drawMagnetPicture (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Drawable* cursorImage,
                                juce::Drawable* magnetImage);
        void handOver (juce::Point<float> position, bool buttonDown);

        juce::AudioProcessorValueTreeState& valueTreeState;
        std::shared_ptr<HexagonCoordinatesUtility> coordinates;
        zod::parameters::ProcessorParametersLite<KinoraConfiguration::Virodudi> virodudiParameters;
        VirodudiProcessor* virodudiProcessor = nullptr;

        bool recordingLoaded = false;
        std::vector<juce::Point<float>> recording; // normalised, as the engine keeps it
        double recordingSampleRate = -1.0;
        std::vector<juce::Point<float>> pixels;    // scratch for rebuilding
        RecordedPathShape shown;
        juce::Rectangle<int> shownArea;
        bool wasRecording = false;
        int pathRebuilds = 0;
        // The trim as last read from the engine, to rebuild only when it moves.
        juce::Point<float> lastTrimStart, lastTrimEnd;
        int lastStartIndex = 0, lastEndIndex = 0;
        juce::Rectangle<int> lastBoxForRecording;

        // The magnet that is on, as the display's pixels show it: the cursor's image, the rings and
        // the magnet's image, laid over each other once and kept while the rings' radius, strength
        // and range, the images and the pixel scale stay. A frame then copies it to the nearest whole
        // pixel instead of filling every ring and image path again.
        struct MagnetPicture
        {
            juce::Image image;
            float radius = -1.0f, strength = -1.0f, range = -1.0f, scale = 0.0f;
            const juce::Drawable* cursor = nullptr;
            const juce::Drawable* magnet = nullptr;
            int builds = 0;
        } magnetPicture;

        juce::Point<float> lastMagnetPosition;
        bool lastMagnetOn = false;
        // The field the rings were last asked to show with.
        float lastStrength = 0.0f, lastRange = 0.0f;
        int timerRepaints = 0;
        zod::gui::PointerPresence pointerPresence;
        // Polls since the pointer last moved or a button was last held.
        int restingPolls = 0;

        std::unique_ptr<juce::Drawable> attractImage, repelImage, constantImage, offClickImage, onClickImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetSurface)
    };

    // A macro's assignment marker at its spoke's tip (the follower's at the centre), over which
    // the page lays the macro's drop target. It follows drags over that target and shows the
    // assignment flow's state; it takes no clicks.
    class VirodudiCorner : public juce::TextButton,
                           public zod::synth::MappingMatrixGui::AssignButton::Listener
    {
    public:
        // The button outlives the corner.
        explicit VirodudiCorner (zod::synth::MappingMatrixGui::AssignButton* button);
        ~VirodudiCorner() override;

        void paint (juce::Graphics& g) override;

        void itemDragEnter (const juce::DragAndDropTarget::SourceDetails&) override;
        void itemDragExit (const juce::DragAndDropTarget::SourceDetails&) override;
        void itemDropped (const juce::DragAndDropTarget::SourceDetails&) override;

        std::function<void()> onDragEnter;
        std::function<void()> onDragExit;
        std::unique_ptr<juce::Drawable> reactiveImage;
        std::unique_ptr<juce::Drawable> openImage;
        zod::synth::MappingMatrixGui::AssignButton* button = nullptr;
        CornerState state = None;
        bool isFollower = false;
        // Idle, a hexagon corner shows its number in a quiet disc instead of the dot.
        bool numberShown = false;

        static constexpr float inset = 2.0f, dotDiameter = 5.5f, fontHeight = 22.0f;
        static constexpr float dashLength = 3.5f, dashedThickness = 0.5f, outlineThickness = 1.0f, dragOverRing = 2.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiCorner)
    };

    // Opens its macro's modulation panel while toggled on, and follows the panel when it is opened
    // or closed elsewhere. Hiding the button hides the panel.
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

    // Watches whether the mouse is over the editor window. Once it has stayed away for more than
    // 5000 ms with the advanced panel closed, the page enters clean mode; the mouse coming back
    // leaves it. The window's mouse events tell when the mouse comes and goes; the 20 ms timer runs
    // only to count the time away, and not while the window does not show. A window that comes on
    // the screen (shown, or shown again after a host hid it) starts in the full view.
    class CleanModeUtility : private juce::Timer,
                             private zod::gui::RefreshTick::Client
    {
    public:
        using MillisecondClock = zod::MillisecondClock;

        explicit CleanModeUtility (VirodudiComponent& owner);
        ~CleanModeUtility() override;

        // A monotonic clock by default; tests put in their own. A new clock restarts the count.
        void setClock (MillisecondClock clockToUse) noexcept;
        // Looks at the mouse now; the timer keeps looking while a change waits for its time.
        void timerCallback() override;
        // The window whose mouse events count (the page's top-level component).
        void watchWindow (juce::Component* window);
        bool isCounting() const noexcept { return isTimerRunning(); }

        static constexpr int intervalMilliseconds = 20;
        static constexpr std::int64_t awayMilliseconds = 5000;

    private:
        // Every tick, whatever the window shows: notices the window coming on the screen.
        void tick() override;
        // The full view, and the time away counted from now.
        void startAfresh();

        std::int64_t lastChange = 0;
        bool mouseOutside = false;
        bool changePending = false;
        bool windowOnScreen = false;
        VirodudiComponent& owner;
        MillisecondClock clock = &zod::steadyMilliseconds;
        zod::gui::PointerPresence pointerPresence;
    };

    VirodudiComponent (juce::AudioProcessorValueTreeState& valueTreeState,
                       VirodudiShell* shell,
                       zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi>& virodudiGui,
                       zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timelineGui,
                       zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui,
                       Timeline* timeline,
                       zod::synth::MappingMatrixGui& mappingMatrix);
    ~VirodudiComponent() override;

    // Shows the flow on the corners for a control whose assignation is the second argument
    // (0 none, 1 to 7 a corner); None ends the flow and marks an open panel's corner again.
    void setAssignFlowState (CornerState state, int assignation);
    // Marks macro 1 to 7 as the one whose panel is open: its corner the drop place, the others targets.
    void modulationPanelOpened (int macro);
    // Clears the marks: every corner idle and behind.
    void modulationPanelClosed();
    // Toggles the modulation panel with this 0-based index; any other index is ignored.
    void openAssignmentWindow (int index);
    // Whether the drawn and recorded paths show (the Path & Cursor page is open).
    void displayPaths (bool shouldDisplay);
    void setExtendedPanelVisible (bool isVisible);
    // Whether a path exists for the current mode: the drawn path in draw mode, else the recording.
    // A path that a load handed to the engine counts before the audio thread has taken it over.
    bool canPressPlay() const;

    CornerState getAssignFlowState() const noexcept { return flowState; }
    int getAssignFlowAssignation() const noexcept { return flowAssignation; }
    bool arePathsDisplayed() const noexcept { return pathsDisplayed; }
    bool isExtendedPanelVisible() const noexcept { return extendedPanelVisible; }
    bool areSlidersActive() const noexcept { return slidersActive; }
    bool isDrawingActive() const noexcept { return drawingActive; }
    bool isMagnetActive() const noexcept { return ! slidersActive && ! drawingActive; }
    bool isInCleanMode() const noexcept { return cleanMode; }
    bool isBypassShown() const noexcept { return bypassShown; }
    bool isAssignFlowIdle() const noexcept { return assignFlowIdle; }

    // `r` arms or disarms recording while Record is chosen and recording can be armed.
    bool keyPressed (const juce::KeyPress& key) override;

    void resized() override;
    void paint (juce::Graphics&) override;
    // Inside the editor: ties the bottom row's attract and repel buttons to the movement page's
    // magnet-mode toggles, both ways.
    void parentHierarchyChanged() override;

    // Shows the outlines around the magnet options in the bottom row.
    void setMagnetOptionsVisible (bool visible);
    // Numbers the six hexagon corners while no flow marks them, so a slider can be named by its number.
    void showCornerNumbers (bool show);

    // The preset bar, its browser and its save and clear panels, which the editor builds and owns
    // and which outlive this page. The page holds them above its layers, the browser lowest, lays
    // them out and keeps the normal pointer over them. The panels and the browser stay hidden until
    // the bar shows them.
    struct PresetWidgets
    {
        juce::Component* browser = nullptr;
        juce::Component* saveWindow = nullptr;
        juce::Component* initWindow = nullptr;
        juce::Component* bar = nullptr;
        // The bar again: it scales on its own within the rectangle it is given.
        Scalable* barScaling = nullptr;
    };
    // Takes the widgets once; every pointer set.
    void setPresetWidgets (const PresetWidgets& widgets);

    static constexpr int timerHz = 30;
    static constexpr int numSpokes = 6, numMacros = 7;

    // Full-size layer that forwards its mouse events to the six spokes and holds the buttons that
    // open the modulation panels; shown only while the sliders are active.
    juce::Component sliderOverlay;
    std::shared_ptr<HexagonCoordinatesUtility> coordinates = std::make_shared<HexagonCoordinatesUtility>();
    // The six "Channel" sliders of the modulation source, owned here and carried by the spokes.
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Kinora> kinoraGui;
    // Full-size layer that holds the six spokes. The spokes are turned, and JUCE leaves the area of
    // an opaque sibling (an open panel) out only of unturned children: this layer is one.
    juce::Component spokeLayer;
    juce::OwnedArray<VirodudiSlider> sliders;
    juce::ToggleButton playButton { "Play" };
    std::unique_ptr<MeterComponent> inputMeter, outputMeter;
    juce::ToggleButton attractButton { "Attract" }, repelButton { "Repel" }, magnetOnClickButton { "Click On" },
        magnetOffClickButton { "Click Off" };
    // Marks the drop targets hovered.
    zod::gui::HoverManager hoverManager;
    MagnetSurface magnetSurface;
    // The path-drawing surface over the hexagon, shared with the movement engine; hidden until drawing is shown.
    std::shared_ptr<DrawingSurface> drawingSurface;
    CleanModeUtility cleanModeUtility { *this };
    ModulationPanels modulationPanels;
    juce::OwnedArray<VirodudiCorner> corners;
    juce::OwnedArray<PanelOpenButton> panelOpenButtons;
    std::unique_ptr<juce::Drawable> panelOpenDefault, panelOpenActive;
    // Transparent layer over the hexagon that holds the main-page controls.
    juce::Component generalControls;
    // The meters, gains, mix, limiter and input through as one hover zone: the limiter and input
    // through show while it is hovered or while they are on.
    zod::gui::HoverGroupManager hoverGroup;
    // Tooltips of the main page; the editor component's own window serves the advanced panel.
    CustomToolTipWindow tooltipWindow { this, 900 };

private:
    void updateMode();
    void setMagnetSurfaceVisibility();
    void setInCleanMode();
    // Chooses the pointer over the magnet surface: the normal one near controls and over the
    // other layers, the magnet's elsewhere. Away from the page only a drag under way counts.
    void updateCursor (bool overPage);
    void setPluginBypassed();
    // The pointer over the magnet surface: none where the surface draws the magnet in its place.
    void setMagnetCursor();
    void layOutSpokes (juce::Rectangle<int> box);
    // A panel-open button under an open panel would show through it beside the panel's own
    // controls (corner 3's beside the close cross): such a button is not drawn until it clears.
    void hidePanelOpenButtonsUnderOpenPanels();
    // The refresh tick: tooltips, Play enablement and the bypass display always (the engine's
    // pending work is handed over there); the pointer, the macro values and their activity while
    // the window shows.
    void tick() override;
    // While the audio pauses the hand-over falls to this tick, so it keeps its full rate.
    bool needsFullRate() const override;
    // The main tooltip box tells the eye where to blur.
    void componentVisibilityChanged (juce::Component& component) override;
    void setupMagnetSurface();
    void setupDrawingSurface();
    void updateDrawingSurfaceVisibility();
    // 0 none (the magnet), 1 select, 2 add, 3 remove, 4 resize.
    void selectDrawingTool (int tool);
    // The Add tool draws circles while "pathLineOrCircle" is on.
    void setCircleMode();
    void setArmRecord (bool on);
    void setupGeneralControls (zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui);
    // Select comes on exactly when neither attract nor the movement page's Repel is on.
    void applySelectRule();

    // The mapping matrix's drop targets, one per macro: hidden children here, shown only while a
    // control is dragged, each with its corner beneath it.
    void setupDropTargets();
    void layOutPresetWidgets();
    // Applies the sliders' click rule: the overlay takes clicks only in select mode outside a flow.
    void updateSliderOverlay();
    // Whether an open panel (a modulation panel or its confirmation, the preset browser, the save
    // or clear panel) lies over this point of the page: it takes the pointer there, so neither the
    // magnet nor the controls beneath follow it.
    bool isUnderOpenPanel (juce::Point<int> pagePoint) const;

    VirodudiShell* shell = nullptr;
    PresetWidgets presetWidgets;
    PluginAudioProcessor* processor = nullptr;
    VirodudiProcessor* virodudiProcessor = nullptr;
    // Record or Draw as the parameter holds it; the toggle follows a load only later.
    juce::RangedAudioParameter* drawParameter = nullptr;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi>& virodudiGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timelineGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalGui;
    zod::synth::MappingMatrixGui& mappingMatrix;

    CornerState flowState = None;
    int flowAssignation = 0;
    bool assignFlowIdle = true;
    bool pathsDisplayed = false;
    bool extendedPanelVisible = false;
    bool selectMode = false, slidersActive = false, drawingActive = false, drawMode = false,
         magnetToolSelected = false, magnetOptionsVisible = false;
    bool playing = false, mouseAwayTimedOut = false, cleanMode = false, bypassShown = false;
    // The page's own handlers that this component replaced, put back when it goes.
    std::function<void()> previousPlayClick, previousDrawClick;
    Timeline* timeline = nullptr;
    std::unique_ptr<zod::gui::DeferredButtonAttachment> magnetOnClickAttachment, magnetOffClickAttachment;
    zod::gui::PointerPresence pointerOverPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiComponent)
};
