#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "eye/EyeRenderComponent.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "framework/zod_gui/RefreshTick.h"
#include "framework/zod_synth/ModulationManager.h"
#include "hexagon/HexagonParametersPanel.h"
#include "hexagon/Virodudi.h"
#include "hexagon/VirodudiShell.h"
#include "panels/AudioParametersPanel.h"
#include "plugin/EditorPresence.h"
#include "tutorial/OnboardingPanel.h"
#include "widgets/CreativeLookAndFeel.h"
#include "widgets/CustomToolTipWindow.h"
#include "widgets/DrawableHolder.h"

#include <memory>

class PluginAudioProcessor;
class PresetCombo;
class PresetInitWindow;
class PresetSaveWindow;
class PresetWindow;
class VirodudiAudioProcessorEditor;

// Everything the user sees, laid out at a fixed logical size (800 x 800, or 1297 x 800 while a page
// of the advanced panel is open) that the editor window scales as a whole. It owns the shared
// styling objects, the widgets of the main page, the two pages of the advanced panel, the hexagon
// and the eye behind it, the preset bar with its panels and browser, and the tutorial over
// everything, keeps at most one page open, and keeps the images drawn behind the advanced panel and
// over the eye.
class VirodudiAudioProcessorEditorComponent : public juce::Component,
                                              public juce::DragAndDropContainer,
                                              private zod::gui::RefreshTick::Client,
                                              public juce::ComponentListener,
                                              public VirodudiShell
{
public:
    static constexpr int logicalHeight = 800;
    // The advanced panel's strip on the right: its width, and the panel's margins inside it.
    static constexpr int panelStripWidth = 497;
    static constexpr int panelTop = 12;
    static constexpr int panelRightMargin = 13;
    static constexpr int panelVerticalMargins = 24;
    static constexpr float panelCornerSize = 4.0f;
    static constexpr float dimAlpha = 0.7f;
    // The tooltip preference and the tutorial box's placement are looked at this often, while the
    // window shows.
    static constexpr int timerHz = 10;
    static constexpr int tooltipDelayMilliseconds = 900;

    enum class Page
    {
        effects,
        pathCursor
    };

    VirodudiAudioProcessorEditorComponent (PluginAudioProcessor& processor, VirodudiAudioProcessorEditor& editor);
    ~VirodudiAudioProcessorEditorComponent() override;

    // Rebuilds the plain backgrounds and the images drawn over the eye, and hands the current pair
    // to the eye (the background with its overlay already drawn on it, so that a paint draws one
    // image) and the backdrop to the Effects page. A component without area keeps its images.
    void makeBackgrounds();

    // An image of the given size for drawing over the eye: clear (black at alpha 0.7 when dimmed)
    // with, for a panel width above 0, the advanced panel's rounded box at the right.
    static juce::Image makeOverBlobImage (int width, int height, int panelWidth, bool dim);
    // The advanced panel's rectangle in an image or component of this size.
    static juce::Rectangle<float> panelRectangle (int width, int height, int panelWidth);

    // Binds an effect slider to the assignment widget and meter of the destination its component
    // ID names (destination + 1); false, with nothing changed, when the ID names no destination.
    template <typename Section>
    static bool bindEffectSlider (zod::synth::MappingMatrixGui& matrix, juce::Slider& slider);

    // Assignment flow. The Effects page's drag handles and knobs report here, the hexagon shows
    // the step under way and its drop targets make the assignment. A parameter index is a
    // destination (0-based); an index outside the destinations is ignored.

    // Starts dragging a control: an image with its name under the mouse, the destination index as
    // the drag description. Ignored while a drag is already running, so the image built for the
    // running drag (and the outline a target drew into it) stays.
    void startDraggingFlow (const juce::String& name, int parameterIndex, juce::Component* source) override;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    // Nothing to do: a drop target, or the handle's mouse leaving, ends the flow.
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override {}
    // A hexagon target was entered (outlines the drag image) or left (the image stays as it is);
    // either way the running drag shows the image again.
    void itemDragHover (bool overTarget) override;
    // The mouse entered (on) or left a knob (KnobHovered) or drag handle (DragSourceHovered).
    void setHoverFlow (Step state, int parameterIndex, bool on) override;
    // A press on a knob: toggles the modulation panel of the source it follows, if any.
    void parameterRightClicked (int parameterIndex) override;
    // The Effects page draws its frame within this component's area.
    void dragSourceHighlightChanged() override { repaint(); }
    // Keeps the Path & Cursor page's "Repel" toggle in step with the hexagon's magnet mode.
    void setRepelState (bool state) override;
    void pageModeChanged() override;

    // The drag image for a control's name at a scale (editor scale x display scale): 96 x 80
    // logical units drawn at twice that scale.
    static juce::Image makeDragImage (const juce::String& name, float scale);

    int getDraggedAssignationIndex() const noexcept { return draggedAssignationIndex; }
    const juce::Image& getDragImage() const noexcept { return dragImage; }
    // Pixels per logical unit of the current drag image.
    float getDragImageScale() const noexcept { return dragImageScale; }

    static constexpr int dragImageWidth = 96;
    static constexpr int dragImageHeight = 80;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Every third refresh tick, while the window shows.
    void tick() override;
    // The preset browser was shown or hidden: every modulation panel closes.
    void componentVisibilityChanged (juce::Component& component) override;

    bool dimBackground = false;
    bool extendedPanelVisible = false;

    CustomToolTipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    CreativeLookAndFeel& getCreativeLookAndFeel() noexcept { return lookAndFeel; }
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& getGeneralGui() noexcept { return generalGui; }
    zod::synth::MappingMatrixGui& getMappingMatrixGui() noexcept override { return mappingMatrixGui; }
    HexagonParametersPanel& getPathCursorPage() noexcept override { return pathCursorPage; }
    AudioParametersPanel& getEffectsPage() noexcept { return effectsPage; }
    VirodudiComponent& getHexagon() noexcept { return hexagon; }
    Plugin::EyeRenderComponent& getEye() noexcept { return eye; }
    OnboardingPanel& getOnboarding() noexcept { return onboarding; }
    // The preset widgets, which the hexagon holds and lays out; all null when the processor has no
    // preset library.
    PresetCombo* getPresetCombo() noexcept { return presetCombo.get(); }
    PresetWindow* getPresetWindow() noexcept { return presetWindow.get(); }
    PresetSaveWindow* getPresetSaveWindow() noexcept { return presetSaveWindow.get(); }
    PresetInitWindow* getPresetInitWindow() noexcept { return presetInitWindow.get(); }

    // The rectangles of the controls a tutorial step talks about, in this component's coordinates:
    // those on screen, and the preset bar's buttons where they show under the mouse.
    std::vector<juce::Rectangle<int>> tutorialControls (int step);

    const juce::Image& getBackgroundNarrow() const noexcept { return backgroundNarrow; }
    const juce::Image& getBackgroundWide() const noexcept { return backgroundWide; }
    const juce::Image& getOverBlobNarrow() const noexcept { return overBlobNarrow; }
    const juce::Image& getOverBlobWide() const noexcept { return overBlobWide; }
    DrawableHolder& getDrawableHolder() noexcept override { return drawableHolder; }

private:
    // Keys reach only what the user is typing into. A clicked button takes the keyboard focus in
    // JUCE, and a later Return or space would click it again (the global switch, a delay's
    // Reverse): once a click is done, the focus leaves the button for the part round it that
    // takes keys (the hexagon, for its 'r'; a preset panel, for its Escape), or for nothing.
    struct ButtonFocusRelease : public juce::MouseListener
    {
        explicit ButtonFocusRelease (juce::Component& editorArea) : area (editorArea) {}
        void mouseUp (const juce::MouseEvent&) override;
        juce::Component& area;
    };

    void togglePage (Page page);
    void bindEffectSliders();
    void setMainPageTooltips();
    void showTutorialOnFirstRun();
    void rememberTutorialSeenOnScreen();
    void tutorialStepShown (int step);
    void createPresetWidgets();

    bool isDestination (int parameterIndex) const;

    ButtonFocusRelease buttonFocusRelease { *this };
    int ticks = 0;
    bool tutorialSeenPending = false;
    int draggedAssignationIndex = -1;
    juce::Image dragImage;
    float dragImageScale = 2.0f;
    juce::Component tooltipOverlay;
    CustomToolTipWindow tooltipWindow { &tooltipOverlay, tooltipDelayMilliseconds };
    DrawableHolder drawableHolder;
    CreativeLookAndFeel lookAndFeel { &drawableHolder };
    PluginAudioProcessor& processor;
    VirodudiAudioProcessorEditor& editor;
    // Before the pages that read the editor-only values, and gone after them.
    EditorPresence presence { processor };
    // Tells the presence, on every tick and whatever the window shows, whether the window is on
    // the screen: a host that hides or minimises its window tells the plug-in nothing.
    struct PresenceFollower : private zod::gui::RefreshTick::Client
    {
        PresenceFollower (juce::Component& editorArea, EditorPresence& presenceToSet)
            : area (editorArea), presence (presenceToSet)
        {
            joinRefreshTick (nullptr);
        }
        void tick() override { presence.setShown (zod::gui::RefreshTick::windowShows (area)); }
        juce::Component& area;
        EditorPresence& presence;
    };
    PresenceFollower presenceFollower { *this, presence };
    juce::Image backgroundNarrow, backgroundWide;
    // The current plain background with the current overlay on it, and for which state of the
    // advanced panel it was made.
    juce::Image background;
    bool backgroundIsWide = false;
    juce::Image overBlobNarrow, overBlobWide, overBlob;
    struct BackgroundsKey
    {
        int width = 0, height = 0;
        bool dim = false;
        bool operator== (const BackgroundsKey& other) const noexcept
        {
            return width == other.width && height == other.height && dim == other.dim;
        }
    };
    BackgroundsKey backgroundsMadeFor;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General> generalGui;
    zod::synth::MappingMatrixGui mappingMatrixGui;
    HexagonParametersPanel pathCursorPage;
    AudioParametersPanel effectsPage;
    // Built in this order, before the hexagon takes them, and gone after it.
    std::unique_ptr<PresetSaveWindow> presetSaveWindow;
    std::unique_ptr<PresetInitWindow> presetInitWindow;
    std::unique_ptr<PresetWindow> presetWindow;
    std::unique_ptr<PresetCombo> presetCombo;
    VirodudiComponent hexagon;
    Plugin::EyeRenderComponent eye;
    OnboardingPanel onboarding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiAudioProcessorEditorComponent)
};

template <typename Section>
bool VirodudiAudioProcessorEditorComponent::bindEffectSlider (zod::synth::MappingMatrixGui& matrix, juce::Slider& slider)
{
    const auto id = slider.getComponentID();
    if (id.isEmpty() || ! id.containsOnly ("0123456789"))
        return false;

    const int destination = id.getIntValue() - 1;
    if (destination < 0 || destination >= matrix.assignGuis.size())
        return false;

    matrix.assignGuis.getUnchecked (destination)->setup<Section> (matrix.dataSource.getDataSource (destination), &slider);
    return true;
}
