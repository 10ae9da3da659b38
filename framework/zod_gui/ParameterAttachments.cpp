/*
 * Keeps host parameters and widgets in step in both directions. ParameterAttachment listens to a
 * parameter and passes its value, in the parameter's own range, to a follow callback on the
 * message thread. It does so at once, or on the next refresh tick when the change came from
 * another thread, and it sends writes back to the host as gestures. The slider, combo box and
 * button attachments each own one. Each pushes the value into its widget while ignoreCallbacks is
 * set, so its own listener does not write it back, and turns user edits into parameter writes.
 */
#include "framework/zod_gui/ParameterAttachments.h"

namespace zod::gui
{
ParameterAttachment::ParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> f)
    : parameter (p), follow (std::move (f))
{
    parameter.addListener (this);
    // Whatever the window shows: a value followed while hidden is right when it shows again.
    joinRefreshTick (nullptr);
}

ParameterAttachment::~ParameterAttachment()
{
    // First, so that no thread reports a change into an attachment being destroyed.
    parameter.removeListener (this);
    leaveRefreshTick();
}

void ParameterAttachment::sendInitialUpdate()
{
    followParameter();
}

void ParameterAttachment::parameterValueChanged (int, float)
{
    // On the message thread the change is followed at once, and any flag raised earlier is
    // cleared, since the value now followed is newer.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        changedOffMessageThread.store (false);
        followParameter();
    }
    else
    {
        // Other threads only set an atomic flag. The next tick reads the value itself, so several
        // changes between two ticks collapse into one follow.
        changedOffMessageThread.store (true);
    }
}

void ParameterAttachment::tick()
{
    // exchange clears the flag in the same step that reads it, so a change flagged after this line
    // is picked up on the next tick rather than lost.
    if (changedOffMessageThread.exchange (false))
        followParameter();
}

void ParameterAttachment::followParameter()
{
    if (follow)
        follow (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterAttachment::setValueAsCompleteGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);
    // Writing the value the parameter already holds sends no gesture and no notification to the
    // host.
    if (parameter.getValue() == normalised)
        return;

    // Begin, set and end in this order, so the host records the write as one gesture.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void ParameterAttachment::beginGesture()
{
    parameter.beginChangeGesture();
}

void ParameterAttachment::setValueAsPartOfGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);
    // During a drag, slider positions that map to the normalised value already held are not sent
    // again.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterAttachment::endGesture()
{
    parameter.endChangeGesture();
}

//==============================================================================
namespace
{
// The parameter's range for the slider; the slider may change its ends, so each conversion takes
// the ends it has now.
juce::NormalisableRange<double> sliderRange (const juce::NormalisableRange<float>& range)
{
    // Writes the slider's current ends into a copy of the parameter range, so the parameter's skew
    // and interval apply between whatever ends the slider has now.
    static constexpr auto withEnds = [] (juce::NormalisableRange<float>& r, double start, double end) -> auto&
    {
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };

    // Each conversion keeps its own copy, so none is copied per call.
    juce::NormalisableRange<double> result {
        (double) range.start,
        (double) range.end,
        [r = range] (double start, double end, double normalised) mutable
        { return (double) withEnds (r, start, end).convertFrom0to1 ((float) normalised); },
        [r = range] (double start, double end, double value) mutable
        { return (double) withEnds (r, start, end).convertTo0to1 ((float) value); },
        [r = range] (double start, double end, double value) mutable
        { return (double) withEnds (r, start, end).snapToLegalValue ((float) value); }
    };
    // The lambdas do the mapping; interval, skew and symmetricSkew are copied so the slider's own
    // reading of the range agrees with them.
    result.interval = range.interval;
    result.skew = range.skew;
    result.symmetricSkew = range.symmetricSkew;
    return result;
}
} // namespace

SliderAttachment::SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& s) : slider (s)
{
    bind (parameter);
}

SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Slider& s)
    : slider (s)
{
    // An ID that names no parameter leaves the slider unbound and unlistened, with attachment
    // null.
    if (auto* parameter = tree.getParameter (parameterID))
        bind (*parameter);
}

void SliderAttachment::bind (juce::RangedAudioParameter& parameter)
{
    // Both lambdas hold a reference to the parameter, so the parameter must outlive the slider's
    // use of them.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));
    // The range is set before the initial update, so the first setValue lands inside the
    // parameter's range.
    slider.setNormalisableRange (sliderRange (parameter.getNormalisableRange()));

    attachment = std::make_unique<ParameterAttachment> (parameter, [this] (float value) { setValue (value); });
    attachment->sendInitialUpdate();
    slider.valueChanged();
    // The listener is added only after the initial value is set, so that value is never written
    // back to the parameter.
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::setValue (float value)
{
    // ScopedValueSetter restores ignoreCallbacks on return. sendNotificationSync runs the slider's
    // listeners inside this scope, where sliderValueChanged ignores them.
    const juce::ScopedValueSetter<bool> following (ignoreCallbacks, true);
    slider.setValue (value, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks && attachment != nullptr)
        attachment->setValueAsPartOfGesture ((float) slider.getValue());
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    // Drag start and end bracket the writes sliderValueChanged makes during the drag, so the drag
    // becomes one gesture.
    if (attachment != nullptr)
        attachment->beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (attachment != nullptr)
        attachment->endGesture();
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& c)
    : comboBox (c), parameter (p), attachment (p, [this] (float value) { setValue (value); })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::setValue (float value)
{
    // Example: with 4 items, a normalised 0.66 gives round(0.66*3) = round(1.98) = 2, the third
    // item.
    const auto index = juce::roundToInt (parameter.convertTo0to1 (value) * (float) (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> following (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto items = comboBox.getNumItems();
    // The reverse of setValue: index 2 of 4 items gives 2/3, and a box with one item or none
    // writes 0.
    const auto normalised = items > 1 ? (float) comboBox.getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b), attachment (parameter, [this] (float value) { setValue (value); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::setValue (float value)
{
    const juce::ScopedValueSetter<bool> following (ignoreCallbacks, true);
    // The toggle is on for 0.5 or more in the parameter's own units, so a 0..1 parameter switches
    // at its midpoint.
    button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // Writes 1 or 0 in the parameter's units; setValueAsCompleteGesture normalises them and sends
    // them as one gesture.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace zod::gui
