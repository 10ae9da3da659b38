// A toggle bound to a parameter through the deferred attachment: a parameter change reaches the
// toggle, and the handlers that may switch other parameters, only after the call that made it has
// returned; a change from another thread arrives without that thread allocating.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "framework/zod_gui/DeferredButtonAttachment.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <thread>

namespace
{
struct DeferredToggleRig
{
    juce::AudioParameterBool parameter { juce::ParameterID { "toggle", 1 }, "Toggle", false };
    juce::AudioParameterBool other { juce::ParameterID { "other", 1 }, "Other", true };
    juce::ToggleButton button;
    std::unique_ptr<zod::gui::DeferredButtonAttachment> attachment =
        std::make_unique<zod::gui::DeferredButtonAttachment> (parameter, button);
};
} // namespace

TEST (DeferredButtonAttachment, AChangeOnTheMessageThreadReachesTheToggleAfterTheCallReturns)
{
    DeferredToggleRig rig;
    EXPECT_FALSE (rig.button.getToggleState());

    // A rule of the kind the editor has: this toggle switched on switches the other parameter off.
    bool insideTheCall = false, ruleRanInside = false;
    rig.button.onClick = [&]
    {
        ruleRanInside = ruleRanInside || insideTheCall;
        if (rig.button.getToggleState())
            rig.other.setValueNotifyingHost (0.0f);
    };

    insideTheCall = true;
    rig.parameter.setValueNotifyingHost (1.0f);
    insideTheCall = false;
    EXPECT_FALSE (rig.button.getToggleState()) << "not yet inside the call";
    EXPECT_TRUE (rig.other.get());

    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.button.getToggleState(); }));
    EXPECT_FALSE (ruleRanInside);
    EXPECT_FALSE (rig.other.get()) << "the rule ran afterwards";

    // Several changes before the loop runs: the toggle ends at the last value.
    rig.parameter.setValueNotifyingHost (0.0f);
    rig.parameter.setValueNotifyingHost (1.0f);
    rig.parameter.setValueNotifyingHost (0.0f);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! rig.button.getToggleState(); }));
    test_support::pumpMessages (50);
    EXPECT_FALSE (rig.button.getToggleState());
}

TEST (DeferredButtonAttachment, AClickWritesTheParameterAtOnceAsOneGesture)
{
    DeferredToggleRig rig;

    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
        int begun = 0, ended = 0;
    } gestures;
    rig.parameter.addListener (&gestures);

    rig.button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (rig.parameter.get());
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // The parameter reporting the click back changes nothing on the toggle.
    test_support::pumpMessages (50);
    EXPECT_TRUE (rig.button.getToggleState());
    EXPECT_EQ (gestures.begun, 1);
    rig.parameter.removeListener (&gestures);
}

TEST (DeferredButtonAttachment, AChangeFromAnotherThreadArrivesWithoutThatThreadAllocating)
{
    DeferredToggleRig rig;
    std::size_t allocations = 1;

    std::thread automation ([&]
    {
        const ScopedAllocationCounter counter;
        rig.parameter.setValueNotifyingHost (1.0f);
        allocations = counter.getAllocations();
    });
    automation.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.button.getToggleState(); }, 5000));
}

TEST (DeferredButtonAttachment, NothingArrivesOnceTheAttachmentIsGone)
{
    DeferredToggleRig rig;
    int clicks = 0;
    rig.button.onClick = [&] { ++clicks; };

    rig.parameter.setValueNotifyingHost (1.0f);
    rig.attachment.reset();
    test_support::pumpMessages (100);
    EXPECT_FALSE (rig.button.getToggleState());
    EXPECT_EQ (clicks, 0);
}

TEST (DeferredButtonAttachment, AnotherToggleOfTheSameParameterFollowsAClickAtOnce)
{
    DeferredToggleRig rig;
    juce::ToggleButton twin;
    zod::gui::DeferredButtonAttachment twinAttachment (rig.parameter, twin);

    rig.button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (twin.getToggleState()) << "no host's call is under way: nothing to wait for";

    twin.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (rig.button.getToggleState());
    EXPECT_FALSE (rig.parameter.get());
}
