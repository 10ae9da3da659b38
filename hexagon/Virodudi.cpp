#include "hexagon/Virodudi.h"

#include "engine/KinoraProcessor.h"
#include "plugin/PluginProcessor.h"
#include "hexagon/DrawingSurface.h"
#include "hexagon/HexagonParametersPanel.h"
#include "hexagon/Timeline.h"
#include "presets/Preferences.h"

#include "widgets/DrawableHolder.h"
#include "widgets/Scalable.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"

#include <algorithm>
#include <chrono>
#include <set>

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
constexpr float globalSwitchOnAlpha = 0.75f, globalSwitchOffAlpha = 0.225f;
// Meters, magnet options and their outlines at the design size.
const juce::Rectangle<int> outputMeterArea { 747, 721, 22, 63 };
const juce::Rectangle<int> inputMeterArea { 753, 721, 2, 63 };
const juce::NormalisableRange<float> meterRange { -72.0f, 0.0f, 0.0f, 1.0f };
const juce::Rectangle<int> attractArea { 241, 730, 20, 20 };
const juce::Rectangle<int> repelArea { 294, 730, 20, 20 };
const juce::Rectangle<int> magnetOffClickArea { 377, 730, 20, 20 };
const juce::Rectangle<int> magnetOnClickArea { 432, 730, 20, 20 };
const juce::Rectangle<float> magnetModeOutline { 222.0f, 712.0f, 112.0f, 56.0f };
const juce::Rectangle<float> magnetClickOutline { 358.0f, 712.0f, 112.0f, 56.0f };
constexpr float pageOutlineCorner = 30.0f, dividerTop = 719.75f, dividerBottom = 760.25f;
constexpr float dividerXs[] = { 278.0f, 414.0f };
// The hexagon box is this fraction of the width, square and centred.
constexpr float hexagonBoxFraction = 0.7f;
// Spokes are laid out pointing right, then turned about the box centre by these angles.
constexpr float spokeAngleStep = 1.0471976f, firstSpokeAngle = -2.0943952f;
// In that frame: the assign strip at the tip, its height the box less this; the slider starts
// this far before a tenth of the half-box and reaches this much beyond the tip; corner and button.
constexpr int assignWidth = 80, assignTop = 160, assignShortening = 320;
constexpr int sliderOverhang = 12, sliderTop = 60, sliderExtraHeight = 200;
constexpr int cornerSize = 45, panelButtonSize = 32, panelButtonOffset = 60, panelButtonInset = 20, panelButtonShift = 40;
constexpr float cornerBack = 19.5f;
constexpr int followerAssignSize = 140;
// Modulation panels, unrotated, by macro.
constexpr int panelWidth = 384, panelHeight = 236, followerPanelHeight = 340;
const juce::Point<int> panelPositions[] = { { 206, 228 }, { 206, 228 }, { 346, 428 }, { 206, 336 }, { 206, 336 }, { 70, 428 }, { 346, 428 } };
// Preset widgets. The browser and the bar grow with the component: the bar is 190, 45 from the
// top left and 360 narrower and 768 lower than the component; the browser is inset from its edges.
const juce::Rectangle<int> saveWindowArea { 234, 282, 372, 260 };
const juce::Rectangle<int> initWindowArea { 234, 282, 372, 200 };
constexpr int presetBarX = 190, presetBarY = 45, presetBarWidthLess = 360, presetBarHeightLess = 768;
constexpr int browserX = 2, browserY = 82, browserWidthLess = 4, browserHeightLess = 112;
// The eye blurs behind the main tooltip box, inset by this much on every side.
constexpr float overlayInset = 35.0f;
// A control this close to the pointer keeps the normal pointer, so the magnet never hides under it.
constexpr int pointerMargin = 12;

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

//==============================================================================
VirodudiComponent::VirodudiComponent (juce::AudioProcessorValueTreeState& valueTreeState,
                                      VirodudiShell* editorShell,
                                      zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi>& virodudi,
                                      zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline>& timeline,
                                      zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& generalWidgets,
                                      Timeline* timelineEditor,
                                      zod::synth::MappingMatrixGui& matrix)
    : kinoraGui (getKinoraConfiguration (valueTreeState)->kinora, valueTreeState, nullptr, {}),
      magnetSurface (coordinates, valueTreeState),
      modulationPanels (valueTreeState, matrix, *this),
      shell (editorShell),
      processor (getKinoraAudioProcessor (valueTreeState)),
      virodudiGui (virodudi),
      timelineGui (timeline),
      generalGui (generalWidgets),
      mappingMatrix (matrix),
      timeline (timelineEditor)
{
    setInterceptsMouseClicks (false, true);

    if (processor != nullptr)
    {
        inputMeter = std::make_unique<MeterComponent> (processor->inputMeter, meterRange, true);
        outputMeter = std::make_unique<MeterComponent> (processor->outputMeter, meterRange, true);
        virodudiProcessor = processor->virodudiProcessor.get();
    }

    tooltipWindow.setComponentID (CustomToolTipWindow::mainPanelID);
    tooltipWindow.setOpaque (false);
    tooltipWindow.setInterceptsMouseClicks (false, false);
    tooltipWindow.setAlwaysOnTop (true);
    tooltipWindow.addComponentListener (this);

    // The attract toggle drives the magnet surface until the page's own wiring replaces it.
    if (auto* attract = virodudiGui.buttonWidgets[virodudi::attract])
    {
        attract->onClick = [this, attract]
        {
            magnetSurface.attract = attract->getToggleState();
            magnetSurface.repaint();
        };
        attract->onClick();
    }

    addChildComponent (sliderOverlay);
    sliderOverlay.setInterceptsMouseClicks (true, true);

    for (int i = 0; i < numSpokes; ++i)
    {
        auto* idle = virodudiGui.sliderWidgets[virodudi::idleValue0 + i];
        auto* channel = kinoraGui.sliderWidgets[kinora::channel0 + i];
        if (idle == nullptr || channel == nullptr)
        {
            jassertfalse;
            continue;
        }
        auto* spoke = sliders.add (new VirodudiSlider (idle, channel, i, valueTreeState));
        addAndMakeVisible (spoke);
        sliderOverlay.addMouseListener (spoke, true);
    }

    panelOpenDefault = juce::Drawable::createFromImageData (BinaryData::panel_open_default_svg, BinaryData::panel_open_default_svgSize);
    panelOpenActive = juce::Drawable::createFromImageData (BinaryData::panel_open_active_svg, BinaryData::panel_open_active_svgSize);
    if (panelOpenActive != nullptr)
        panelOpenActive->replaceColour (colors::sidebarOrange, colors::sidebarBlue);

    for (int i = 0; i < numMacros; ++i)
    {
        auto* button = panelOpenButtons.add (new PanelOpenButton (juce::String (i + 1), juce::DrawableButton::ImageFitted,
                                                                  modulationPanels[i]));
        button->setComponentID (juce::String (i + 1));
        sliderOverlay.addAndMakeVisible (button);
        button->setImages (panelOpenDefault.get(), nullptr, nullptr, nullptr, panelOpenActive.get());
        button->setClickingTogglesState (true);
    }
    if (auto* select = virodudiGui.buttonWidgets[virodudi::select])
    {
        select->onClick = [this, select]
        {
            selectMode = select->getToggleState();
            updateMode();
            if (selectMode)
            {
                attractButton.setToggleState (false, juce::dontSendNotification);
                repelButton.setToggleState (false, juce::dontSendNotification);
            }
        };
        select->onClick();
    }
    if (auto* write = virodudiGui.buttonWidgets[virodudi::write])
    {
        write->onClick = [this, write]
        {
            const bool showChannel = write->getToggleState();
            for (auto* spoke : sliders)
            {
                spoke->getChannelSlider().setVisible (showChannel);
                spoke->displaySlider.setVisible (! showChannel);
            }
        };
        write->onClick();
    }

    drawingSurface = std::make_shared<DrawingSurface> (coordinates, shell != nullptr ? &shell->getDrawableHolder() : nullptr);
    addChildComponent (*drawingSurface);
    setupMagnetSurface();
    setupDrawingSurface();
    setupGeneralControls (generalWidgets);
    // After the always-on-top controls layer, so the targets stay above the layers put behind it.
    setupDropTargets();

    // Behind the controls layer, and with it behind every other always-on-top child: toBehind would
    // slip it in among them, and the surfaces each mode brings to the front would then land there
    // too, over the preset bar.
    sliderOverlay.toFront (false);
    for (int i = 0; i < ModulationPanels::numPanels; ++i)
    {
        addChildComponent (modulationPanels[i]);
        modulationPanels[i].toFront (false);
    }

    // Clicks on the page's layers give it the keyboard focus, so `r` reaches it.
    setWantsKeyboardFocus (true);

    updateMode();
    startTimerHz (timerHz);
    magnetSurface.setMouseCursor (juce::MouseCursor::NoCursor);
}

VirodudiComponent::~VirodudiComponent()
{
    // The engine may keep the surface; it must not reach into this editor any more.
    drawingSurface->detachFromEditor();

    // The engine drives the channels again once this page is gone.
    if (virodudiProcessor != nullptr)
        virodudiProcessor->slidersActive.exchange (false);

    // The mapping matrix outlives this component; the corners and panels leave its buttons themselves.
    for (auto* button : mappingMatrix.assignButtons)
    {
        button->removeMouseListener (&hoverManager);
        button->removeMouseListener (&magnetSurface);
    }

    tooltipWindow.removeComponentListener (this);

    // The movement page's widgets outlive this component: nothing of ours may stay on them.
    if (auto* play = timelineGui.buttonWidgets[timeline::play])
    {
        play->onClick = previousPlayClick;
        play->onStateChange = nullptr;
    }
    if (auto* draw = timelineGui.buttonWidgets[timeline::draw])
        draw->onClick = previousDrawClick;
    for (auto index : { virodudi::range, virodudi::strength })
        if (auto* slider = virodudiGui.sliderWidgets[index])
            slider->onValueChange = nullptr;
    for (auto index : { virodudi::constantMagnet, virodudi::clickOnMagnet, virodudi::clickOffMagnet })
        if (auto* button = virodudiGui.buttonWidgets[index])
            button->onClick = nullptr;
    for (auto* manager : timelineGui.nonAudioBooleanManagers)
        manager->setNewCallback ([] (bool) {});

    for (auto* button : { virodudiGui.buttonWidgets[virodudi::attract], virodudiGui.buttonWidgets[virodudi::select],
                          virodudiGui.buttonWidgets[virodudi::write] })
        if (button != nullptr)
            button->onClick = nullptr;
    if (shell != nullptr)
        shell->getPathCursorPage().repelButton.onClick = nullptr;
}

void VirodudiComponent::showCornerNumbers (bool show)
{
    for (int i = 0; i < corners.size() && i < numSpokes; ++i)
    {
        auto* corner = corners[i];
        if (corner->numberShown != show)
        {
            corner->numberShown = show;
            corner->repaint();
        }
    }
}

void VirodudiComponent::updateMode()
{
    drawingActive = drawMode && ! magnetToolSelected;
    slidersActive = selectMode && ! drawingActive;

    // During construction the editor is not built yet; it makes its backgrounds once it is.
    if (shell != nullptr && getParentComponent() != nullptr)
        shell->pageModeChanged();

    if (virodudiProcessor != nullptr)
        virodudiProcessor->slidersActive.exchange (slidersActive);

    for (auto* spoke : sliders)
    {
        spoke->slidersActive = slidersActive;
        spoke->getIdleSlider().setVisible (false);
    }

    updateSliderOverlay();

    updateDrawingSurfaceVisibility();
    setMagnetSurfaceVisibility();

    for (auto* spoke : sliders)
        spoke->shouldDisplayTrack (true);
}

void VirodudiComponent::updateDrawingSurfaceVisibility()
{
    if (drawingSurface == nullptr)
        return;

    drawingSurface->setVisible (drawMode && pathsDisplayed && ! cleanMode);
    drawingSurface->setInterceptsMouseClicks (drawingActive, drawingActive);
    drawingSurface->toFront (false);
}

void VirodudiComponent::selectDrawingTool (int tool)
{
    if (drawingSurface != nullptr)
        drawingSurface->selectTool (tool);
}

void VirodudiComponent::setCircleMode()
{
    if (drawingSurface == nullptr)
        return;

    if (auto* lineOrCircle = timelineGui.nonAudioToggles[timeline::pathLineOrCircle])
        drawingSurface->setCircleMode (lineOrCircle->getToggleState());
}

void VirodudiComponent::setMagnetSurfaceVisibility()
{
    const bool magnet = ! slidersActive && ! drawingActive;
    magnetSurface.magnetActive = magnet;
    magnetSurface.setVisible (! cleanMode);
    magnetSurface.setInterceptsMouseClicks (magnet, magnet);

    if (! magnet || playing)
        magnetSurface.toFront (false);

    if (pathsDisplayed)
    {
        magnetSurface.showRecordedPath = ! drawMode;
        magnetSurface.repaint();
        if (drawMode || slidersActive)
            setArmRecord (false);
    }
    else
    {
        magnetSurface.showRecordedPath = false;
        magnetSurface.repaint();
        setArmRecord (false);
    }
}

void VirodudiComponent::setArmRecord (bool on)
{
    if (auto* arm = timelineGui.buttonWidgets[timeline::armRecord])
        arm->setToggleState (on, juce::sendNotification);
}

void VirodudiComponent::setInCleanMode()
{
    cleanMode = mouseAwayTimedOut && ! extendedPanelVisible;

    auto& toggles = generalGui.nonAudioToggles;
    auto& sliders = generalGui.sliderWidgets;
    for (auto* control : { (juce::Component*) toggles[general::mainPageConfig], (juce::Component*) toggles[general::audioPanel],
                           (juce::Component*) toggles[general::hexPanel], (juce::Component*) sliders[general::inputGain],
                           (juce::Component*) sliders[general::outputGain] })
        if (control != nullptr)
            control->setVisible (! cleanMode);

    updateDrawingSurfaceVisibility();
    setMagnetSurfaceVisibility();
}

void VirodudiComponent::setMagnetCursor()
{
    const bool normal = magnetSurface.playing || ! magnetSurface.cursorInside || magnetSurface.bypassed;
    magnetSurface.setMouseCursor (normal ? juce::MouseCursor::NormalCursor : juce::MouseCursor::NoCursor);
    magnetSurface.updateMouseCursor();
}

void VirodudiComponent::updateCursor()
{
    const auto mouse = getMouseXYRelative();
    const auto hit = [this, mouse] (juce::Component* c)
    {
        if (c == nullptr)
            return false;
        if (c->isMouseOverOrDragging (true))
            return true;
        return c->isVisible() && getLocalArea (c->getParentComponent(), c->getBounds()).expanded (pointerMargin).contains (mouse);
    };

    bool normal = std::any_of (generalControls.getChildren().begin(), generalControls.getChildren().end(), hit);

    if (! normal)
        if (auto* parent = getParentComponent())
            for (auto* sibling : parent->getChildren())
                if (sibling != this && sibling->isMouseOverOrDragging (true))
                {
                    normal = true;
                    break;
                }

    if (! normal)
        normal = hit (presetWidgets.browser) || hit (presetWidgets.bar) || hit (presetWidgets.saveWindow) || hit (presetWidgets.initWindow);

    for (int i = 0; ! normal && i < ModulationPanels::numPanels; ++i)
        normal = hit (&modulationPanels[i]);

    if (normal && magnetSurface.cursorInside)
    {
        magnetSurface.cursorInside = false;
        magnetSurface.setMouseCursor (juce::MouseCursor::NormalCursor);
        magnetSurface.updateMouseCursor();
        magnetSurface.repaint();
    }
    else if (! normal && ! magnetSurface.cursorInside)
    {
        magnetSurface.cursorInside = true;
        setMagnetCursor();
        magnetSurface.repaint();
    }
}

void VirodudiComponent::setPluginBypassed()
{
    // Asked on every tick, whatever the switch says: with no block for 301 ms this is where the
    // engine applies the edits, deletions and loads waiting for it, also while the switch is off.
    bool bypassed = processor != nullptr && processor->processBypassed();
    if (auto* globalSwitch = generalGui.buttonWidgets[general::bypass])
        bypassed = bypassed || ! globalSwitch->getToggleState();

    if (bypassed == bypassShown)
        return;

    bypassShown = bypassed;
    magnetSurface.bypassed = bypassed;
    setMagnetCursor();
    magnetSurface.repaint();
    updateMode();
    repaint();
}

void VirodudiComponent::setMagnetOptionsVisible (bool visible)
{
    if (magnetOptionsVisible == visible)
        return;
    magnetOptionsVisible = visible;
    repaint();
}

void VirodudiComponent::paint (juce::Graphics& g)
{
    if (! magnetOptionsVisible)
        return;

    g.setColour (colors::transparentGreyLines);
    g.drawRoundedRectangle (magnetModeOutline, pageOutlineCorner, 1.0f);
    g.drawRoundedRectangle (magnetClickOutline, pageOutlineCorner, 1.0f);
    for (auto x : dividerXs)
        g.drawLine (x, dividerTop, x, dividerBottom, 1.0f);
}

void VirodudiComponent::setupGeneralControls (zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>& gui)
{
    addAndMakeVisible (generalControls);
    generalControls.setInterceptsMouseClicks (false, true);
    generalControls.setAlwaysOnTop (true);

    auto& toggles = gui.nonAudioToggles;
    auto& buttons = gui.buttonWidgets;
    auto& sliders = gui.sliderWidgets;
    auto& globalSwitch = *buttons[general::bypass];
    auto& settings = *toggles[general::mainPageConfig];

    for (auto* control : std::initializer_list<juce::Component*> {
             toggles[general::audioPanel], toggles[general::hexPanel], buttons[general::inputThrough],
             buttons[general::limiter], sliders[general::mix], sliders[general::outputGain],
             sliders[general::inputGain], &globalSwitch, &playButton, &settings })
        generalControls.addAndMakeVisible (control);

    using Icon = DrawableHolder::DrawableNames;
    playButton.getProperties().set (zod::gui::sPlacementIdentifier, stretchToFit);
    setIcons (*buttons[general::limiter], Icon::shieldDefault, Icon::shieldOn, Icon::shieldHover);
    setIcons (*buttons[general::inputThrough], Icon::throughDefault, Icon::throughOn, Icon::throughHover, Icon::throughOnHover);

    // The magnet options are shown from the settings toggle, below.
    for (auto* option : std::initializer_list<juce::Component*> { &magnetOnClickButton, &magnetOffClickButton, &attractButton, &repelButton })
    {
        option->setVisible (false);
        generalControls.addChildComponent (option);
    }

    // On means processing: the switch reads "ON" then and "OFF" while bypassed.
    globalSwitch.getProperties().set (sDrawableDefaultIdentifier, (int) Icon::kinoraVastelOff);
    globalSwitch.getProperties().set (sDrawableOnIdentifier, (int) Icon::kinoraVastelOn);
    globalSwitch.onClick = [&globalSwitch]
    {
        globalSwitch.setAlpha (globalSwitch.getToggleState() ? globalSwitchOnAlpha : globalSwitchOffAlpha);
        globalSwitch.getProperties().set (zod::gui::sPlacementIdentifier, stretchToFit);
    };
    globalSwitch.onClick();

    for (auto* knob : { sliders[general::inputGain], sliders[general::outputGain], sliders[general::mix] })
        knob->setColour (juce::Slider::rotarySliderFillColourId, knobFill);

    setIcons (*toggles[general::audioPanel], Icon::audioParametersSlim, Icon::audioParametersBold, Icon::audioParametersBoldHover);
    setIcons (*toggles[general::hexPanel], Icon::pathIconSlim, Icon::pathIconBold, Icon::pathIconBoldHover);
    setIcons (settings, Icon::configDefault, Icon::configActive, Icon::configHover, Icon::configActiveHover);
    setIcons (playButton, Icon::playDefault, Icon::playActive, Icon::playHover, Icon::playActiveHover);
    playButton.getProperties().set (sDrawableDisabledIdentifier, (int) Icon::playDisabled);

    // Like the movement page's toggles of the same values (Play, the magnet's click modes), whose
    // handlers switch other parameters: a host's change reaches them once its call has returned.
    const auto attach = [this] (const juce::String& id, juce::Button& button)
    {
        std::unique_ptr<zod::gui::DeferredButtonAttachment> attachment;
        if (processor != nullptr)
            if (auto* parameter = processor->parameters.getParameter (id))
                attachment = std::make_unique<zod::gui::DeferredButtonAttachment> (*parameter, button);
        return attachment;
    };
    // The main Play is a second face of the movement page's Play, which carries the parameter: it takes that
    // toggle's state in the same call as the toggle changes (from a click, the host or Record), so the two
    // never show different states; its own clicks switch that toggle.
    if (auto* pagePlay = timelineGui.buttonWidgets[timeline::play])
    {
        playButton.setToggleState (pagePlay->getToggleState(), juce::dontSendNotification);
        playButton.onClick = [this, pagePlay] { pagePlay->setToggleState (playButton.getToggleState(), juce::sendNotification); };
        pagePlay->onStateChange = [this, pagePlay] { playButton.setToggleState (pagePlay->getToggleState(), juce::dontSendNotification); };
    }

    // The magnet is constant exactly when neither click mode is on. The parameters are read: the
    // movement page's toggles of the same values may not have followed a host's change yet.
    for (auto* clickButton : { &magnetOnClickButton, &magnetOffClickButton })
        clickButton->onClick = [this]
        {
            auto* constant = virodudiGui.buttonWidgets[virodudi::constantMagnet];
            const auto isOn = [this] (const char* id)
            {
                auto* parameter = processor != nullptr ? processor->parameters.getParameter (id) : nullptr;
                return parameter != nullptr && parameter->getValue() >= 0.5f;
            };
            if (constant != nullptr)
                constant->setToggleState (! (isOn ("hexclickOnMagnet") || isOn ("hexclickOffMagnet")), juce::sendNotification);
        };

    setThreeStateDrawables (magnetOnClickButton, Icon::mouseClickedWhite);
    setThreeStateDrawables (magnetOffClickButton, Icon::mouseNotClickedWhite);
    setThreeStateDrawables (attractButton, Icon::stateAttractWhite);
    setThreeStateDrawables (repelButton, Icon::stateRepelWhite);
    magnetOnClickAttachment = attach ("hexclickOnMagnet", magnetOnClickButton);
    magnetOffClickAttachment = attach ("hexclickOffMagnet", magnetOffClickButton);

    if (outputMeter != nullptr && inputMeter != nullptr)
    {
        generalControls.addAndMakeVisible (*outputMeter);
        generalControls.addAndMakeVisible (*inputMeter);
        outputMeter->getProperties().set (zod::gui::sTitleIdentifier, true);
    }

    // The settings toggle's own click writes its value: the options follow through its manager.
    const juce::Component::SafePointer<VirodudiComponent> safeThis (this);
    if (auto* manager = gui.nonAudioBooleanManagers[general::mainPageConfig])
        manager->setNewCallback ([safeThis] (bool)
        {
            auto* page = safeThis.getComponent();
            if (page == nullptr)
                return;

            const bool shown = page->generalGui.nonAudioToggles[general::mainPageConfig]->getToggleState();
            for (auto* option : { &page->attractButton, &page->repelButton, &page->magnetOnClickButton, &page->magnetOffClickButton })
                option->setVisible (shown);
            page->setMagnetOptionsVisible (shown);
        });

    for (auto* member : std::initializer_list<juce::Component*> { outputMeter.get(), inputMeter.get(), sliders[general::inputGain],
                                                                  sliders[general::outputGain], sliders[general::mix],
                                                                  buttons[general::limiter], buttons[general::inputThrough] })
        if (member != nullptr)
            hoverGroup.addComponent (member);
    hoverGroup.onHoverChanged = [limiter = buttons[general::limiter], inputThrough = buttons[general::inputThrough]] (bool hovered)
    {
        limiter->setVisible (hovered || limiter->getToggleState());
        inputThrough->setVisible (hovered || inputThrough->getToggleState());
    };

    for (auto* meter : { inputMeter.get(), outputMeter.get() })
        if (meter != nullptr)
        {
            meter->setName ("VU Meter");
            meter->setTooltip ("Displays the input and output levels of the audio signal.");
        }
    playButton.setName ("Play");
    playButton.setTooltip ("Start/Stop playback of the path.");
    attractButton.setName ("Attract");
    attractButton.setTooltip ("Changes the cursor into a magnet that attracts the macro slider handles.");
    repelButton.setName ("Repel");
    repelButton.setTooltip ("Changes the cursor into a magnet that repels the macro slider handles.");
    magnetOnClickButton.setName ("Magnet On (On Click)");
    magnetOnClickButton.setTooltip ("Sets the magnet to be active when your mouse is clicked.");
    magnetOffClickButton.setName ("Magnet Off (On Click)");
    magnetOffClickButton.setTooltip ("Sets the magnet to be inactive when your mouse is clicked.");
    for (auto* button : panelOpenButtons)
    {
        button->setName ("Open Assignment");
        button->setTooltip ("Click to view the assignments and settings of this macro.");
    }
}

void VirodudiComponent::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr || shell == nullptr)
        return;

    auto* attract = virodudiGui.buttonWidgets[virodudi::attract];
    auto& pageRepel = shell->getPathCursorPage().repelButton;

    attractButton.onClick = [this, attract]
    {
        if (attract != nullptr)
            attract->setToggleState (attractButton.getToggleState(), juce::sendNotification);
        applySelectRule();
    };

    if (attract != nullptr)
    {
        attract->onClick = [this, attract]
        {
            attractButton.setToggleState (attract->getToggleState(), juce::dontSendNotification);
            magnetSurface.attract = attract->getToggleState();
            magnetSurface.repaint();
        };
        attract->onClick();
    }

    repelButton.onClick = [this]
    {
        shell->setRepelState (repelButton.getToggleState());
        applySelectRule();
    };

    pageRepel.onClick = [this, &pageRepel] { repelButton.setToggleState (pageRepel.getToggleState(), juce::dontSendNotification); };
}

void VirodudiComponent::applySelectRule()
{
    auto* select = virodudiGui.buttonWidgets[virodudi::select];
    auto* attract = virodudiGui.buttonWidgets[virodudi::attract];
    if (select == nullptr || attract == nullptr || shell == nullptr)
        return;

    const bool magnet = attract->getToggleState() || shell->getPathCursorPage().repelButton.getToggleState();
    select->setToggleState (! magnet, juce::sendNotification);
}

void VirodudiComponent::setupDropTargets()
{
    auto& targets = mappingMatrix.assignButtons;
    for (int i = 0; i < numMacros; ++i)
    {
        auto* target = i < targets.size() ? targets.getUnchecked (i) : nullptr;
        if (target != nullptr)
        {
            addChildComponent (target);
            target->setAlwaysOnTop (true);
            target->addMouseListener (&hoverManager, true);
            target->addMouseListener (&magnetSurface, false);
            target->setVisible (false);
        }

        auto* corner = corners.add (new VirodudiCorner (target));
        corner->setComponentID (juce::String (i + 1));
        corner->onDragEnter = [this]
        {
            if (shell != nullptr)
                shell->itemDragHover (true);
        };
        corner->onDragExit = [this]
        {
            if (shell != nullptr)
                shell->itemDragHover (false);
        };
        addAndMakeVisible (corner);
        corner->toBack();
        corner->state = None;
        corner->repaint();
    }
    corners.getLast()->isFollower = true;
}

void VirodudiComponent::layOutSpokes (juce::Rectangle<int> box)
{
    const int size = box.getWidth();
    const juce::Point<float> centre ((float) box.getX() + (float) size / 2.0f, (float) box.getY() + (float) size / 2.0f);
    const int half = (int) ((float) size * 0.5f);
    const int x0 = box.getX() + size - half;
    const int gap = juce::jmin (half, (int) ((float) half * 0.1f));
    const int length = juce::jmax (size - assignShortening, 0);
    const int cornerX = (int) ((float) (x0 + half) - cornerBack);

    // Rotation about a child's own centre, then about the box centre: it reaches the spoke's tip
    // and stays upright.
    const auto upright = [] (juce::Component& c, const juce::AffineTransform& spoke, float angle)
    {
        const auto own = c.getBounds().toFloat().getCentre();
        c.setTransform (juce::AffineTransform::rotation (-angle, own.x, own.y).followedBy (spoke));
    };

    auto& buttons = mappingMatrix.assignButtons;
    for (int i = 0; i < numSpokes; ++i)
    {
        const float angle = (float) i * spokeAngleStep + firstSpokeAngle;
        const auto spoke = juce::AffineTransform::rotation (angle, centre.x, centre.y);

        if (i < buttons.size())
        {
            auto* button = buttons.getUnchecked (i);
            button->setTransform ({});
            button->setBounds (x0 + half - assignWidth / 2, box.getY() + assignTop, assignWidth, length);
            button->setTransform (spoke);
            button->setAlwaysOnTop (true);
        }

        if (i < sliders.size())
        {
            auto* slider = sliders.getUnchecked (i);
            slider->setTransform ({});
            slider->setBounds (x0 + gap - sliderOverhang, box.getY() + sliderTop, half - gap + 2 * sliderOverhang,
                               length + sliderExtraHeight);
            slider->setTransform (spoke);
        }

        auto* corner = corners.getUnchecked (i);
        corner->setTransform ({});
        corner->setBounds (cornerX, box.getY() + assignTop + (length - cornerSize) / 2, cornerSize, cornerSize);
        upright (*corner, spoke, angle);

        auto* button = panelOpenButtons.getUnchecked (i);
        button->setTransform ({});
        const auto id = button->getComponentID();
        const int top = box.getY() + assignTop + (length - panelButtonSize) / 2;
        if (id == "3")
            button->setBounds (cornerX + panelButtonInset, top + panelButtonShift, panelButtonSize, panelButtonSize);
        else if (id == "6")
            button->setBounds (cornerX + panelButtonInset, top - panelButtonShift, panelButtonSize, panelButtonSize);
        else
            button->setBounds (cornerX + panelButtonOffset, top, panelButtonSize, panelButtonSize);
        upright (*button, spoke, angle);
    }

    // The follower sits unturned at the centre.
    if (buttons.size() > numSpokes)
    {
        auto* follower = buttons.getUnchecked (numSpokes);
        follower->setBounds ((int) (centre.x - followerAssignSize / 2), (int) (centre.y - followerAssignSize / 2),
                             followerAssignSize, followerAssignSize);
        follower->setAlwaysOnTop (true);
    }
    corners.getUnchecked (numSpokes)->setBounds (juce::Rectangle<float> ((float) cornerSize, (float) cornerSize).withCentre (centre).toNearestInt());
    panelOpenButtons.getUnchecked (numSpokes)
        ->setBounds ((int) (centre.x - panelButtonSize / 2), (int) (centre.y - panelButtonSize / 2), panelButtonSize, panelButtonSize);

    for (int i = 0; i < ModulationPanels::numPanels; ++i)
        modulationPanels[i].setBounds (panelPositions[i].x, panelPositions[i].y, panelWidth,
                                       i == numSpokes ? followerPanelHeight : panelHeight);
}

void VirodudiComponent::timerCallback()
{
    bool enabled = false;
    if (processor != nullptr)
        if (auto* preferences = processor->getPreferences())
            enabled = static_cast<bool> (preferences->getProperty ("TooltipsEnabled"));
    tooltipWindow.setEnabled (enabled);

    // Pending engine operations (a loaded path among them) are applied here while no audio flows: before
    // Play is judged, so that a preset loaded meanwhile keeps its Play.
    setPluginBypassed();

    // Both Play buttons change their enablement together.
    const bool playable = canPressPlay();
    const bool wasPlayable = playButton.isEnabled();
    playButton.setEnabled (playable);
    if (shell != nullptr)
        shell->getPathCursorPage().canPressPlay (playable);
    if (! playable)
        playButton.setToggleState (false, juce::sendNotification);

    updateCursor();

    if (processor != nullptr && processor->kinoraProcessor != nullptr)
        for (auto* spoke : sliders)
            spoke->displaySlider.setValue (processor->kinoraProcessor->getChannelValue (spoke->getIndex()), juce::sendNotificationAsync);

    std::set<int> activeMacros;
    for (int d = 0; d < mappingMatrix.assignGuis.size(); ++d)
        activeMacros.insert (mappingMatrix.getAssignationIndex (d) - 1);
    for (auto* spoke : sliders)
        spoke->setActive (activeMacros.count (spoke->getIndex()) > 0);

    if (timeline != nullptr && drawingSurface != nullptr)
        drawingSurface->setNewTimelinePath (timeline->getPathForDraw());

    if (playable != wasPlayable)
        repaint();
}

void VirodudiComponent::componentVisibilityChanged (juce::Component& component)
{
    if (&component != &tooltipWindow || processor == nullptr)
        return;

    if (tooltipWindow.isVisible())
    {
        const auto b = tooltipWindow.getBounds().toFloat();
        processor->overlayBounds = { b.getX() + overlayInset, b.getY() + overlayInset, juce::jmax (0.0f, b.getWidth() - 2.0f * overlayInset),
                                     juce::jmax (0.0f, b.getHeight() - 2.0f * overlayInset) };
    }
    else
    {
        processor->overlayBounds = {};
    }
}

bool VirodudiComponent::keyPressed (const juce::KeyPress& key)
{
    juce::Component::keyPressed (key);

    if (key != juce::KeyPress ('r'))
        return false;

    auto* record = timelineGui.buttonWidgets[timeline::draw];
    auto* arm = timelineGui.buttonWidgets[timeline::armRecord];
    if (record != nullptr && arm != nullptr && record->getToggleState() && arm->isEnabled())
        arm->setToggleState (! arm->getToggleState(), juce::sendNotification);
    return true;
}

//==============================================================================
VirodudiComponent::CleanModeUtility::CleanModeUtility (VirodudiComponent& o) : owner (o)
{
    startTimer (intervalMilliseconds);
}

void VirodudiComponent::CleanModeUtility::setClock (MillisecondClock clockToUse) noexcept
{
    // Times of the old clock mean nothing on the new one: the count starts again.
    clock = clockToUse != nullptr ? clockToUse : &steadyMilliseconds;
    lastChange = 0;
    mouseOutside = false;
    changePending = false;
}

std::int64_t VirodudiComponent::CleanModeUtility::steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

void VirodudiComponent::CleanModeUtility::timerCallback()
{
    auto* top = owner.getTopLevelComponent();
    const bool over = top != nullptr && top->isMouseOver (true);
    const auto now = clock();

    if (mouseOutside == over)
    {
        lastChange = now;
        changePending = true;
        mouseOutside = ! over;
    }

    if (changePending && (now - lastChange > awayMilliseconds || ! mouseOutside))
    {
        changePending = false;
        owner.mouseAwayTimedOut = mouseOutside && ! owner.extendedPanelVisible;
        owner.setInCleanMode();
    }
}

//==============================================================================
void VirodudiComponent::setupMagnetSurface()
{
    addAndMakeVisible (magnetSurface);

    if (auto* play = timelineGui.buttonWidgets[timeline::play])
    {
        previousPlayClick = play->onClick;
        play->onClick = [this, play]
        {
            // Play and Record exclude each other.
            if (play->getToggleState())
                setArmRecord (false);

            playing = play->getToggleState();
            magnetSurface.playing = playing;
            setMagnetCursor();
            setMagnetSurfaceVisibility();
        };
        play->onClick();
    }

    for (auto index : { virodudi::range, virodudi::strength })
        if (auto* slider = virodudiGui.sliderWidgets[index])
            slider->onValueChange = [this] { repaint(); };

    const std::pair<virodudi::Booleans, int> activation[] = { { virodudi::constantMagnet, 0 },
                                                              { virodudi::clickOnMagnet, 1 },
                                                              { virodudi::clickOffMagnet, 2 } };
    for (const auto& [index, mode] : activation)
    {
        auto* button = virodudiGui.buttonWidgets[index];
        if (button == nullptr)
            continue;

        button->onClick = [this, button, mode = mode]
        {
            if (button->getToggleState())
            {
                magnetSurface.activationMode = mode;
                magnetSurface.repaint();
            }
        };
        // The image matches the stored mode from the start.
        if (button->getToggleState())
            magnetSurface.activationMode = mode;
    }
}

void VirodudiComponent::setupDrawingSurface()
{
    // From here on the engine shares the surface and may outlive this page with it.
    if (virodudiProcessor != nullptr)
        virodudiProcessor->setDrawingSurface (drawingSurface);

    if (auto* draw = timelineGui.buttonWidgets[timeline::draw])
    {
        previousDrawClick = draw->onClick;
        draw->onClick = [this, draw]
        {
            if (previousDrawClick)
                previousDrawClick();

            drawMode = ! draw->getToggleState();
            if (timeline != nullptr)
                timeline->setDraw (drawMode);
            // The movement page's rule decides the timeline's enablement, at once rather than on
            // the editor's next tick, so the two never disagree.
            if (shell != nullptr)
                shell->getPathCursorPage().canPressPlay (canPressPlay());
            updateMode();
            repaint();
        };
        draw->onClick();
    }

    const juce::Component::SafePointer<VirodudiComponent> safeThis (this);
    auto& managers = timelineGui.nonAudioBooleanManagers;

    const std::pair<timeline::BoolValues, int> tools[] = { { timeline::drawToolMagnet, 0 }, { timeline::drawToolSelect, 1 },
                                                           { timeline::drawToolAdd, 2 }, { timeline::drawToolDelete, 3 },
                                                           { timeline::drawToolCircle, 4 } };
    for (const auto& [index, tool] : tools)
    {
        auto* manager = managers[index];
        if (manager == nullptr)
            continue;

        manager->setNewCallback ([safeThis, index = index, tool = tool] (bool on)
        {
            auto* page = safeThis.getComponent();
            if (page == nullptr)
                return;

            if (index == timeline::drawToolAdd)
                if (auto* lineOrCircle = page->timelineGui.nonAudioToggles[timeline::pathLineOrCircle])
                    lineOrCircle->setEnabled (on);

            if (! on)
                return;

            page->selectDrawingTool (tool);
            page->magnetToolSelected = tool == 0;
            page->updateMode();
        });
    }

    if (auto* manager = managers[timeline::pathLineOrCircle])
        manager->setNewCallback ([safeThis] (bool)
        {
            if (auto* page = safeThis.getComponent())
                page->setCircleMode();
        });
}

void VirodudiComponent::displayPaths (bool shouldDisplay)
{
    pathsDisplayed = shouldDisplay;

    // With the movement page closed the magnet is the drawing tool. The toggle's value reports
    // back later; the page switches now.
    if (! shouldDisplay)
    {
        if (auto* magnetTool = timelineGui.nonAudioToggles[timeline::drawToolMagnet])
            magnetTool->setToggleState (true, juce::sendNotification);
        selectDrawingTool (0);
        magnetToolSelected = true;
    }

    updateMode();
}

void VirodudiComponent::setExtendedPanelVisible (bool isVisible)
{
    extendedPanelVisible = isVisible;
    setInCleanMode();
}

bool VirodudiComponent::canPressPlay() const
{
    if (processor == nullptr || processor->virodudiProcessor == nullptr)
        return true;

    return drawMode ? processor->virodudiProcessor->hasDrawPath() : processor->virodudiProcessor->hasRecordedPath();
}

void VirodudiComponent::setPresetWidgets (const PresetWidgets& widgets)
{
    jassert (presetWidgets.bar == nullptr);
    presetWidgets = widgets;

    addAndMakeVisible (*presetWidgets.bar);
    for (auto* panel : { presetWidgets.saveWindow, presetWidgets.initWindow, presetWidgets.browser })
        addChildComponent (panel);

    // Above the surfaces that the modes bring to the front, so these always take their clicks.
    for (auto* layer : { presetWidgets.browser, presetWidgets.bar, presetWidgets.saveWindow, presetWidgets.initWindow })
        layer->setAlwaysOnTop (true);

    // A page without a size yet lays them out once it gets one.
    if (! getLocalBounds().isEmpty())
        layOutPresetWidgets();
}

void VirodudiComponent::layOutPresetWidgets()
{
    if (presetWidgets.bar == nullptr)
        return;

    // The browser and the bar grow with the page; the panels keep their place.
    const int w = getWidth(), h = getHeight();
    presetWidgets.browser->setBounds (browserX, browserY, juce::jmax (0, w - browserWidthLess), juce::jmax (0, h - browserHeightLess));
    presetWidgets.saveWindow->setBounds (saveWindowArea);
    presetWidgets.initWindow->setBounds (initWindowArea);
    presetWidgets.barScaling->setBaseBounds (
        juce::Rectangle<int> (presetBarX, presetBarY, juce::jmax (0, w - presetBarWidthLess), juce::jmax (0, h - presetBarHeightLess))
            .toFloat());
    presetWidgets.bar->setBounds (presetWidgets.barScaling->getScaledBounds());
}

void VirodudiComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    layOutPresetWidgets();
    for (auto* layer : std::initializer_list<juce::Component*> { &magnetSurface, drawingSurface.get(), &generalControls, &sliderOverlay })
        layer->setBounds (getLocalBounds());


    const int size = (int) (hexagonBoxFraction * (float) w);
    const juce::Rectangle<int> box ((w - size) / 2, (h - size) / 2, size, size);
    coordinates->setHexagonBounds (box);
    layOutSpokes (box);

    if (outputMeter != nullptr && inputMeter != nullptr)
    {
        outputMeter->setBounds (outputMeterArea);
        inputMeter->setBounds (inputMeterArea);
    }
    attractButton.setBounds (attractArea);
    repelButton.setBounds (repelArea);
    magnetOffClickButton.setBounds (magnetOffClickArea);
    magnetOnClickButton.setBounds (magnetOnClickArea);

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
    playButton.setBounds (row.removeFromLeft (juce::jmin (playWidth, row.getWidth())));
    row.removeFromLeft (juce::jmin (playGap, row.getWidth()));
    toggles[general::mainPageConfig]->setBounds (row.removeFromLeft (juce::jmin (settingsWidth, row.getWidth())));
}
