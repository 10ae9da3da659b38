#pragma once

#include <JuceHeader.h>

#include "editor/CustomToolTipWindow.h"
#include "editor/Draw.h"
#include "editor/DrawableHolder.h"
#include "editor/OnboardingPanel.h"
#include "engine/Config.h"
#include "eye/EyeRenderComponent.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "framework/zod_synth/ModulationManager.h"
#include "hexagon/HexagonParametersPanel.h"
#include "hexagon/Virodudi.h"
#include "panels/AudioParametersPanel.h"

class PluginAudioProcessor;
class VirodudiAudioProcessorEditor;

// Everything the user sees, laid out at a fixed logical size (800 x 800, or 1297 x 800 while a page
// of the advanced panel is open) that the editor window scales as a whole. It owns the shared
// styling objects, the widgets of the main page, the two pages of the advanced panel, the hexagon
// and the eye behind it and the tutorial over everything, keeps at most one page open, and keeps
// the images drawn behind the advanced panel and over the eye.
class VirodudiAudioProcessorEditorComponent : public juce::Component,
                                              public juce::DragAndDropContainer,
                                              public juce::Timer,
                                              public juce::ComponentListener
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
    // to the eye and the backdrop to the Effects page. A component without area keeps its images.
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

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    // The preset browser was shown or hidden: every modulation panel closes.
    void componentVisibilityChanged (juce::Component& component) override;

    bool dimBackground = false;
    bool extendedPanelVisible = false;

    CustomToolTipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    CreativeLookAndFeel& getCreativeLookAndFeel() noexcept { return lookAndFeel; }
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& getGeneralGui() noexcept { return generalGui; }
    zod::synth::MappingMatrixGui& getMappingMatrixGui() noexcept { return mappingMatrixGui; }
    HexagonParametersPanel& getPathCursorPage() noexcept { return pathCursorPage; }
    AudioParametersPanel& getEffectsPage() noexcept { return effectsPage; }
    VirodudiComponent& getHexagon() noexcept { return hexagon; }
    Plugin::EyeRenderComponent& getEye() noexcept { return eye; }
    OnboardingPanel& getOnboarding() noexcept { return onboarding; }

    const juce::Image& getBackgroundNarrow() const noexcept { return backgroundNarrow; }
    const juce::Image& getBackgroundWide() const noexcept { return backgroundWide; }
    const juce::Image& getOverBlobNarrow() const noexcept { return overBlobNarrow; }
    const juce::Image& getOverBlobWide() const noexcept { return overBlobWide; }

private:
    void togglePage (Page page);
    void bindEffectSliders();
    void setMainPageTooltips();
    void showTutorialOnFirstRun();

    int draggedAssignationIndex = -1;
    juce::Image dragImage;
    juce::Component tooltipOverlay;
    CustomToolTipWindow tooltipWindow { &tooltipOverlay, tooltipDelayMilliseconds };
    DrawableHolder drawableHolder;
    CreativeLookAndFeel lookAndFeel { &drawableHolder };
    PluginAudioProcessor& processor;
    VirodudiAudioProcessorEditor& editor;
    juce::Image backgroundNarrow, backgroundWide, background;
    juce::Image overBlobNarrow, overBlobWide, overBlob;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General> generalGui;
    zod::synth::MappingMatrixGui mappingMatrixGui;
    HexagonParametersPanel pathCursorPage;
    AudioParametersPanel effectsPage;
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
