/*
 * Keeps a toggle and a parameter in step. A click writes the parameter at once, wrapped in a
 * change gesture. A parameter change reaches the toggle in one of three ways: directly when
 * another toggle wrote it, through a posted async update on the message thread, or through an
 * atomic flag that the refresh tick reads when it came from any other thread. The static
 * toggleWriting tells the first case apart, and ignoreClicks stops the toggle's own click
 * notification from writing back while it follows.
 */
#include "framework/zod_gui/DeferredButtonAttachment.h"

namespace zod::gui
{
DeferredButtonAttachment::DeferredButtonAttachment (juce::RangedAudioParameter& p, juce::Button& b) : parameter (p), button (b)
{
    followParameter();
    parameter.addListener (this);
    button.addListener (this);
    // Whatever the window shows: the toggles' handlers switch other parameters.
    joinRefreshTick (nullptr);
}

DeferredButtonAttachment::~DeferredButtonAttachment()
{
    // First, so that no thread reports a change into an attachment being destroyed.
    parameter.removeListener (this);
    button.removeListener (this);
    cancelPendingUpdate();
    leaveRefreshTick();
}

// Static, so it is shared by every attachment: while one toggle writes, all the others follow at
// once instead of posting.
bool DeferredButtonAttachment::toggleWriting = false;

void DeferredButtonAttachment::parameterValueChanged (int, float)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        changedOffMessageThread.store (true);
        return;
    }

    if (toggleWriting)
    {
        // Drops any update posted earlier, because the state set now is already the newest.
        cancelPendingUpdate();
        followParameter();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void DeferredButtonAttachment::handleAsyncUpdate()
{
    followParameter();
}

void DeferredButtonAttachment::tick()
{
    if (changedOffMessageThread.exchange (false))
        followParameter();
}

void DeferredButtonAttachment::followParameter()
{
    const juce::ScopedValueSetter<bool> following (ignoreClicks, true);
    // A value of 0.5 or more in the parameter's own range counts as on. The notification is
    // synchronous, so buttonClicked runs while ignoreClicks is still set.
    button.setToggleState (parameter.convertFrom0to1 (parameter.getValue()) >= 0.5f, juce::sendNotificationSync);
}

void DeferredButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreClicks)
        return;

    const auto value = parameter.convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f);
    // Skips the write when the parameter already holds this value.
    if (parameter.getValue() == value)
        return;

    const juce::ScopedValueSetter<bool> writing (toggleWriting, true);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}
} // namespace zod::gui
