// Knobs, menus and toggles bound to parameters: a change on the message thread reaches the widget at
// once; a change on another thread (a host's automation inside its process call) reaches it on the
// refresh tick, without that thread posting or allocating; the user's edits reach the host as
// gestures.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "framework/zod_gui/ParameterAttachments.h"
#include "support/AllocationCounter.h"
#include "support/MessagePosts.h"
#include "support/MessagePump.h"

#include <functional>
#include <memory>
#include <thread>

namespace
{
// Counts gesture starts and ends reported by the parameter, so a test can check one gesture per
// user edit.
struct Gestures : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // The starting flag selects which counter to increment.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
    int begun = 0, ended = 0;
};

// One widget of each kind with its parameter; `shown` reads the widget in the parameter's range.
struct Bound
{
    // Owned here and outlives the attachment, which is declared after it and so destroyed first.
    std::unique_ptr<juce::RangedAudioParameter> parameter;
    std::unique_ptr<juce::Component> widget;
    // Type-erased, so the three attachment classes fit in one struct; resetting it detaches the
    // widget.
    std::shared_ptr<void> attachment;
    // Returns the slider value, the menu index, or 0/1 for the toggle: each in the unit valueOf
    // returns.
    std::function<float()> shown;
};

Bound boundKnob()
{
    Bound b;
    // Range 1..2000 with skew 0.3 and a default of 250 lets the knob tests check that range, skew
    // and default carry over.
    b.parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time", 1 }, "Time",
                                                               juce::NormalisableRange<float> (1.0f, 2000.0f, 0.0f, 0.3f), 250.0f);
    // The raw pointer captured by `shown` stays valid because `widget` owns the same object for
    // the life of the Bound.
    auto* knob = new juce::Slider();
    b.widget.reset (knob);
    b.attachment = std::make_shared<zod::gui::SliderAttachment> (*b.parameter, *knob);
    b.shown = [knob] { return (float) knob->getValue(); };
    return b;
}

Bound boundMenu()
{
    Bound b;
    b.parameter = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "routing", 1 }, "Routing",
                                                                juce::StringArray { "A", "B", "C", "D" }, 1);
    auto* menu = new juce::ComboBox();
    // Item IDs start at 1, so item index k matches choice index k; `shown` compares indices for
    // that reason.
    menu->addItemList ({ "A", "B", "C", "D" }, 1);
    b.widget.reset (menu);
    b.attachment = std::make_shared<zod::gui::ComboBoxAttachment> (*b.parameter, *menu);
    b.shown = [menu] { return (float) menu->getSelectedItemIndex(); };
    return b;
}

Bound boundToggle()
{
    Bound b;
    b.parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync", 1 }, "Sync", false);
    auto* toggle = new juce::ToggleButton();
    b.widget.reset (toggle);
    b.attachment = std::make_shared<zod::gui::ButtonAttachment> (*b.parameter, *toggle);
    b.shown = [toggle] { return toggle->getToggleState() ? 1.0f : 0.0f; };
    return b;
}

// Each test loops over all three kinds of widget.
const std::function<Bound()> kinds[] = { boundKnob, boundMenu, boundToggle };

// Converts the normalised value back into the parameter's own range, so it can be compared with
// `shown`.
float valueOf (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

// How a VST3 host's change arrives: the value set, then the listeners told, on the host's thread.
void setAsHostsProcessCallDoes (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    // The listeners run on whichever thread calls this, so the attachment's callback runs on that
    // thread too.
    parameter.sendValueChangedMessageToListeners (normalised);
}
} // namespace

TEST (ParameterAttachments, WidgetsStartAtTheirParameterAndFollowTheMessageThreadAtOnce)
{
    for (const auto& make : kinds)
    {
        auto b = make();
        // A fresh widget already shows the parameter's default before any change.
        EXPECT_EQ (b.shown(), valueOf (*b.parameter)) << b.parameter->getName (20);

        for (const float normalised : { 1.0f, 0.0f, 0.7f })
        {
            b.parameter->setValueNotifyingHost (normalised);
            // Checked right after the call with no message pumping, so the update must be
            // synchronous.
            EXPECT_EQ (b.shown(), valueOf (*b.parameter)) << b.parameter->getName (20) << " at " << normalised;
        }
    }
}

TEST (ParameterAttachments, AnotherThreadsChangeArrivesOnTheTickWithoutPostingOrAllocating)
{
    for (const auto& make : kinds)
    {
        auto b = make();
        const auto before = b.shown();
        // Both start at 1, so if the thread never stores its counts, the checks fail instead of
        // passing.
        std::size_t posts = 1, allocations = 1;

        std::thread host ([&]
        {
            // Counts only posts and allocations made on this thread while these objects live, that
            // is, only the two calls below.
            const test_support::ScopedMessagePostCounter postCounter;
            const ScopedAllocationCounter allocationCounter;
            setAsHostsProcessCallDoes (*b.parameter, 1.0f);
            // The second value, 0.99, is the one the tick must later show.
            setAsHostsProcessCallDoes (*b.parameter, 0.99f);
            posts = postCounter.getPosts();
            allocations = allocationCounter.getAllocations();
        });
        // Joined before the counts are read, because the thread writes them.
        host.join();

        const auto name = b.parameter->getName (20);
        EXPECT_EQ (posts, 0u) << name;
        EXPECT_EQ (allocations, 0u) << name;
        EXPECT_EQ (b.shown(), before) << name << ": nothing is done on the host's thread";
        // Pumps messages until the refresh tick has brought the widget to the parameter's latest
        // value.
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return b.shown() == valueOf (*b.parameter); }, 5000)) << name;

        // Gone before the tick: the change reaches nobody.
        setAsHostsProcessCallDoes (*b.parameter, 0.0f);
        std::thread ([&] { setAsHostsProcessCallDoes (*b.parameter, 0.0f); }).join();
        // The widget's value is captured before the attachment is destroyed, so any later change
        // would show up.
        const auto last = b.shown();
        b.attachment.reset();
        test_support::pumpMessages (100);
        // After the attachment is gone, pumping messages leaves the widget unchanged, so the
        // pending change reached nothing.
        EXPECT_EQ (b.shown(), last) << name;
    }
}

TEST (ParameterAttachments, TheUsersEditsReachTheHostAsGestures)
{
    // A menu choice and a toggle click: one gesture each, the value written at once.
    for (const auto& make : { std::function<Bound()> (boundMenu), std::function<Bound()> (boundToggle) })
    {
        auto b = make();
        Gestures gestures;
        b.parameter->addListener (&gestures);
        if (auto* menu = dynamic_cast<juce::ComboBox*> (b.widget.get()))
            menu->setSelectedItemIndex (3, juce::sendNotificationSync);
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (b.widget.get()))
            toggle->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (*b.parameter), b.shown());
        // Both defaults (choice 1, false) differ from what was chosen, so this proves the value
        // was written.
        EXPECT_NE (b.parameter->getValue(), b.parameter->getDefaultValue());
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
        b.parameter->removeListener (&gestures);
    }

    // A knob: a drag is one gesture however many values it writes, and the knob keeps the parameter's
    // range, skew and default.
    auto b = boundKnob();
    auto& knob = dynamic_cast<juce::Slider&> (*b.widget);
    EXPECT_EQ (knob.getMinimum(), 1.0);
    EXPECT_EQ (knob.getMaximum(), 2000.0);
    // The proportion at 250 matches the normalised value, which shows the knob uses the
    // parameter's skew.
    EXPECT_NEAR (knob.valueToProportionOfLength (250.0), b.parameter->convertTo0to1 (250.0f), 1.0e-6);
    EXPECT_EQ (knob.getDoubleClickReturnValue(), b.parameter->convertFrom0to1 (b.parameter->getDefaultValue()));

    Gestures gestures;
    b.parameter->addListener (&gestures);
    // A horizontal layout 200 pixels wide turns pixel x into a value along the track.
    knob.setSliderStyle (juce::Slider::LinearHorizontal);
    knob.setBounds (0, 0, 200, 20);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a left-button event at x, with the press recorded at (100, 10) and a click count of
    // 1.
    const auto event = [&] (float x, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (mouse, { x, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &knob, &knob, now, { 100.0f, 10.0f }, now, 1, dragged);
    };
    knob.mouseDown (event (100.0f, false));
    knob.mouseDrag (event (140.0f, true));
    knob.mouseDrag (event (180.0f, true));
    // Two drags that write different values have started one gesture and not yet ended it.
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 0);
    // Releasing the mouse ends the single gesture.
    knob.mouseUp (event (180.0f, true));
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (valueOf (*b.parameter), (float) knob.getValue());
    // Dragging from the centre to the right raised the value above the default of 250.
    EXPECT_GT (knob.getValue(), 250.0);
    b.parameter->removeListener (&gestures);
}
