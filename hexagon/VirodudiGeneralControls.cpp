// The main page's controls layer: the bottom row (Play, settings, magnet options, gains, mix,
// meters, limiter, input through), the page toggles and the global switch.
#include "hexagon/Virodudi.h"

#include "plugin/PluginProcessor.h"
#include "hexagon/HexagonParametersPanel.h"

#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/DrawableHolder.h"

namespace
{
const juce::Colour knobFill = juce::Colours::white.withAlpha (0.85f);
constexpr double stretchToFit = 64.0;
constexpr float globalSwitchOnAlpha = 0.75f, globalSwitchOffAlpha = 0.225f;
// The outlines round the magnet options at the design size.
const juce::Rectangle<float> magnetModeOutline { 222.0f, 712.0f, 112.0f, 56.0f };
const juce::Rectangle<float> magnetClickOutline { 358.0f, 712.0f, 112.0f, 56.0f };
constexpr float pageOutlineCorner = 30.0f, dividerTop = 719.75f, dividerBottom = 760.25f;
constexpr float dividerXs[] = { 278.0f, 414.0f };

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
    // The safety limiter always shows, its off picture while off, so that it can be found; input
    // through shows near the group, or while on.
    hoverGroup.onHoverChanged = [inputThrough = buttons[general::inputThrough]] (bool hovered)
    { inputThrough->setVisible (hovered || inputThrough->getToggleState()); };
    // An open panel over the group takes the pointer: the group beneath is not hovered there.
    hoverGroup.isCoveredAt = [this] (juce::Point<int> screenPosition) { return isUnderOpenPanel (getLocalPoint (nullptr, screenPosition)); };
    // Its margins reach over what lies under the page: the whole window is watched (once the page is in one).
    hoverGroup.pollWhilePointerOver (this);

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

void VirodudiComponent::parentHierarchyChanged()
{
    cleanModeUtility.watchWindow (getTopLevelComponent());
    hoverGroup.pollWhilePointerOver (getTopLevelComponent());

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
