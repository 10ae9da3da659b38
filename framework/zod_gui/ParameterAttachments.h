#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/RefreshTick.h"

#include <atomic>
#include <functional>

namespace zod::gui
{
/** Keeps a widget and a host parameter in step, like the framework's parameter attachment, except
    for changes made on other threads.

    A change on the message thread reaches the widget at once. A change on any other thread (a
    host's automation inside its process call) only raises a flag, which the editor's refresh tick
    picks up on the message thread: that thread never posts a message, takes a lock or allocates
    here. The framework's own attachments post one from the audio thread for every automated
    parameter, and posting can wait on the message queue's lock and on the allocator. */
class ParameterAttachment : private juce::AudioProcessorParameter::Listener,
                            private RefreshTick::Client
{
public:
    /** `follow` receives the parameter's value in its own range, on the message thread. */
    ParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> follow);
    ~ParameterAttachment() override;

    /** Calls `follow` with the current value. */
    void sendInitialUpdate();

    /** Writes a value in the parameter's range, if it differs, as a gesture of its own. */
    void setValueAsCompleteGesture (float value);
    void beginGesture();
    /** Writes a value in the parameter's range, if it differs, inside a gesture already begun. */
    void setValueAsPartOfGesture (float value);
    void endGesture();

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void tick() override;
    void followParameter();

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> follow;
    std::atomic<bool> changedOffMessageThread { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAttachment)
};

/** A slider bound to a parameter: its range, text conversions and double-click value come from
    the parameter, a drag is one gesture. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    /** The parameter named `parameterID` of the tree; unbound if there is none. */
    SliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void bind (juce::RangedAudioParameter& parameter);
    void setValue (float value);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    std::unique_ptr<ParameterAttachment> attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};

/** A menu bound to a choice parameter: item i is the parameter's i-th value. */
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox);
    ~ComboBoxAttachment() override;

private:
    void setValue (float value);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxAttachment)
};

/** A toggle bound to a parameter: on at half the range and above; a click is one gesture. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void setValue (float value);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};
} // namespace zod::gui
