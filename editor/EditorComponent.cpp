#include "editor/EditorComponent.h"

#include "widgets/Fonts.h"
#include "editor/PluginEditor.h"
#include "framework/zod_gui/Colours.h"
#include "hexagon/Virodudi.h"
#include "plugin/PluginProcessor.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetSaveAndClearPanels.h"

#include <cmath>

namespace
{
const juce::String tooltipsEnabledKey { "TooltipsEnabled" };
const juce::String tutorialShownKey { "tutorial_shown" };

const juce::Colour outlineGlow { 0xffa1f4ff };
const juce::Colour panelShineTop { 0xffb9f7ff };
const juce::Colour panelShineBottom { 0xff5a898f };

const juce::Colour dragImageFill { 0xff4e5260 };
const juce::Colour dragImageOutline { 0xff323232 };
// The card's corner and the target outline's thickness in logical units; the card's own outline
// is one image pixel wide.
constexpr float dragImageCorner = 2.0f;
constexpr float dragImageOutlinePixels = 1.0f;
constexpr float dragOverThickness = 1.0f;

// The scale a component is shown at on screen; 1 where that cannot be told.
float displayScaleOf (const juce::Component& component)
{
    const float scale = juce::Component::getApproximateScaleFactorForComponent (&component);
    return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}

KinoraConfiguration& configurationOf (PluginAudioProcessor& processor)
{
    auto* configuration = getKinoraConfiguration (processor.parameters);
    jassert (configuration != nullptr);
    return *configuration;
}
} // namespace

VirodudiAudioProcessorEditorComponent::VirodudiAudioProcessorEditorComponent (PluginAudioProcessor& p,
                                                                              VirodudiAudioProcessorEditor& e)
    : processor (p),
      editor (e),
      generalGui (configurationOf (p).general, p.parameters, this, {}),
      mappingMatrixGui (p, nullptr),
      pathCursorPage (p.parameters),
      effectsPage (p.parameters, *this, generalGui),
      hexagon (p.parameters, this, pathCursorPage.virodudiGui, pathCursorPage.timelineGui, generalGui,
               pathCursorPage.timelineEditor.get(), mappingMatrixGui),
      eye (p, background, overBlob),
      onboarding (p)
{
    createPresetWidgets();

    // The tooltip windows measure positions in this component's unscaled pixels.
    setComponentID (CustomToolTipWindow::editorAreaID);

    tooltipWindow.setOpaque (false);
    tooltipWindow.setInterceptsMouseClicks (false, false);

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    addAndMakeVisible (tooltipOverlay);
    tooltipOverlay.setAlwaysOnTop (true);
    tooltipOverlay.setInterceptsMouseClicks (false, false);

    addChildComponent (effectsPage);
    addChildComponent (pathCursorPage);

    addAndMakeVisible (eye);
    eye.addAndMakeVisible (hexagon);

    tooltipWindow.setAlwaysOnTop (true);

    bindEffectSliders();

    // Installing a callback runs it at once, which applies the page state the plug-in state holds.
    const juce::Component::SafePointer<VirodudiAudioProcessorEditorComponent> safeThis (this);
    generalGui.nonAudioBooleanManagers[general::audioPanel]->setNewCallback (
        [safeThis] (bool)
        {
            if (auto* component = safeThis.getComponent())
                component->togglePage (Page::effects);
        });
    generalGui.nonAudioBooleanManagers[general::hexPanel]->setNewCallback (
        [safeThis] (bool)
        {
            if (auto* component = safeThis.getComponent())
                component->togglePage (Page::pathCursor);
        });

    addMouseListener (&buttonFocusRelease, true);

    onboarding.controlsOfStep = [this] (int step) { return tutorialControls (step); };
    onboarding.onShownStepChanged = [this] (int step) { tutorialStepShown (step); };
    showTutorialOnFirstRun();
    setMainPageTooltips();
    setLookAndFeel (&lookAndFeel);
    // Above every other child, the always-on-top layers included.
    addChildComponent (onboarding);
    onboarding.setAlwaysOnTop (true);
    joinRefreshTick (this);

    // Last: from here on every frame paints this component and its children through the context.
    eye.attachContext (*this);
}

VirodudiAudioProcessorEditorComponent::~VirodudiAudioProcessorEditorComponent()
{
    leaveRefreshTick();
    eye.detachContext();
    removeMouseListener (&buttonFocusRelease);
    if (presetWindow != nullptr)
        presetWindow->removeComponentListener (this);
    setLookAndFeel (nullptr);

    // Another instance's editor may have made its own look-and-feel the default since.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
void VirodudiAudioProcessorEditorComponent::createPresetWidgets()
{
    auto* presetManager = processor.getPresetManager();
    auto* favorites = processor.getFavoritesManager();
    auto* preferences = processor.getPreferences();
    if (presetManager == nullptr || favorites == nullptr || preferences == nullptr)
        return;

    presetSaveWindow = std::make_unique<PresetSaveWindow> (*presetManager);
    presetInitWindow = std::make_unique<PresetInitWindow> (*presetManager);
    presetWindow = std::make_unique<PresetWindow> (*presetManager, *favorites);
    presetCombo = std::make_unique<PresetCombo> (*presetManager, *favorites, *preferences, *presetWindow, *presetSaveWindow,
                                                 *presetInitWindow);
    presetWindow->addComponentListener (this);

    hexagon.setPresetWidgets ({ presetWindow.get(), presetSaveWindow.get(), presetInitWindow.get(), presetCombo.get(), presetCombo.get() });
}

void VirodudiAudioProcessorEditorComponent::bindEffectSliders()
{
    for (auto* slider : effectsPage.delayOneGui.sliderWidgets)
        bindEffectSlider<KinoraConfiguration::Delay> (mappingMatrixGui, *slider);
    for (auto* slider : effectsPage.delayTwoGui.sliderWidgets)
        bindEffectSlider<KinoraConfiguration::Delay> (mappingMatrixGui, *slider);
    for (auto* slider : effectsPage.reverbGui.sliderWidgets)
        bindEffectSlider<KinoraConfiguration::Reverb> (mappingMatrixGui, *slider);
}

void VirodudiAudioProcessorEditorComponent::togglePage (Page page)
{
    auto& effectsToggle = *generalGui.nonAudioToggles[general::audioPanel];
    auto& pathCursorToggle = *generalGui.nonAudioToggles[general::hexPanel];

    const bool effectsOn = effectsToggle.getToggleState();
    const bool pathCursorOn = pathCursorToggle.getToggleState();

    // Switching the other page off runs its own callback later, which shows the final state.
    if (page == Page::effects && effectsOn)
        pathCursorToggle.setToggleState (false, juce::sendNotification);
    if (page == Page::pathCursor && pathCursorOn)
        effectsToggle.setToggleState (false, juce::sendNotification);

    extendedPanelVisible = effectsOn || pathCursorOn;
    effectsPage.setVisible (effectsOn);
    pathCursorPage.setVisible (extendedPanelVisible && pathCursorOn);

    hexagon.displayPaths (extendedPanelVisible && pathCursorOn);
    hexagon.setExtendedPanelVisible (extendedPanelVisible);

    editor.recalcSize();
}

void VirodudiAudioProcessorEditorComponent::showTutorialOnFirstRun()
{
    auto* preferences = processor.getPreferences();
    if (preferences == nullptr || static_cast<bool> (preferences->getProperty (tutorialShownKey)))
        return;

    // Shown first: the layout has already run, so only a reset of a visible panel puts the first
    // box's rectangle where the eye blurs behind it.
    onboarding.setVisible (true);
    onboarding.resetStep();
    // Remembered as seen once it has been on the screen (tick): a host may make an editor only to
    // learn that there is one and discard it unseen, and the first real opening must show it.
    tutorialSeenPending = true;
}

void VirodudiAudioProcessorEditorComponent::rememberTutorialSeenOnScreen()
{
    // The tick runs only while the window is viewable, or while the editor is in no window at all.
    if (! tutorialSeenPending || ! getTopLevelComponent()->isOnDesktop() || ! isShowing())
        return;

    tutorialSeenPending = false;
    if (auto* preferences = processor.getPreferences())
        preferences->setProperty (tutorialShownKey, true);
}

void VirodudiAudioProcessorEditorComponent::tutorialStepShown (int step)
{
    // "Slider 1" is found by the number on its corner.
    hexagon.showCornerNumbers (OnboardingPanel::namesASlider (step));
}

std::vector<juce::Rectangle<int>> VirodudiAudioProcessorEditorComponent::tutorialControls (int step)
{
    std::vector<juce::Rectangle<int>> found;

    const auto shownHere = [this] (const juce::Component* c)
    {
        for (; c != nullptr && c != this; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return c == this;
    };
    // `appearsOnHover`: counted wherever its parent shows, as the preset bar's buttons.
    const auto add = [&] (juce::Component* c, bool appearsOnHover = false)
    {
        if (c != nullptr && shownHere (appearsOnHover ? c->getParentComponent() : c))
            found.push_back (getLocalArea (c, c->getLocalBounds()));
    };

    auto& general = generalGui.nonAudioToggles;
    auto& timeline = pathCursorPage.timelineGui;
    auto* bar = presetCombo.get();
    // The hexagon's centre, where the six sliders start and their handles rest: the follower's
    // drop area, which is shown only while a control is dragged.
    auto* centre = mappingMatrixGui.assignButtons[VirodudiComponent::numMacros - 1];
    auto* sliderOne = hexagon.corners[0];
    const auto addParts = [&] (PresetPartsPanel* panel)
    {
        if (panel == nullptr)
            return;
        add (&panel->getPathToggle());
        add (&panel->getEffectMappingToggle());
        add (&panel->getActionButton());
    };

    switch (step)
    {
        case 0: case 1: case 2: case 4:
            add (centre, true);
            break;
        case 3: case 5:
            add (&hexagon.playButton);
            add (centre, true);
            break;
        case 6:
            add (general[general::audioPanel]);
            break;
        case 7:
            add (&effectsPage);
            add (centre, true);
            break;
        case 8:
            add (general[general::hexPanel]);
            break;
        case 9: case 10: case 11:
            add (&pathCursorPage);
            break;
        case 12:
            if (bar != nullptr)
                add (&bar->getClearButton(), true);
            addParts (presetInitWindow.get());
            break;
        case 13:
        case 14:
        {
            if (step == 13)
                add (general[general::audioPanel]);
            auto* length = effectsPage.reverbGui.sliderWidgets[reverb::length];
            add (length);
            if (length != nullptr)
                for (auto* handle : effectsPage.dragSources)
                    if (handle->getTarget() == length)
                        add (handle, true);
            if (step == 14)
                add (sliderOne);
            break;
        }
        case 15:
            add (&hexagon.modulationPanels[0]);
            break;
        case 16:
            add (general[general::hexPanel]);
            add (timeline.nonAudioToggles[timeline::drawToolAdd]);
            break;
        case 17:
            add (centre, true);
            add (sliderOne);
            break;
        case 18:
            add (&hexagon.playButton);
            add (timeline.buttonWidgets[timeline::play]);
            add (timeline.sliderWidgets[timeline::multiplier]);
            break;
        case 19:
            if (bar != nullptr)
                add (&bar->getSaveButton(), true);
            addParts (presetSaveWindow.get());
            break;
        case 20:
            if (bar != nullptr)
                add (&bar->getTooltipButton(), true);
            break;
        default:
            break;
    }
    return found;
}

void VirodudiAudioProcessorEditorComponent::setMainPageTooltips()
{
    auto& buttons = generalGui.buttonWidgets;
    auto& toggles = generalGui.nonAudioToggles;
    auto& sliders = generalGui.sliderWidgets;

    buttons[general::bypass]->setTooltip ("Click to Bypass the plugin.");
    toggles[general::audioPanel]->setTooltip ("Click to view the Effects page of the advanced panel.");
    toggles[general::hexPanel]->setTooltip ("Click to view the Path & Cursor page of the advanced panel.");
    sliders[general::inputGain]->setTooltip ("Controls the level of the input gain.");
    sliders[general::outputGain]->setTooltip ("Controls the level of the output gain.");

    buttons[general::limiter]->setName ("Safety Limiter");
    buttons[general::limiter]->setTooltip ("Click to turn on the safety limiter to heavily compress any peaks above 0dB.");

    toggles[general::mainPageConfig]->setName ("Settings");
    toggles[general::mainPageConfig]->setTooltip ("Click to view and change cursor settings.");
}

//==============================================================================
void VirodudiAudioProcessorEditorComponent::ButtonFocusRelease::mouseUp (const juce::MouseEvent&)
{
    // Heard after the button has acted on its release. The focus goes to the nearest enclosing
    // part that takes keys of its own, or nowhere; never to another button.
    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
    if (button == nullptr || ! area.isParentOf (button))
        return;

    button->giveAwayKeyboardFocus();
    for (auto* parent = button->getParentComponent(); parent != nullptr && parent != &area; parent = parent->getParentComponent())
        if (parent->getWantsKeyboardFocus() && parent->isShowing())
        {
            parent->grabKeyboardFocus();
            break;
        }
}

//==============================================================================
bool VirodudiAudioProcessorEditorComponent::isDestination (int parameterIndex) const
{
    const bool known = parameterIndex >= 0 && parameterIndex < mappingMatrixGui.assignGuis.size();
    jassert (known);
    return known;
}

juce::Image VirodudiAudioProcessorEditorComponent::makeDragImage (const juce::String& name, float scale)
{
    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    const float k = 2.0f * scale;
    const juce::Rectangle<float> area ((float) dragImageWidth * k, (float) dragImageHeight * k);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, (int) area.getWidth()), juce::jmax (1, (int) area.getHeight()), true);
    juce::Graphics g (image);

    g.setColour (dragImageFill);
    g.fillRoundedRectangle (area, dragImageCorner * k);
    g.setColour (dragImageOutline);
    g.drawRoundedRectangle (area, dragImageCorner * k, dragImageOutlinePixels);

    auto font = getLabelsFont();
    g.setFont (font.withPointHeight (font.getHeightInPoints() * k));
    g.setColour (colors::mainControl);
    g.drawText (name, area, juce::Justification::centred, true);
    return image;
}

void VirodudiAudioProcessorEditorComponent::startDraggingFlow (const juce::String& name, int parameterIndex,
                                                               juce::Component* source)
{
    // Handles report every mouse move of their drag; only the first one starts it.
    if (source == nullptr || ! isDestination (parameterIndex) || isDragAndDropActive())
        return;

    const float scale = displayScaleOf (*this);
    dragImageScale = 2.0f * scale;
    dragImage = makeDragImage (name, scale);
    draggedAssignationIndex = mappingMatrixGui.getAssignationIndex (parameterIndex);

    // Shown at its logical size whatever the scale, drawn at the screen's resolution twice over,
    // and centred on the pointer.
    startDragging (juce::var (parameterIndex), source, juce::ScaledImage (dragImage, dragImageScale), false);
}

void VirodudiAudioProcessorEditorComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    hexagon.setAssignFlowState (VirodudiComponent::Dragging, draggedAssignationIndex);
}

void VirodudiAudioProcessorEditorComponent::itemDragHover (bool overTarget)
{
    if (! dragImage.isValid())
        return;

    if (overTarget)
    {
        // Drawn into the image itself: it stays until the next drag makes a new image.
        juce::Graphics g (dragImage);
        g.setColour (colors::sidebarBlue);
        g.drawRoundedRectangle (dragImage.getBounds().toFloat(), dragImageCorner * dragImageScale,
                                dragOverThickness * dragImageScale);
    }

    // Checks the index: with no drag running there is nothing to show the image on.
    setDragImageForIndex (0, juce::ScaledImage (dragImage, dragImageScale));
}

void VirodudiAudioProcessorEditorComponent::setHoverFlow (Step state, int parameterIndex, bool on)
{
    if (! isDestination (parameterIndex))
        return;

    const int assignation = mappingMatrixGui.getAssignationIndex (parameterIndex);
    hexagon.setAssignFlowState (on ? state : VirodudiComponent::None, assignation);

    if (state == VirodudiComponent::KnobHovered)
        effectsPage.setHoveredSlider (on ? assignation : 0);
}

void VirodudiAudioProcessorEditorComponent::parameterRightClicked (int parameterIndex)
{
    if (! isDestination (parameterIndex))
        return;

    // An unassigned control gives -1, which opens nothing.
    hexagon.openAssignmentWindow (mappingMatrixGui.getAssignationIndex (parameterIndex) - 1);
}

void VirodudiAudioProcessorEditorComponent::setRepelState (bool state)
{
    pathCursorPage.repelButton.setToggleState (state, juce::sendNotification);
}

void VirodudiAudioProcessorEditorComponent::pageModeChanged()
{
    makeBackgrounds();
    repaint();
}

//==============================================================================
juce::Rectangle<float> VirodudiAudioProcessorEditorComponent::panelRectangle (int width, int height, int panelWidth)
{
    const int x = width - panelWidth;
    return juce::Rectangle<int> (x, panelTop, juce::jmax (juce::jmax (width, 26) - x - panelRightMargin, 0),
                                 juce::jmax (height, panelVerticalMargins) - panelVerticalMargins)
        .toFloat();
}

juce::Image VirodudiAudioProcessorEditorComponent::makeOverBlobImage (int width, int height, int panelWidth, bool dim)
{
    if (width < 1 || height < 1)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    if (dim)
        g.fillAll (juce::Colours::black.withAlpha (dimAlpha));

    if (panelWidth <= 0)
        return image;

    const auto r = panelRectangle (width, height, panelWidth);

    g.setColour (colors::white);
    g.fillRoundedRectangle (r, panelCornerSize);

    // A faint rim, brightest at the top left.
    const auto rim = juce::Colours::white.withAlpha (0.1f);
    g.setGradientFill (juce::ColourGradient (rim, r.getTopLeft(), rim.withMultipliedAlpha (0.2f), r.getBottomRight(), true));
    g.drawRoundedRectangle (r, panelCornerSize, 1.0f);

    const auto glow = outlineGlow.withAlpha (0.09f);
    g.setGradientFill (juce::ColourGradient (glow, r.getTopLeft(), glow.withMultipliedAlpha (0.2f), r.getBottomRight(), true));
    g.drawRoundedRectangle (r, panelCornerSize, 2.0f);

    g.setColour (colors::white);
    g.fillRoundedRectangle (juce::Rectangle<float>::leftTopRightBottom (r.getX() + 3.0f, r.getY() + 3.0f, r.getRight(), r.getBottom()),
                            panelCornerSize);

    g.setGradientFill (juce::ColourGradient (panelShineTop.withAlpha (0.03f), r.getCentreX(), r.getY(),
                                             panelShineBottom.withAlpha (0.02f), r.getCentreX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, panelCornerSize);

    return image;
}

void VirodudiAudioProcessorEditorComponent::makeBackgrounds()
{
    const int width = getWidth(), height = getHeight();
    if (width < 1 || height < 1)
        return;

    // The pictures depend on the size and the dimming only, and which of them shows on the advanced
    // panel's state; a page switch or a layout pass that changes neither keeps what was made.
    const BackgroundsKey key { width, height, dimBackground };
    if (key == backgroundsMadeFor && backgroundNarrow.isValid())
    {
        if (background.isValid() && backgroundIsWide == extendedPanelVisible)
            return;
    }
    else
    {
        // Both plain backgrounds are the same picture; they share one image.
        juce::Image plain (juce::Image::ARGB, width, height, true);
        plain.clear (plain.getBounds(), colors::voidBackground);
        backgroundNarrow = plain;
        backgroundWide = plain;

        overBlobNarrow = makeOverBlobImage (width, height, 0, dimBackground);
        overBlobWide = makeOverBlobImage (width, height, panelStripWidth, dimBackground);
        backgroundsMadeFor = key;
    }

    // Drawn as two images on every paint before; composed once here, in the same order.
    const auto& over = extendedPanelVisible ? overBlobWide : overBlobNarrow;
    juce::Image composed (juce::Image::ARGB, width, height, false);
    {
        juce::Graphics g (composed);
        g.drawImageAt (extendedPanelVisible ? backgroundWide : backgroundNarrow, 0, 0);
        g.drawImageAt (over, 0, 0);
    }

    {
        // The eye copies the two handles under this lock.
        const juce::ScopedLock lock (eye.getImageLock());
        background = composed;
        overBlob = over;
    }
    backgroundIsWide = extendedPanelVisible;

    effectsPage.delayGraphBackground.image = overBlobWide;
    effectsPage.reverbGraphBackground.image = overBlobWide;
}

//==============================================================================
void VirodudiAudioProcessorEditorComponent::paint (juce::Graphics& g)
{
    // A host that shows its window again tells the plug-in nothing, but the X server asks the
    // window to draw itself: the displays follow again from now on.
    zod::gui::RefreshTick::windowPainted();

    // The opaque eye covers everything but the advanced panel's strip.
    const auto area = getLocalBounds().toFloat();
    if (background.isValid() && backgroundIsWide == extendedPanelVisible)
    {
        g.drawImage (background, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto& plain = extendedPanelVisible ? backgroundWide : backgroundNarrow;
    const auto& over = extendedPanelVisible ? overBlobWide : overBlobNarrow;
    if (plain.isValid())
        g.drawImage (plain, area, juce::RectanglePlacement::stretchToFit);
    if (over.isValid())
        g.drawImage (over, area, juce::RectanglePlacement::stretchToFit);
}

void VirodudiAudioProcessorEditorComponent::resized()
{
    const auto bounds = getLocalBounds();

    auto remaining = bounds;
    juce::Rectangle<int> panelArea;

    if (extendedPanelVisible)
    {
        const int stripWidth = juce::jmin (bounds.getWidth(), panelStripWidth);
        panelArea = { bounds.getWidth() - stripWidth, panelTop, juce::jmax (stripWidth - panelRightMargin, 0),
                      juce::jmax (bounds.getHeight() - panelVerticalMargins, 0) };
        remaining = bounds.withTrimmedRight (stripWidth);
    }

    eye.setBounds (remaining);
    effectsPage.setBounds (panelArea);
    pathCursorPage.setBounds (panelArea);
    tooltipOverlay.setBounds (panelArea);

    makeBackgrounds();

    // Last: the tutorial places its boxes clear of the controls laid out above.
    onboarding.setBounds (bounds);
}

void VirodudiAudioProcessorEditorComponent::tick()
{
    if (++ticks < zod::gui::RefreshTick::hz / timerHz)
        return;
    ticks = 0;

    rememberTutorialSeenOnScreen();

    bool tooltipsEnabled = false;
    if (auto* preferences = processor.getPreferences())
        tooltipsEnabled = static_cast<bool> (preferences->getProperty (tooltipsEnabledKey));
    tooltipWindow.setEnabled (tooltipsEnabled);

    // Panels open and close under the tutorial's box; it keeps clear of the ones its step names.
    if (onboarding.isVisible())
        onboarding.updatePlacement();
}

void VirodudiAudioProcessorEditorComponent::componentVisibilityChanged (juce::Component&)
{
    hexagon.modulationPanels.setAllVisible (false);
}
