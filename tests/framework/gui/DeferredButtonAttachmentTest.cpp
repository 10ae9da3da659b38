// A toggle bound to a parameter through the deferred attachment: a parameter change reaches the
// toggle, and the handlers that may switch other parameters, only after the call that made it has
// returned; a change from another thread arrives without that thread allocating.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "framework/zod_gui/DeferredButtonAttachment.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <thread>
#include <vector>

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
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.button.getToggleState(); }, 30000));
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

TEST (DeferredButtonAttachment, ChangesFromAnotherThreadReachEveryToggleWhileAttachmentsComeAndGo)
{
    // The toggles of a page, one attachment each; all of them are served by one timer.
    struct Bound
    {
        explicit Bound (int i) : parameter (juce::ParameterID { "toggle" + juce::String (i), 1 }, "Toggle", false) {}
        juce::AudioParameterBool parameter;
        juce::ToggleButton button;
        std::unique_ptr<zod::gui::DeferredButtonAttachment> attachment =
            std::make_unique<zod::gui::DeferredButtonAttachment> (parameter, button);
    };
    std::vector<std::unique_ptr<Bound>> bound;
    for (int i = 0; i < 8; ++i)
        bound.push_back (std::make_unique<Bound> (i));

    const auto automate = [&bound] (float value)
    {
        std::thread automation ([&]
        {
            for (auto& b : bound)
                b->parameter.setValueNotifyingHost (value);
        });
        automation.join();
    };
    const auto attachedFollow = [&bound] (bool on)
    {
        return std::all_of (bound.begin(), bound.end(), [on] (const auto& b)
                            { return b->attachment == nullptr || b->button.getToggleState() == on; });
    };

    automate (1.0f);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return attachedFollow (true); }, 30000));

    // A toggle's handler that removes another attachment while the timer serves them: the one
    // removed hears nothing more, every other still follows.
    bound[2]->button.onClick = [&bound] { bound[5]->attachment.reset(); };
    bound[3]->attachment.reset();
    automate (0.0f);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return attachedFollow (false); }, 30000));
    EXPECT_EQ (bound[5]->attachment, nullptr);
    test_support::pumpMessages (100);
    EXPECT_TRUE (bound[3]->button.getToggleState());
    EXPECT_TRUE (bound[5]->button.getToggleState()) << "removed in the round, before its turn";

    // All gone, then a new one: its changes still arrive.
    bound.clear();
    bound.push_back (std::make_unique<Bound> (8));
    automate (1.0f);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return attachedFollow (true); }, 30000));
}
