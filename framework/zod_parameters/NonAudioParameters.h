#pragma once

#include <JuceHeader.h>

#include "framework/zod_parameters/MomentaryButton.h"
#include "framework/zod_parameters/ParameterDescriptors.h"

#include <functional>

namespace zod::parameters
{

// Binds one property of the state child "NonAudioParameters" and reports its value. Follows a
// replacement of the whole state tree by re-binding to the new tree's child.
class NonAudioParameterManager : public juce::ValueTree::Listener,
                                 public juce::Value::Listener
{
public:
    NonAudioParameterManager (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId);
    ~NonAudioParameterManager() override;

    // With callNow, reports the current value at once on the calling thread.
    void setValueChangedCallback (std::function<void (juce::var)> newCallback, bool callNow);

    // Runs on whichever thread replaces the state; reports only where the interface may change
    // (the message thread, or a thread that holds its lock).
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void valueChanged (juce::Value& changedValue) override;

protected:
    std::function<void (juce::var)> valueChangedCallback = [] (juce::var) {};
    juce::CriticalSection lock;
    juce::AudioProcessorValueTreeState& parameters;
    juce::Value value;
    juce::String parameterId;
    juce::ValueTree nonAudioTree;

    JUCE_DECLARE_NON_COPYABLE (NonAudioParameterManager)
};

// Keeps a button in step with a bool property: a click writes the property, and a change of the
// property from any source sets the button and then calls the callback, on the message thread (or
// at once on a thread that holds its lock).
// The owner destroys the button together with the manager.
class NonAudioBooleanManager : public NonAudioParameterManager
{
public:
    NonAudioBooleanManager (juce::AudioProcessorValueTreeState& parameters,
                            const juce::String& parameterId,
                            juce::Button& button,
                            std::function<void (bool)> callback = [] (bool) {});
    ~NonAudioBooleanManager() override;

    void setNewCallback (std::function<void (bool)> callback);

private:
    void installValueChangedCallback();

    juce::Button& button;
    std::function<void (bool)> booleanCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NonAudioBooleanManager)
    JUCE_DECLARE_NON_COPYABLE (NonAudioBooleanManager)
};

// Calls a function with the value of one host parameter at construction and on every change,
// synchronously on the thread that changed it.
class ParameterCallbackManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterCallbackManager (juce::AudioProcessorValueTreeState& parameters,
                              const juce::String& parameterId,
                              std::function<void (float)> callback,
                              bool callNow = true);
    ~ParameterCallbackManager() override;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

private:
    juce::String parameterId;
    juce::AudioProcessorValueTreeState& parameters;
    std::function<void (float)> callback;

    JUCE_DECLARE_NON_COPYABLE (ParameterCallbackManager)
};

} // namespace zod::parameters
