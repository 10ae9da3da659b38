// The main page built and laid out: its layers, spokes, corners, drop targets and panels, and the
// preset widgets it holds.
#include "hexagon/Virodudi.h"

#include "plugin/PluginProcessor.h"
#include "hexagon/DrawingSurface.h"
#include "hexagon/HexagonParametersPanel.h"

#include "framework/zod_gui/Colours.h"
#include "widgets/Scalable.h"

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
// Meters and magnet options at the design size.
const juce::Rectangle<int> outputMeterArea { 747, 721, 22, 63 };
const juce::Rectangle<int> inputMeterArea { 753, 721, 2, 63 };
const juce::NormalisableRange<float> meterRange { -72.0f, 0.0f, 0.0f, 1.0f };
const juce::Rectangle<int> attractArea { 241, 730, 20, 20 };
const juce::Rectangle<int> repelArea { 294, 730, 20, 20 };
const juce::Rectangle<int> magnetOffClickArea { 377, 730, 20, 20 };
const juce::Rectangle<int> magnetOnClickArea { 432, 730, 20, 20 };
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
        drawParameter = processor->parameters.getParameter ("timelinedraw");
    }

    // An open panel is a place to type: the magnet under it stays where it is.
    magnetSurface.isTypingPlace = [this] (juce::Point<int> point) { return isUnderOpenPanel (getLocalPoint (&magnetSurface, point)); };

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
    // The overlay hands the spokes their mouse events.
    addAndMakeVisible (spokeLayer);
    spokeLayer.setInterceptsMouseClicks (false, false);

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
        spokeLayer.addAndMakeVisible (spoke);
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
        auto& panel = modulationPanels[i];
        addChildComponent (panel);
        panel.toFront (false);
        // What the page lies on: its parent's own painting (the eye's), none of the page's.
        panel.paintBeneath = [this, &panel] (juce::Graphics& g)
        {
            if (auto* below = getParentComponent())
            {
                g.setOrigin (-below->getLocalPoint (&panel, juce::Point<int>()));
                below->paint (g);
            }
        };
    }

    // Clicks on the page's layers give it the keyboard focus, so `r` reaches it.
    setWantsKeyboardFocus (true);

    updateMode();
    // Whatever the window shows: the engine's pending work is handed over on this tick.
    joinRefreshTick (nullptr);
    magnetSurface.setMouseCursor (juce::MouseCursor::NoCursor);

    // The pointer is looked at only while it is over the page; leaving it settles the pointer.
    pointerOverPage.onChange = [this] (bool inside)
    {
        if (! inside)
            updateCursor (false);
    };
    pointerOverPage.watch (this);
    updateCursor (pointerOverPage.isInside());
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
    hidePanelOpenButtonsUnderOpenPanels();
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

bool VirodudiComponent::isUnderOpenPanel (juce::Point<int> pagePoint) const
{
    if (modulationPanels.cover (pagePoint))
        return true;
    for (auto* panel : { presetWidgets.browser, presetWidgets.saveWindow, presetWidgets.initWindow })
        if (panel != nullptr && panel->isVisible() && panel->getBounds().contains (pagePoint))
            return true;
    return false;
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
    for (auto* layer : std::initializer_list<juce::Component*> { &magnetSurface, drawingSurface.get(), &generalControls, &sliderOverlay,
                                                                     &spokeLayer })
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
