#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/RefreshTick.h"

#include <atomic>

namespace zod::gui
{
/** Keeps a toggle and a host parameter in step, like the framework's button attachment, except
    that a change of the parameter reaches the toggle only after the call that made it has returned.

    A toggle's click handlers may switch other parameters (Record switches Play off, one choice of a
    radio group switches the others off). Run inside a host's own parameter call, such a change
    stays unknown to the host: a VST3 host ignores what a plug-in reports while it is setting a
    value. Run afterwards from the message loop, the change is reported like any other.

    A click on the toggle writes the parameter at once, and a change written by another such toggle
    (the same parameter shown twice, a handler switching a parameter in reply) is followed at once
    too: no host's call is under way then. Any other change on the message thread (a host, a
    preset) is posted; a change on any other thread (audio-thread automation) only raises a flag,
    which the editor's refresh tick picks up on the message thread, so that thread never posts,
    locks or allocates here. */
class DeferredButtonAttachment : private juce::AudioProcessorParameter::Listener,
                                 private juce::Button::Listener,
                                 private juce::AsyncUpdater,
                                 private RefreshTick::Client
{
public:
    /** The toggle takes the parameter's value at once. */
    DeferredButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~DeferredButtonAttachment() override;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void tick() override;
    void followParameter();

    juce::RangedAudioParameter& parameter;
    juce::Button& button;
    std::atomic<bool> changedOffMessageThread { false };
    bool ignoreClicks = false;

    // Set on the message thread while one of these toggles writes its parameter.
    static bool toggleWriting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeferredButtonAttachment)
};
} // namespace zod::gui
