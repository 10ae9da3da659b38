/*
 * Checks how the non-audio parameter managers keep a button or callback in step with the parameter
 * state: on construction, after a state replacement, after clicks, after property writes from any
 * thread, and after the manager is destroyed. Changes made on the message thread by replaceState
 * are reported at once. Writes from other threads, and property writes, reach the callback later
 * on the message thread, so tests pump messages until the expected count appears.
 * ParameterCallbackManager instead reports audio parameter changes synchronously on the thread
 * that made them.
 */
#include <gtest/gtest.h>

#include "framework/zod_parameters/NonAudioParameters.h"
#include "support/MessagePump.h"
#include "support/ParameterTestProduct.h"

#include <thread>
#include <vector>

using zod::parameters::NonAudioBooleanManager;
using zod::parameters::NonAudioParameterManager;
using zod::parameters::ParameterCallbackManager;

// A named namespace keeps the using-directive out of the other files compiled in the same batch.
namespace non_audio_manager_tests
{
using namespace test_support;

constexpr const char* magnetKey = "timelinedrawToolMagnet";

// A state tree like a restored one: the processor's type with a "NonAudioParameters" child.
juce::ValueTree makeState (bool magnet)
{
    // The root type matches the test processor's state type, which replaceState needs for the tree
    // to be accepted.
    juce::ValueTree state ("TestProduct");
    juce::ValueTree child (zod::parameters::sNonAudioParametersId);
    child.setProperty (magnetKey, magnet, nullptr);
    state.appendChild (child, nullptr);
    return state;
}

juce::ValueTree nonAudioChild (juce::AudioProcessorValueTreeState& parameters)
{
    return parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId);
}

struct CallRecorder
{
    // Records each reported value and, at the same index, whether that report ran on the message
    // thread.
    std::vector<bool> values;
    std::vector<bool> onMessageThread;

    std::function<void (bool)> callback()
    {
        // Captures this, so a recorder must outlive any manager holding its callback.
        return [this] (bool v)
        {
            values.push_back (v);
            onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
        };
    }
};

class NonAudioManagers : public ::testing::Test
{
protected:
    // Pumping before and after each test keeps asynchronous reports queued by one test from
    // reaching the next one's recorders.
    void SetUp() override { pumpMessages(); }
    void TearDown() override { pumpMessages(); }

    DescriptorTestProcessor processor { std::make_unique<TestConfiguration>() };
    juce::AudioProcessorValueTreeState& parameters = processor.parameters;
};

TEST_F (NonAudioManagers, MissingChildIsCreatedEmptyAndTheButtonReadsOff)
{
    // The bare processor starts without a non-audio child, as the assertion below confirms.
    DescriptorTestProcessor bare (std::make_unique<TestConfiguration>(), false);
    ASSERT_FALSE (nonAudioChild (bare.parameters).isValid());

    juce::ToggleButton button;
    button.setToggleState (true, juce::dontSendNotification);
    CallRecorder calls;
    NonAudioBooleanManager manager (bare.parameters, magnetKey, button, calls.callback());

    const auto child = nonAudioChild (bare.parameters);
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child.getNumProperties(), 0); // the manager writes no default
    EXPECT_FALSE (button.getToggleState());
    // The constructor reports the current value once, and a missing property counts as false.
    EXPECT_EQ (calls.values, std::vector<bool> { false });
}

TEST_F (NonAudioManagers, ReplaceStateOnTheMessageThreadUpdatesAtOnceAndClicksWriteTheNewTree)
{
    juce::ToggleButton button;
    CallRecorder calls;
    NonAudioBooleanManager manager (parameters, magnetKey, button, calls.callback());
    EXPECT_EQ (calls.values, std::vector<bool> { false });

    auto oldChild = nonAudioChild (parameters);
    parameters.replaceState (makeState (true));

    // The replacement ran on the message thread, so the button and the callback already hold the
    // new value without pumping.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (calls.values, (std::vector<bool> { false, true }));

    button.triggerClick();
    // The click's report arrives asynchronously, so the test waits for the third recorded value.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.values.size() == 3; }));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (nonAudioChild (parameters)[magnetKey], juce::var (false));
    EXPECT_EQ (oldChild[magnetKey], juce::var (false)); // the old tree is left alone
    EXPECT_EQ (calls.values.back(), false);
}

TEST_F (NonAudioManagers, ReplaceStateFromAnotherThreadReportsLaterOnTheMessageThread)
{
    juce::ToggleButton button;
    CallRecorder calls;
    NonAudioBooleanManager manager (parameters, magnetKey, button, calls.callback());

    // Joining before the checks ensures the replacement has finished, so the unchanged button
    // shows the update is still queued.
    std::thread host ([this] { parameters.replaceState (makeState (true)); });
    host.join();

    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (calls.values.size(), 1u);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.values.size() == 2; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (calls.values.back());
    EXPECT_TRUE (calls.onMessageThread.back());
}

TEST_F (NonAudioManagers, ClicksWriteTheValueAndTheCallbackFollowsAsynchronously)
{
    juce::ToggleButton button;
    CallRecorder calls;
    NonAudioBooleanManager manager (parameters, magnetKey, button, calls.callback());

    for (bool expected : { true, false, true })
    {
        SCOPED_TRACE (expected);
        const auto before = calls.values.size();
        button.triggerClick();
        // Both the toggle state and the callback lag the click, so each one is awaited separately.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return button.getToggleState() == expected; }));

        EXPECT_EQ (nonAudioChild (parameters)[magnetKey], juce::var (expected));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.values.size() == before + 1; }));
        EXPECT_EQ (calls.values.back(), expected);
    }
}

TEST_F (NonAudioManagers, PropertyWrittenByCodeMovesTheButtonWithoutAClick)
{
    juce::ToggleButton button;
    CallRecorder calls;
    NonAudioBooleanManager manager (parameters, magnetKey, button, calls.callback());

    nonAudioChild (parameters).setProperty (magnetKey, true, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.values.size() == 2; }));
    EXPECT_TRUE (button.getToggleState());

    // From another thread too: the report still arrives on the message thread.
    std::thread worker ([this] { nonAudioChild (parameters).setProperty (magnetKey, false, nullptr); });
    worker.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls.values.size() == 3; }));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (calls.onMessageThread.back());
}

TEST_F (NonAudioManagers, NewCallbackIsCalledAtOnceAndReplacesTheOldOne)
{
    nonAudioChild (parameters).setProperty (magnetKey, true, nullptr);

    juce::ToggleButton button;
    CallRecorder first, second;
    NonAudioBooleanManager manager (parameters, magnetKey, button, first.callback());
    EXPECT_EQ (first.values, std::vector<bool> { true });

    // setNewCallback reports the current value to the new callback at once, and later changes
    // reach only the new one.
    manager.setNewCallback (second.callback());
    EXPECT_EQ (second.values, std::vector<bool> { true });

    nonAudioChild (parameters).setProperty (magnetKey, false, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second.values.size() == 2; }));
    EXPECT_FALSE (second.values.back());
    EXPECT_EQ (first.values.size(), 1u);
}

TEST_F (NonAudioManagers, QueuedReportOfADestroyedManagerDoesNothing)
{
    CallRecorder calls;
    {
        juce::ToggleButton button;
        NonAudioBooleanManager manager (parameters, magnetKey, button, calls.callback());
        // The report from this replacement is queued but not yet delivered when the manager goes
        // out of scope.
        std::thread host ([this] { parameters.replaceState (makeState (true)); });
        host.join();

        // A value change queued behind the report, too.
        nonAudioChild (parameters).setProperty (magnetKey, false, nullptr);
    }
    pumpMessages();
    // Only the constructor's report arrives; both queued reports are dropped once the manager is
    // gone.
    EXPECT_EQ (calls.values, std::vector<bool> { false });
}

TEST_F (NonAudioManagers, ValueManagerReportsVarsAndFollowsReplacement)
{
    std::vector<juce::var> seen;
    NonAudioParameterManager manager (parameters, "timelinegridSize");
    // Passing true makes the manager report the current value at once, here the test product's
    // grid size of 4.
    manager.setValueChangedCallback ([&] (juce::var v) { seen.push_back (v); }, true);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen.back(), juce::var (4));

    auto state = makeState (false);
    state.getChild (0).setProperty ("timelinegridSize", 16, nullptr);
    parameters.replaceState (state);
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen.back(), juce::var (16));

    std::thread worker ([this] { nonAudioChild (parameters).setProperty ("timelinegridSize", 2, nullptr); });
    worker.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return seen.size() == 3; }));
    EXPECT_EQ (seen.back(), juce::var (2));

    // A missing property reads void; an empty callback makes the manager silent.
    parameters.replaceState (juce::ValueTree ("TestProduct"));
    ASSERT_EQ (seen.size(), 4u);
    EXPECT_TRUE (seen.back().isVoid());

    // After an empty callback is set, a later write is pumped through and the count stays at 4.
    manager.setValueChangedCallback ({}, true);
    nonAudioChild (parameters).setProperty ("timelinegridSize", 7, nullptr);
    pumpMessages();
    EXPECT_EQ (seen.size(), 4u);
}

TEST_F (NonAudioManagers, ParameterCallbackSeesTheCurrentValueOnceThenEveryChange)
{
    std::vector<float> seen;
    std::vector<std::thread::id> threads;
    ParameterCallbackManager manager (parameters, "hexhold", [&] (float v)
    {
        seen.push_back (v);
        threads.push_back (std::this_thread::get_id());
    }, true);

    ASSERT_EQ (seen.size(), 1u);
    // The value arrives converted from the normalised 0 to 1 form into the parameter's range, so
    // it reads 500 rather than a fraction.
    EXPECT_FLOAT_EQ (seen[0], 500.0f); // in the parameter's own units

    auto* hold = parameters.getParameter ("hexhold");
    // convertTo0to1 maps 1000 into the normalised form that setValueNotifyingHost expects.
    hold->setValueNotifyingHost (hold->convertTo0to1 (1000.0f));
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_NEAR (seen[1], 1000.0f, 0.01f);

    std::thread::id automationThread;
    std::thread automation ([&]
    {
        automationThread = std::this_thread::get_id();
        hold->setValueNotifyingHost (hold->convertTo0to1 (2000.0f));
    });
    automation.join();
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_NEAR (seen[2], 2000.0f, 0.01f);
    // No pumping was needed: the callback ran on the automation thread while the change was being
    // made.
    EXPECT_EQ (threads[2], automationThread); // synchronous on the changing thread
}

TEST_F (NonAudioManagers, ParameterCallbackStopsAtDestruction)
{
    int calls = 0;
    auto* hold = parameters.getParameter ("hexhold");
    {
        ParameterCallbackManager manager (parameters, "hexhold", [&] (float) { ++calls; }, true);
        hold->setValueNotifyingHost (0.25f);
    }
    hold->setValueNotifyingHost (0.75f);
    // Two calls: the initial report and the change to 0.25; the change to 0.75 comes after
    // destruction and is not seen.
    EXPECT_EQ (calls, 2);
}

} // namespace non_audio_manager_tests
