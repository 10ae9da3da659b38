/*
 * Binds a juce::Value to one property of the state's NonAudioParameters child and forwards its
 * changes to a callback, re-binding whenever the whole state tree is replaced. The shared lock
 * serialises swapping the callback with re-binding. The boolean manager builds on this to mirror
 * the property on a button, and its weak references turn any queued or installed callbacks into
 * no-ops once it or the button is gone. Host parameter changes are forwarded by a separate
 * listener class, on whatever thread changed them.
 */
#include "framework/zod_parameters/NonAudioParameters.h"

#include "framework/MessageThreadAccess.h"

namespace zod::parameters
{

//==============================================================================
NonAudioParameterManager::NonAudioParameterManager (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    : parameters (tree), parameterId (id)
{
    // The listener goes on first so that a later replacement of the state re-binds; the direct
    // call then does the first binding through the same code path.
    parameters.state.addListener (this);
    valueTreeRedirected (parameters.state);
}

NonAudioParameterManager::~NonAudioParameterManager()
{
    // The lock stops the listener removal from overlapping a re-binding or a callback swap running
    // on another thread.
    const juce::ScopedLock sl (lock);
    parameters.state.removeListener (this);
}

void NonAudioParameterManager::setValueChangedCallback (std::function<void (juce::var)> newCallback, bool callNow)
{
    const juce::ScopedLock sl (lock);
    std::swap (valueChangedCallback, newCallback);
    // Reports through valueChanged while still holding the lock, so the new callback sees the
    // currently bound value.
    if (callNow)
        valueChanged (value);
}

void NonAudioParameterManager::valueTreeRedirected (juce::ValueTree& tree)
{
    const juce::ScopedLock sl (lock);

    // Creates the child, with no undo step, when the new tree lacks one, so the property always
    // has a parent to bind to.
    nonAudioTree = tree.getOrCreateChildWithName (sNonAudioParametersId, nullptr);

    // Moving a new Value in sends no change message; the new value is reported below instead.
    value.removeListener (this);
    value = nonAudioTree.getPropertyAsValue (juce::Identifier (parameterId), nullptr, false);
    value.addListener (this);

    const auto current = value.getValue();
    // The posted call captures a copy of the callback and the value, not this manager, so it stays
    // valid if the callback is swapped or the manager is destroyed before it runs.
    auto callback = valueChangedCallback;
    if (! callback)
        return;

    if (zod::mayChangeTheInterfaceNow())
        callback (current);
    else
        juce::MessageManager::callAsync ([callback, current] { callback (current); });
}

void NonAudioParameterManager::valueChanged (juce::Value& changedValue)
{
    // The argument shares the bound source; reading it leaves the member alone while another
    // thread may be re-binding it.
    const auto current = changedValue.getValue();
    if (valueChangedCallback)
        valueChangedCallback (current);
}

//==============================================================================
NonAudioBooleanManager::NonAudioBooleanManager (juce::AudioProcessorValueTreeState& tree,
                                                const juce::String& id,
                                                juce::Button& buttonToControl,
                                                std::function<void (bool)> callback)
    : NonAudioParameterManager (tree, id), button (buttonToControl)
{
    // The base constructor has already bound the value; this installs the button callback, either
    // at once or on the message thread.
    setNewCallback (std::move (callback));

    // A click writes the button's state into the property, and the Value listener then reports it
    // back through the installed callback.
    button.onClick = [this]
    {
        // Writing the value the property already holds notifies nobody.
        value.setValue (static_cast<bool> (button.getToggleStateValue().getValue()));
    };
}

NonAudioBooleanManager::~NonAudioBooleanManager()
{
    // Queued and installed functions that refer to this manager become no-ops.
    masterReference.clear();
}

void NonAudioBooleanManager::setNewCallback (std::function<void (bool)> callback)
{
    booleanCallback = std::move (callback);

    if (zod::mayChangeTheInterfaceNow())
    {
        installValueChangedCallback();
        return;
    }

    // Off the interface thread the install is queued, and the weak reference drops it if the
    // manager dies first.
    juce::WeakReference<NonAudioBooleanManager> weakManager (this);
    juce::MessageManager::callAsync ([weakManager]
    {
        if (auto* manager = weakManager.get())
            manager->installValueChangedCallback();
    });
}

void NonAudioBooleanManager::installValueChangedCallback()
{
    juce::WeakReference<NonAudioBooleanManager> weakManager (this);
    juce::WeakReference<juce::Component> weakButton (&button);

    // callNow is true, so the button and the callback take the current value straight away.
    setValueChangedCallback (
        [weakManager, weakButton] (juce::var newValue)
        {
            // If either the manager or the button is gone, the call does nothing.
            auto* target = dynamic_cast<juce::Button*> (weakButton.get());
            if (weakManager.get() == nullptr || target == nullptr)
                return;

            const bool on = static_cast<bool> (newValue);
            // With a notification the button's click handlers run, including onClick, which writes
            // back the value the property already holds.
            target->setToggleState (on, juce::sendNotification);

            // The button's click handlers may have destroyed the manager.
            if (auto* manager = weakManager.get())
                if (manager->booleanCallback)
                    manager->booleanCallback (on);
        },
        true);
}

//==============================================================================
ParameterCallbackManager::ParameterCallbackManager (juce::AudioProcessorValueTreeState& tree,
                                                    const juce::String& id,
                                                    std::function<void (float)> function,
                                                    bool)
    : parameterId (id), parameters (tree), callback (std::move (function))
{
    // Listening starts before the first read, so no change made after construction goes
    // unreported.
    parameters.addParameterListener (parameterId, this);

    // The current value is reported once whatever callNow says.
    auto* current = parameters.getRawParameterValue (parameterId);
    jassert (current != nullptr); // the ID names no parameter of the tree
    if (current != nullptr)
        parameterChanged (parameterId, current->load());
}

ParameterCallbackManager::~ParameterCallbackManager()
{
    parameters.removeParameterListener (parameterId, this);
}

void ParameterCallbackManager::parameterChanged (const juce::String&, float newValue)
{
    if (callback)
        callback (newValue);
}

} // namespace zod::parameters
