#include "hexagon/Virodudi.h"

#include "editor/EditorComponent.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetComponent.h"

#include "editor/DrawableHolder.h"
#include "framework/zod_gui/ComponentProperties.h"

#include <algorithm>

namespace
{
// Main-page controls at the 800 x 800 design size.
const juce::Rectangle<int> effectsToggleArea { 728, 344, 40, 40 };
const juce::Rectangle<int> pathCursorToggleArea { 728, 392, 40, 40 };
const juce::Rectangle<int> inputGainArea { 530, 716, 56, 75 };
const juce::Rectangle<int> outputGainArea { 602, 716, 56, 75 };
const juce::Rectangle<int> mixArea { 674, 716, 56, 75 };
const juce::Rectangle<int> limiterArea { 771, 721, 15, 16 };
const juce::Rectangle<int> inputThroughArea { 771, 743, 15, 16 };
const juce::Rectangle<int> globalSwitchArea { 40, 34, 85, 34 };
// The settings toggle sits in the bottom row after the Play button's place.
constexpr int bottomRowMargin = 40, bottomRowTop = 32, bottomRowHeight = 56;
constexpr int playWidth = 56, playGap = 12, settingsWidth = 60;
const juce::Colour knobFill = juce::Colours::white.withAlpha (0.85f);
constexpr double stretchToFit = 64.0;
// Drop targets: the hexagon box is this fraction of the width; a spoke's target is a strip of
// this width at the spoke's tip, shortened by this much; the follower's is a square at the centre.
constexpr float hexagonBoxFraction = 0.7f;
constexpr int spokeTargetWidth = 80, spokeTargetTop = 160, spokeTargetShortening = 320;
constexpr int followerTargetSize = 140;
constexpr int numSpokes = 6;
constexpr float spokeAngleStep = 1.0471976f, firstSpokeAngle = -2.0943952f;
// Preset widgets. The browser and the bar grow with the component: the bar is 190, 45 from the
// top left and 360 narrower and 768 lower than the component; the browser is inset from its edges.
const juce::Rectangle<int> saveWindowArea { 234, 282, 372, 260 };
const juce::Rectangle<int> initWindowArea { 234, 282, 372, 200 };
constexpr int presetBarX = 190, presetBarY = 45, presetBarWidthLess = 360, presetBarHeightLess = 768;
constexpr int browserX = 2, browserY = 82, browserWidthLess = 4, browserHeightLess = 112;

void setIcons (juce::Component& c, int normal, int on, int hover, int onHover = -1)
{
    auto& properties = c.getProperties();
    properties.set (sDrawableDefaultIdentifier, normal);
    properties.set (sDrawableOnIdentifier, on);
    properties.set (sDrawableHoverIdentifier, hover);
    if (onHover >= 0)
        properties.set (sDrawableOnHoverIdentifier, onHover);
}
} // namespace

void VirodudiComponent::ModulationPanels::setAllVisible (bool shouldBeVisible)
{
    visible.fill (shouldBeVisible);
}

void VirodudiComponent::ModulationPanels::toggle (int index)
{
    if (index < 0 || index >= numPanels)
        return;

    const bool show = ! visible[(size_t) index];
    visible.fill (false);
    visible[(size_t) index] = show;
}

bool VirodudiComponent::ModulationPanels::isVisible (int index) const
{
    return index >= 0 && index < numPanels && visible[(size_t) index];
}

bool VirodudiComponent::ModulationPanels::anyVisible() const
{
    return std::any_of (visible.begin(), visible.end(), [] (bool v) { return v; });
}

//==============================================================================
VirodudiComponent::VirodudiComponent (juce::AudioProcessorValueTreeState& valueTreeState,
                                      VirodudiAudioProcessorEditorComponent* editor,
                                      zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi>&,
                                      zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timeline,
                                      zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalWidgets,
                                      Timeline*,
                                      zod::synth::MappingMatrixGui& matrix)
    : editorComponent (editor),
      processor (getKinoraAudioProcessor (valueTreeState)),
      timelineGui (timeline),
      generalGui (generalWidgets),
      mappingMatrix (matrix)
{
    setInterceptsMouseClicks (false, true);

    tooltipWindow.setComponentID (CustomToolTipWindow::mainPanelID);
    tooltipWindow.setOpaque (false);
    tooltipWindow.setInterceptsMouseClicks (false, false);
    startTimerHz (timerHz);

    if (processor != nullptr && processor->getPresetManager() != nullptr && processor->getFavoritesManager() != nullptr
        && processor->getPreferences() != nullptr)
    {
        auto& presetManager = *processor->getPresetManager();
        presetSaveWindow = std::make_unique<PresetSaveWindow> (presetManager);
        presetInitWindow = std::make_unique<PresetInitWindow> (presetManager);
        presetWindow = std::make_unique<PresetWindow> (presetManager, *processor->getFavoritesManager());
        presetCombo = std::make_unique<PresetCombo> (presetManager, *processor->getFavoritesManager(), *processor->getPreferences(),
                                                     *presetWindow, *presetSaveWindow, *presetInitWindow);
        if (editorComponent != nullptr)
            presetWindow->addComponentListener (editorComponent);

        addAndMakeVisible (*presetCombo);
        // Above the hexagon's own widgets; shown, each is brought to the front of the layers.
        for (auto* panel : std::initializer_list<juce::Component*> { presetSaveWindow.get(), presetInitWindow.get(), presetWindow.get() })
        {
            addChildComponent (panel);
            panel->setAlwaysOnTop (true);
        }
    }

    setupGeneralControls (generalWidgets);
    setupDropTargets();
}

VirodudiComponent::~VirodudiComponent()
{
    // The mapping matrix outlives this component.
    for (auto* button : mappingMatrix.assignButtons)
        button->removeListener (&dropTargetHover);

    if (presetWindow != nullptr && editorComponent != nullptr)
        presetWindow->removeComponentListener (editorComponent);
}

void VirodudiComponent::setupGeneralControls (zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& gui)
{
    addAndMakeVisible (generalControls);
    generalControls.setInterceptsMouseClicks (false, true);
    generalControls.setAlwaysOnTop (true);

    auto& toggles = gui.nonAudioToggles;
    auto& buttons = gui.buttonWidgets;
    auto& sliders = gui.sliderWidgets;

    for (auto* control : std::initializer_list<juce::Component*> {
             toggles[general::audioPanel], toggles[general::hexPanel], buttons[general::inputThrough],
             buttons[general::limiter], sliders[general::mix], sliders[general::outputGain],
             sliders[general::inputGain], buttons[general::bypass], toggles[general::mainPageConfig] })
        generalControls.addAndMakeVisible (control);

    using Icon = DrawableHolder::DrawableNames;
    setIcons (*toggles[general::audioPanel], Icon::audioParametersSlim, Icon::audioParametersBold, Icon::audioParametersBoldHover);
    setIcons (*toggles[general::hexPanel], Icon::pathIconSlim, Icon::pathIconBold, Icon::pathIconBoldHover);
    setIcons (*toggles[general::mainPageConfig], Icon::configDefault, Icon::configActive, Icon::configHover, Icon::configActiveHover);
    setIcons (*buttons[general::inputThrough], Icon::throughDefault, Icon::throughOn, Icon::throughHover, Icon::throughOnHover);
    setIcons (*buttons[general::limiter], Icon::shieldDefault, Icon::shieldOn, Icon::shieldHover);

    auto& globalSwitch = *buttons[general::bypass];
    globalSwitch.getProperties().set (sDrawableDefaultIdentifier, (int) Icon::kinoraVastelOn);
    globalSwitch.getProperties().set (sDrawableOnIdentifier, (int) Icon::kinoraVastelOff);
    globalSwitch.getProperties().set (zod::gui::sPlacementIdentifier, stretchToFit);

    for (auto* knob : { sliders[general::inputGain], sliders[general::outputGain], sliders[general::mix] })
        knob->setColour (juce::Slider::rotarySliderFillColourId, knobFill);
}

void VirodudiComponent::setupDropTargets()
{
    for (auto* button : mappingMatrix.assignButtons)
    {
        addChildComponent (button);
        button->setAlwaysOnTop (true);
        button->addListener (&dropTargetHover);
    }
}

void VirodudiComponent::layOutDropTargets()
{
    const int w = getWidth(), h = getHeight();
    const int size = (int) (hexagonBoxFraction * (float) w);
    const juce::Rectangle<int> box ((w - size) / 2, (h - size) / 2, size, size);
    const auto centre = box.toFloat().getCentre();
    const int half = (int) ((float) size * 0.5f);
    const int spokeStart = box.getX() + size - half;
    const int targetX = spokeStart + half - spokeTargetWidth / 2;
    const int length = juce::jmax (size - spokeTargetShortening, 0);

    // Each spoke's target is laid out on the spoke pointing right, then turned onto its spoke.
    auto& buttons = mappingMatrix.assignButtons;
    for (int i = 0; i < juce::jmin (numSpokes, buttons.size()); ++i)
    {
        auto* button = buttons.getUnchecked (i);
        button->setTransform ({});
        button->setBounds (targetX, box.getY() + spokeTargetTop, spokeTargetWidth, length);
        button->setTransform (juce::AffineTransform::rotation ((float) i * spokeAngleStep + firstSpokeAngle,
                                                               centre.x, centre.y));
    }

    if (buttons.size() > numSpokes)
        buttons.getUnchecked (numSpokes)
            ->setBounds (juce::Rectangle<float> ((float) followerTargetSize, (float) followerTargetSize)
                             .withCentre (centre)
                             .toNearestInt());
}

void VirodudiComponent::DropTargetHover::itemDragEnter (const juce::DragAndDropTarget::SourceDetails&)
{
    if (owner.editorComponent != nullptr)
        owner.editorComponent->itemDragHover (true);
}

void VirodudiComponent::DropTargetHover::itemDragExit (const juce::DragAndDropTarget::SourceDetails&)
{
    if (owner.editorComponent != nullptr)
        owner.editorComponent->itemDragHover (false);
}

void VirodudiComponent::timerCallback()
{
    bool enabled = false;
    if (processor != nullptr)
        if (auto* preferences = processor->getPreferences())
            enabled = static_cast<bool> (preferences->getProperty ("TooltipsEnabled"));
    tooltipWindow.setEnabled (enabled);
}

void VirodudiComponent::setAssignFlowState (CornerState state, int assignation)
{
    flowState = state;
    flowAssignation = assignation;

    for (auto* button : mappingMatrix.assignButtons)
        button->setVisible (state == Dragging);
}

void VirodudiComponent::openAssignmentWindow (int index)
{
    modulationPanels.toggle (index);
}

void VirodudiComponent::displayPaths (bool shouldDisplay)
{
    pathsDisplayed = shouldDisplay;
}

void VirodudiComponent::setExtendedPanelVisible (bool isVisible)
{
    extendedPanelVisible = isVisible;
}

bool VirodudiComponent::canPressPlay() const
{
    if (processor == nullptr || processor->virodudiProcessor == nullptr)
        return true;

    // The Timeline "draw" switch on means record mode.
    auto* recordMode = timelineGui.buttonWidgets[timeline::draw];
    const bool drawMode = recordMode == nullptr || ! recordMode->getToggleState();
    return drawMode ? processor->virodudiProcessor->hasDrawPath() : processor->virodudiProcessor->hasRecordedPath();
}

void VirodudiComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (presetWindow != nullptr)
    {
        presetWindow->setBounds (browserX, browserY, juce::jmax (0, w - browserWidthLess), juce::jmax (0, h - browserHeightLess));
        presetSaveWindow->setBounds (saveWindowArea);
        presetInitWindow->setBounds (initWindowArea);
        presetCombo->setBaseBounds (juce::Rectangle<int> (presetBarX, presetBarY, juce::jmax (0, w - presetBarWidthLess),
                                                          juce::jmax (0, h - presetBarHeightLess))
                                        .toFloat());
        presetCombo->setBounds (presetCombo->getScaledBounds());
    }
    generalControls.setBounds (getLocalBounds());
    layOutDropTargets();

    auto& toggles = generalGui.nonAudioToggles;
    auto& buttons = generalGui.buttonWidgets;
    auto& sliders = generalGui.sliderWidgets;

    toggles[general::audioPanel]->setBounds (effectsToggleArea);
    toggles[general::hexPanel]->setBounds (pathCursorToggleArea);
    sliders[general::inputGain]->setBounds (inputGainArea);
    sliders[general::outputGain]->setBounds (outputGainArea);
    sliders[general::mix]->setBounds (mixArea);
    buttons[general::limiter]->setBounds (limiterArea);
    buttons[general::inputThrough]->setBounds (inputThroughArea);
    buttons[general::bypass]->setBounds (globalSwitchArea);

    for (auto* knob : { sliders[general::inputGain], sliders[general::outputGain], sliders[general::mix] })
        knob->getProperties().set (sLargeIdentifier, true);

    const auto area = juce::Rectangle<int> (bottomRowMargin, bottomRowTop, juce::jmax (w - 2 * bottomRowMargin, 0),
                                            juce::jmax (h - 2 * bottomRowTop, 0));
    auto row = area.withTrimmedTop (area.getHeight() - juce::jmin (bottomRowHeight, area.getHeight()));
    row.removeFromLeft (juce::jmin (playWidth, row.getWidth()));
    row.removeFromLeft (juce::jmin (playGap, row.getWidth()));
    toggles[general::mainPageConfig]->setBounds (row.removeFromLeft (juce::jmin (settingsWidth, row.getWidth())));
}
