#include "panels/FrequencySlider.h"

#include "editor/Draw.h"
#include "editor/DrawableHolder.h"
#include "editor/MeterManager.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_parameters/ValueText.h"
#include "panels/DragSource.h"

#include <cmath>

//==============================================================================
CrossoverSliderRepaintManager::CrossoverSliderRepaintManager (juce::Component& s) : slider (&s)
{
    startTimerHz (timerHz);
}

CrossoverSliderRepaintManager::~CrossoverSliderRepaintManager()
{
    stopTimer();
}

void CrossoverSliderRepaintManager::timerCallback()
{
    for (int i = 0; i < 2 && i < slider->getNumChildComponents(); ++i)
    {
        const auto& properties = slider->getChildComponent (i)->getProperties();
        if (! (bool) properties.getWithDefault (ModulationMeterManager::sModMeterIdentifier, false))
            continue;

        const auto value = (float) (double) properties.getWithDefault (RotaryKnobMeterManager::sMeterValueIdentifier, 0.0);
        if (value != lastMeterValues[i] || std::isnan (value) || std::isnan (lastMeterValues[i]))
            slider->repaint();
        lastMeterValues[i] = value;
    }
}

//==============================================================================
FrequencySlider::FrequencySlider (juce::Component& parent)
{
    parent.addAndMakeVisible (this);
    parent.addAndMakeVisible (lowLabel);
    parent.addAndMakeVisible (highLabel);
    parent.addAndMakeVisible (crossoverButton);

    lowLabel.setName ("Lo");
    highLabel.setName ("Hi");

    setNormalisableRange (zod::parameters::makeFrequencyRange<double> (minimumFrequency, maximumFrequency));

    for (auto* label : { &lowLabel, &highLabel })
    {
        label->setFont (getLabelsFont());
        label->setColour (juce::Label::textColourId, colors::greyLinesButtons);
        label->setText (label->getName(), juce::sendNotification);
        label->setJustificationType (juce::Justification::centred);
    }

    setSliderStyle (juce::Slider::TwoValueHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    getProperties().set (sCrossoverIdentifier, true);
    textFromValueFunction = [] (double value) { return frequencyText (value); };

    crossoverButton.getProperties().set (sDrawableDefaultIdentifier, (int) DrawableHolder::crossoverIcon);
    crossoverButton.getProperties().set (sDrawableDisabledIdentifier, (int) DrawableHolder::crossoverIconDisabled);

    hoverGroup.addComponent (&crossoverButton);
    hoverGroup.addComponent (this);
    hoverGroup.addComponent (&lowLabel);
    hoverGroup.addComponent (&highLabel);
}

FrequencySlider::~FrequencySlider()
{
    hoverGroup.stopTimer();
    hoverGroup.onHoverChanged = nullptr;
    onValueChange = nullptr;
    for (auto* cutOff : { lowCutOff, highCutOff })
        if (cutOff != nullptr)
            cutOff->onValueChange = nullptr;
}

juce::String FrequencySlider::frequencyText (double value)
{
    const auto f = (float) value;
    if (f < 1000.0f)
        return juce::String::formatted ("%.0f hz", (double) f);
    if (f < 20000.0f)
        return juce::String::formatted ("%.1f khz", (double) (f * 0.001f));
    return juce::String::formatted ("%.0f khz", (double) (f * 0.001f));
}

void FrequencySlider::bindCutOffs (juce::Slider& low, juce::Slider& high, juce::Component& popupParent)
{
    lowCutOff = &low;
    highCutOff = &high;

    setPopupDisplayEnabled (true, true, &popupParent, popupHoverTimeoutMilliseconds);
    followCutOffs();

    // A thumb move reaches the parameters through the cut-off sliders' own attachments.
    onValueChange = [this]
    {
        if (followingCutOffs)
            return;
        lowCutOff->setValue (getMinValue(), juce::sendNotificationAsync);
        highCutOff->setValue (getMaxValue(), juce::sendNotificationAsync);
    };
    low.onValueChange = [this] { followCutOffs(); };
    high.onValueChange = [this] { followCutOffs(); };

    // Children 0 and 1 carry the thumbs' modulation meters; without bounds they are never seen.
    addChildComponent (low);
    addChildComponent (high);
}

void FrequencySlider::followCutOffs()
{
    // A value from the host or a preset is shown, never written back: a low cut-off above the
    // high one would otherwise be clamped by the slider and the clamped value sent to the host.
    const juce::ScopedValueSetter<bool> following (followingCutOffs, true);
    setMinValue (lowCutOff->getValue(), juce::sendNotificationSync, false);
    setMaxValue (highCutOff->getValue(), juce::sendNotificationSync, false);
    // Again, now that the maximum may have made room for it.
    setMinValue (lowCutOff->getValue(), juce::sendNotificationSync, false);
}

void FrequencySlider::setupDragPanels (DragSource* lowHandle, DragSource* highHandle)
{
    for (auto* handle : { lowHandle, highHandle })
        if (handle != nullptr)
            hoverGroup.addComponent (handle);

    hoverGroup.onHoverChanged = [this, lowHandle, highHandle] (bool hovered)
    {
        const auto wantsToShow = [] (juce::Component& c)
        { return (bool) c.getProperties().getWithDefault (zod::gui::sShouldBeDisplayedIdentifier, false); };

        setVisible (hovered);
        lowLabel.setVisible (hovered && wantsToShow (lowLabel));
        highLabel.setVisible (hovered && wantsToShow (highLabel));
        for (auto* handle : { lowHandle, highHandle })
            if (handle != nullptr)
                handle->setVisible (hovered && wantsToShow (*handle));
    };
}
