/*
 * A two-thumb horizontal slider that mirrors a pair of separate low and high cut-off sliders, plus
 * a refresh-tick client that repaints it when the thumbs' modulation meter values move. Once
 * bindCutOffs has linked the pair, a thumb move is written into the cut-off sliders, and a change
 * of theirs is read back through followCutOffs under a flag that stops it being written back
 * again. A double click opens a text field above the nearer thumb. Return or focus loss parses and
 * clamps the typed value, escape drops it, and the field is hidden at once but destroyed later on
 * the message thread. A hover group of the slider, labels, crossover button and any drag handles
 * shows and hides them together once setupDragPanels has installed its callback.
 */
#include "panels/FrequencySlider.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "framework/zod_gui/MeterManager.h"
#include "framework/zod_parameters/TypedValue.h"
#include "framework/zod_parameters/ValueText.h"
#include "panels/DragSource.h"
#include "widgets/DrawableHolder.h"

#include <cmath>

//==============================================================================
CrossoverSliderRepaintManager::CrossoverSliderRepaintManager (juce::Component& s) : slider (&s)
{
    joinRefreshTick (slider);
}

CrossoverSliderRepaintManager::~CrossoverSliderRepaintManager()
{
    leaveRefreshTick();
}

void CrossoverSliderRepaintManager::tick()
{
    // The bound of 2 and the child count keep this safe on a slider with fewer children, such as
    // one whose cut-off sliders have not been added yet.
    for (int i = 0; i < 2 && i < slider->getNumChildComponents(); ++i)
    {
        const auto& properties = slider->getChildComponent (i)->getProperties();
        // A child with no modulation meter is skipped, and its last value is left as it was.
        if (! (bool) properties.getWithDefault (ModulationMeterManager::sModMeterIdentifier, false))
            continue;

        const auto value = (float) (double) properties.getWithDefault (RotaryKnobMeterManager::sMeterValueIdentifier, 0.0);
        // NaN equals nothing, itself included, so a NaN on either side forces a repaint: 0.3 after
        // NaN repaints, and so does NaN after NaN on every tick.
        if (value != lastMeterValues[i] || std::isnan (value) || std::isnan (lastMeterValues[i]))
            slider->repaint();
        lastMeterValues[i] = value;
    }
}

//==============================================================================
FrequencySlider::FrequencySlider (juce::Component& parent)
{
    // The labels and button are siblings in the parent rather than children of the slider, so
    // children 0 and 1 are left free for the cut-off sliders.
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
        // The text is taken from the names, so the labels read "Lo" and "Hi".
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
    // The field, the hover timer and every callback that captures this are cleared first, so none
    // can call into a slider being destroyed; the cut-off sliders must still exist here.
    typedValueField.reset();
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

void FrequencySlider::bindCutOffs (juce::Slider& low, juce::Slider& high, juce::Component& parentForPopup)
{
    // These are raw pointers whose onValueChange is replaced, so the sliders must outlive this
    // one.
    lowCutOff = &low;
    highCutOff = &high;
    popupParent = &parentForPopup;

    setPopupDisplayEnabled (true, true, &parentForPopup, popupHoverTimeoutMilliseconds);
    // This runs before onValueChange is installed, so the first sync writes nothing back.
    followCutOffs();

    // A thumb move reaches the parameters through the cut-off sliders' own attachments.
    onValueChange = [this]
    {
        if (followingCutOffs)
            return;
        // The thumb values reach the cut-off sliders with async notification; their own
        // onValueChange then calls followCutOffs.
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
    // Example: the thumbs sit at 100 and 1000, and the cut-offs become 5000 and 8000. The first
    // setMinValue is clamped to 1000, setMaxValue moves to 8000, and the second setMinValue
    // reaches 5000.
    setMinValue (lowCutOff->getValue(), juce::sendNotificationSync, false);
    setMaxValue (highCutOff->getValue(), juce::sendNotificationSync, false);
    // Again, now that the maximum may have made room for it.
    setMinValue (lowCutOff->getValue(), juce::sendNotificationSync, false);
}

void FrequencySlider::setupDragPanels (DragSource* lowHandle, DragSource* highHandle)
{
    // Hovering a handle then counts as hovering the group.
    for (auto* handle : { lowHandle, highHandle })
        if (handle != nullptr)
            hoverGroup.addComponent (handle);

    hoverGroup.onHoverChanged = [this, lowHandle, highHandle] (bool hovered)
    {
        const auto wantsToShow = [] (juce::Component& c)
        { return (bool) c.getProperties().getWithDefault (zod::gui::sShouldBeDisplayedIdentifier, false); };

        setVisible (hovered);
        // A label or handle shows only while the group is hovered and its own sShouldBeDisplayed
        // property asks for it.
        lowLabel.setVisible (hovered && wantsToShow (lowLabel));
        highLabel.setVisible (hovered && wantsToShow (highLabel));
        for (auto* handle : { lowHandle, highHandle })
            if (handle != nullptr)
                handle->setVisible (hovered && wantsToShow (*handle));
    };
}

//==============================================================================
void FrequencySlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Without bound cut-offs there is nothing to edit.
    if (lowCutOff == nullptr || highCutOff == nullptr)
        return;

    const auto x = (double) e.position.x;
    const auto low = std::abs (x - (double) getPositionOfValue (getMinValue()));
    const auto high = std::abs (x - (double) getPositionOfValue (getMaxValue()));
    // The nearer thumb by x is chosen, and a tie picks the low one: with x at 50, the low thumb at
    // 40 and the high at 60, the low one is edited.
    editCutOff (high < low);
}

void FrequencySlider::editCutOff (bool high)
{
    if (popupParent == nullptr || lowCutOff == nullptr || highCutOff == nullptr)
        return;

    typingHighCutOff = high;
    const auto value = high ? highCutOff->getValue() : lowCutOff->getValue();

    // The field is created once and reused until closeTypedValueField resets it.
    if (typedValueField == nullptr)
    {
        typedValueField = std::make_unique<juce::TextEditor> ("Frequency");
        typedValueField->setJustification (juce::Justification::centred);
        typedValueField->setSelectAllWhenFocused (true);
        typedValueField->onReturnKey = [this] { applyTypedValue(); };
        typedValueField->onFocusLost = [this] { applyTypedValue(); };
        typedValueField->onEscapeKey = [this] { closeTypedValueField(); };
    }

    // Where the popup shows the value: above the thumb.
    const auto thumb = popupParent->getLocalPoint (this, juce::Point<int> (juce::roundToInt (getPositionOfValue (value)), 0));
    // The field is centred on the thumb's x, with its bottom edge 2 px above the slider's top, in
    // the popup parent's coordinates.
    typedValueField->setBounds (juce::Rectangle<int> (typedFieldWidth, typedFieldHeight)
                                    .withCentre ({ thumb.x, thumb.y - typedFieldHeight / 2 - 2 }));
    typedValueField->setFont (getLabelsFont());
    typedValueField->setText (frequencyText (value), juce::dontSendNotification);
    popupParent->addAndMakeVisible (*typedValueField);
    typedValueField->toFront (true);
    typedValueField->selectAll();
}

void FrequencySlider::applyTypedValue()
{
    // Return and then focus loss both call this, and the first call hides the field, so the second
    // does nothing.
    if (typedValueField == nullptr || ! typedValueField->isVisible())
        return;

    auto* cutOff = typingHighCutOff ? highCutOff : lowCutOff;
    const auto current = cutOff->getValue();
    const zod::parameters::ValueTextReader reader { zod::parameters::ValueKind::frequency, {} };

    // Text that cannot be read sets nothing, but the field still closes.
    if (const auto typed = reader.read (typedValueField->getText(), frequencyText (current),
                                          { (float) minimumFrequency, (float) maximumFrequency }))
    {
        // The thumbs do not cross: a low cut-off stops at the high one and the other way round.
        const auto lowest = typingHighCutOff ? lowCutOff->getValue() : minimumFrequency;
        const auto highest = typingHighCutOff ? maximumFrequency : highCutOff->getValue();
        // For example, with the low cut-off at 200 Hz, typing 100 for the high one sets 200.
        cutOff->setValue (juce::jlimit (lowest, highest, (double) *typed), juce::sendNotificationSync);
    }

    closeTypedValueField();
}

void FrequencySlider::closeTypedValueField()
{
    if (typedValueField == nullptr || ! typedValueField->isVisible())
        return;

    // Called from the field's own key and focus callbacks: it is only hidden here and goes later.
    typedValueField->setVisible (false);
    // The SafePointer makes the deferred reset do nothing once the slider is gone. The visibility
    // check spares a field that a new edit has shown again in the meantime.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<FrequencySlider> (this)]
    {
        if (auto* slider = safeThis.getComponent())
            if (slider->typedValueField != nullptr && ! slider->typedValueField->isVisible())
                slider->typedValueField.reset();
    });
}
