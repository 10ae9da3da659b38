/*
 * Drives one destination row of the mapping-matrix GUI against a product's processor and
 * parameters. AssignGui builds a name label, minimum and maximum sliders, a remove button and an
 * assignation combo box, all bound to the destination's parameters. setup then binds a destination
 * slider and a meter source. After that, assignment changes reach the slider's properties and
 * enablement either at once on the message thread or through tick, which applies a raised flag.
 * makeAssignation writes the parameter directly, and a host spy counts how often each parameter
 * notifies the host.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/MeterManager.h"
#include "GuiTestSupport.h"
#include "support/MessagePump.h"
#include "WidgetTestProduct.h"
#include "framework/zod_gui/MappingMatrixGui.h"

#include <thread>

using zod::synth::MappingMatrixGui;
using namespace widget_test;

namespace
{
using AssignGui = MappingMatrixGui::AssignGui;

const juce::Identifier& hasMeter = RotaryKnobMeterManager::sMeterIdentifier;
const juce::Identifier& meterValue = RotaryKnobMeterManager::sMeterValueIdentifier;
const juce::Identifier& hasModMeter = ModulationMeterManager::sModMeterIdentifier;
const juce::Identifier& assignationKey = zod::gui::sAssignationIdentifier;

// Counts the host notifications of each parameter.
struct HostSpy : juce::AudioProcessorListener
{
    // Records every host notification as a pair of parameter index and value, in arrival order.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        notifications.add ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Counts the entries matching p's index; tests compare the count before and after an action to
    // see exactly one notification.
    int countFor (const juce::AudioProcessorParameter& p) const
    {
        int n = 0;
        for (auto& e : notifications)
            n += e.first == p.getParameterIndex() ? 1 : 0;
        return n;
    }

    juce::Array<std::pair<int, float>> notifications;
};

// Destinations: 0 echo "0" feedback (linear, percent text), 1 echo "0" time (skewed, ms),
// 2 and 3 the same for echo "1", 4 hall size.
struct DestinationAssignmentWidget : ::testing::Test
{
    // The spy is added for each test and removed before it is destroyed, so the processor never
    // holds it past the fixture.
    void SetUp() override { product.processor.addListener (&host); }
    void TearDown() override { product.processor.removeListener (&host); }

    std::unique_ptr<AssignGui> makeGui (int destination, juce::Component* parentComponent = nullptr)
    {
        auto gui = std::make_unique<AssignGui> (product.modulations, product.parameters, parentComponent, destination);
        // Every change the GUI reports is appended to changes, so tests can check both how many
        // updates arrived and with which index.
        gui->onAssignationChanged = [this] (int n) { changes.add (n); };
        return gui;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *product.parameters.getParameter (id); }

    void setAssignation (int destination, int index)
    {
        auto& p = parameter ("assignationAssign" + juce::String (destination));
        // The assignation parameter takes an integer index; convertTo0to1 turns it into the
        // normalised value that setValueNotifyingHost expects.
        p.setValueNotifyingHost (p.convertTo0to1 ((float) index));
    }

    // Returns a void var when the key is absent, which the checks cast to false or 0.
    static juce::var property (juce::Component& c, const juce::Identifier& key) { return c.getProperties()[key]; }

    WidgetFixtureProduct product;
    HostSpy host;
    // Test-side meter source; tests set its value and wait for the slider's meter property to
    // follow.
    MeterDataSource source;
    juce::Slider destinationSlider;
    juce::Array<int> changes;
};
} // namespace

TEST_F (DestinationAssignmentWidget, BuildsItsWidgetsInListOrder)
{
    juce::Component parent;
    auto gui = makeGui (1, &parent);

    // Five widgets in a fixed order (label, minimum, maximum, remove button, combo box), all
    // parented to the given component.
    ASSERT_EQ (gui->widgets.size(), 5u);
    EXPECT_EQ (gui->widgets[0], &gui->nameLabel);
    EXPECT_EQ (gui->widgets[1], gui->sliderWidgets[0]);
    EXPECT_EQ (gui->widgets[2], gui->sliderWidgets[1]);
    EXPECT_EQ (gui->widgets[3], &gui->removeButton);
    EXPECT_EQ (gui->widgets[4], gui->comboBoxWidgets[0]);
    for (auto* widget : gui->widgets)
        EXPECT_EQ (widget->getParentComponent(), &parent);

    EXPECT_EQ (gui->nameLabel.getText(), juce::String ("Echo 1 - Time Left"));
    EXPECT_EQ (gui->removeButton.getButtonText(), juce::String ("X"));
    EXPECT_EQ (gui->getMinParameterId(), juce::String ("assignationMin1"));
    EXPECT_EQ (gui->getMaxParameterId(), juce::String ("assignationMax1"));
    ASSERT_NE (gui->assignParameter, nullptr);
    EXPECT_EQ (gui->assignParameter->paramID, juce::String ("assignationAssign1"));
    EXPECT_TRUE (gui->destinationEnabled);
    // isOnRefreshTick is true right after construction; the tests that count updates call
    // leaveRefreshTick first.
    EXPECT_TRUE (gui->isOnRefreshTick());

    // The builder's attachments: sliders and box follow the destination's own parameters.
    parameter ("assignationMax1").setValueNotifyingHost (0.4f);
    EXPECT_NEAR (gui->sliderWidgets[1]->getValue(), 0.4, 1.0e-4);
    setAssignation (1, 5);
    // Combo box IDs are index + 1: assignation index 5 selects ID 6.
    EXPECT_EQ (gui->comboBoxWidgets[0]->getSelectedId(), 6);
    EXPECT_EQ (gui->comboBoxWidgets[0]->getText(), juce::String ("MODULATOR4"));
}

TEST_F (DestinationAssignmentWidget, NothingHappensUntilTheParameterChanges)
{
    auto gui = makeGui (0);
    gui->setup<EchoSection> (&source, &destinationSlider);
    // Snapshot of the slider's properties right after setup; ticks with no parameter change must
    // leave them identical and report nothing.
    const auto propertiesAfterSetup = destinationSlider.getProperties();

    gui->tick();
    gui->tick();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (destinationSlider.getProperties(), propertiesAfterSetup);
}

TEST_F (DestinationAssignmentWidget, SetupShowsTheCurrentAssignment)
{
    struct Case
    {
        int index;
        bool enabled;
        bool modMeter;
        bool meterValueWritten;
    };
    // Index 3 is an assignment: the slider is disabled, the modulation meter is on and the meter
    // value is written as 0. Index 0 is none: the slider is enabled, with no modulation meter and
    // no meter value.
    const Case cases[] = {
        { 3, false, true, true }, // channel 2
        { 0, true, false, false },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        parameter ("assignationMin1").setValueNotifyingHost (0.2f);
        parameter ("assignationMax1").setValueNotifyingHost (0.9f);
        setAssignation (1, c.index);
        auto gui = makeGui (1);
        gui->setup<EchoSection> (&source, &slider);

        const auto trace = "index " + juce::String (c.index);
        EXPECT_EQ (slider.isEnabled(), c.enabled) << trace;
        // The assignation is stored as a double, not an int.
        EXPECT_TRUE (property (slider, assignationKey).isDouble()) << trace;
        EXPECT_DOUBLE_EQ ((double) property (slider, assignationKey), (double) c.index) << trace;
        EXPECT_EQ ((bool) property (slider, hasModMeter), c.modMeter) << trace;
        EXPECT_FALSE ((bool) property (slider, hasMeter)) << trace;
        // The plain meter flag is present but false in both cases.
        EXPECT_TRUE (slider.getProperties().contains (hasMeter)) << trace;
        EXPECT_EQ (slider.getProperties().contains (meterValue), c.meterValueWritten) << trace;
        if (c.meterValueWritten)
        {
            EXPECT_EQ ((int) property (slider, meterValue), 0) << trace;
        }
        EXPECT_NEAR ((double) property (slider, zod::gui::sMinIdentifier), 0.2, 1.0e-6) << trace;
        EXPECT_NEAR ((double) property (slider, zod::gui::sMaxIdentifier), 0.9, 1.0e-6) << trace;
    }
}

TEST_F (DestinationAssignmentWidget, RemoveButtonClearsTheAssignmentOnTheNextTick)
{
    setAssignation (0, 4);
    auto gui = makeGui (0);
    gui->setup<EchoSection> (&source, &destinationSlider);
    ASSERT_FALSE (destinationSlider.isEnabled());
    // Counting starts after setup, so only the click's own write to the parameter is seen.
    const int notificationsBefore = host.countFor (*gui->assignParameter);

    gui->removeButton.triggerClick();
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return gui->getAssignationIndex() == 0; }, 30000));
    // The remove button does not stay toggled after the click.
    EXPECT_FALSE (gui->removeButton.getToggleState());
    EXPECT_EQ (host.countFor (*gui->assignParameter), notificationsBefore + 1);

    // Within one timer period the slider follows: within a few turns of a timer of the widget's
    // 10 Hz period, which a loaded machine slows alike.
    ASSERT_TRUE (test_support::pumpMessagesUntilOrTurns ([&] { return ! changes.isEmpty(); }, 100, 3));
    // The timer reports the cleared assignment once, with index 0, and the slider is enabled again
    // without a modulation meter.
    EXPECT_EQ (changes, juce::Array<int> ({ 0 }));
    EXPECT_TRUE (destinationSlider.isEnabled());
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 0.0);
    EXPECT_FALSE ((bool) property (destinationSlider, hasModMeter));
}

TEST_F (DestinationAssignmentWidget, ChangesBetweenTicksGiveOneUpdateWithTheLatestIndex)
{
    auto gui = makeGui (2);
    gui->setup<EchoSection> (&source, &destinationSlider);
    gui->leaveRefreshTick();

    setAssignation (2, 2);
    setAssignation (2, 6);
    // Two changes between ticks collapse into one: the first tick applies only the latest index,
    // 6, and the second has nothing left to report.
    gui->tick();
    gui->tick();
    EXPECT_EQ (changes, juce::Array<int> ({ 6 }));
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 6.0);
    EXPECT_FALSE (destinationSlider.isEnabled());
    EXPECT_TRUE ((bool) property (destinationSlider, hasModMeter));
}

TEST_F (DestinationAssignmentWidget, HostChangesFromAnotherThreadAreAppliedOnTheMessageThread)
{
    auto gui = makeGui (3);
    gui->setup<EchoSection> (&source, &destinationSlider);
    gui->leaveRefreshTick();

    // Three writes from a thread other than the message thread; none of them may reach the slider
    // until tick runs on the message thread.
    std::thread hostThread ([this] {
        setAssignation (3, 7);
        parameter ("assignationMin3").setValueNotifyingHost (0.3f);
        parameter ("assignationMax3").setValueNotifyingHost (0.6f);
    });
    hostThread.join();

    // Nothing of it reached the slider on the host's thread.
    EXPECT_TRUE (destinationSlider.isEnabled());
    // The slider's values before any update: assignation 0, minimum 0, maximum 1.
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 0.0);
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, zod::gui::sMinIdentifier), 0.0);
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, zod::gui::sMaxIdentifier), 1.0);

    gui->tick();
    EXPECT_FALSE (destinationSlider.isEnabled());
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 7.0);
    EXPECT_NEAR ((double) property (destinationSlider, zod::gui::sMinIdentifier), 0.3, 1.0e-6);
    EXPECT_NEAR ((double) property (destinationSlider, zod::gui::sMaxIdentifier), 0.6, 1.0e-6);

    // On the message thread the range reaches the slider at once.
    parameter ("assignationMin3").setValueNotifyingHost (0.1f);
    EXPECT_NEAR ((double) property (destinationSlider, zod::gui::sMinIdentifier), 0.1, 1.0e-6);
}

TEST_F (DestinationAssignmentWidget, MakeAssignationAppliesAtOnce)
{
    auto gui = makeGui (4);
    gui->setup<HallSection> (&source, &destinationSlider);
    destinationSlider.getProperties().set (meterValue, 0.5);

    gui->makeAssignation (2);
    // makeAssignation takes a channel and stores channel + 1: channel 2 becomes index 3, and -1
    // becomes 0, which removes the assignment.
    EXPECT_EQ (gui->getAssignationIndex(), 3);
    EXPECT_FALSE (destinationSlider.isEnabled());
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 3.0);
    EXPECT_TRUE ((bool) property (destinationSlider, hasModMeter));
    // Assigning resets the meter value from the 0.5 planted above to 0.
    EXPECT_EQ ((int) property (destinationSlider, meterValue), 0);
    gui->tick(); // the parameter listener raised the flag
    EXPECT_EQ (changes, juce::Array<int> ({ 3 }));

    // The meter now follows the source at 24 Hz.
    source.value = 0.625f;
    EXPECT_TRUE (gui_test::runMessagesUntil (
        [&] { return std::abs ((double) property (destinationSlider, meterValue) - 0.625) < 1.0e-6; }, 30000));
}

TEST_F (DestinationAssignmentWidget, RemovingAnUnassignedDestinationStillNotifiesAndForcesTheMeterOff)
{
    auto gui = makeGui (0);
    gui->setup<EchoSection> (&source, &destinationSlider);
    destinationSlider.getProperties().remove (hasModMeter);
    destinationSlider.setEnabled (false);
    const int before = host.countFor (*gui->assignParameter);

    // Removing when the index is already 0 still writes the parameter once, and writes the
    // modulation-meter property back as a bool false although it had been removed.
    gui->makeAssignation (-1);
    EXPECT_EQ (gui->getAssignationIndex(), 0);
    EXPECT_EQ (host.countFor (*gui->assignParameter), before + 1);
    EXPECT_TRUE (property (destinationSlider, hasModMeter).isBool());
    EXPECT_FALSE ((bool) property (destinationSlider, hasModMeter));
    EXPECT_TRUE (destinationSlider.isEnabled());

    // A channel that does not exist changes nothing.
    gui->makeAssignation (7);
    // Channel 7 would give index 8 and -2 would give -1; both are rejected and the index stays 0.
    gui->makeAssignation (-2);
    EXPECT_EQ (gui->getAssignationIndex(), 0);
}

TEST_F (DestinationAssignmentWidget, AssignmentBeforeSetupOnlySetsTheParameter)
{
    auto gui = makeGui (1);
    gui->makeAssignation (4);
    EXPECT_EQ (gui->getAssignationIndex(), 5);
    gui->tick();

    // Before setup the tick has no slider to update; setup then reads the stored index 5 and
    // disables the slider.
    gui->setup<EchoSection> (&source, &destinationSlider);
    EXPECT_FALSE (destinationSlider.isEnabled());
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 5.0);
}

TEST_F (DestinationAssignmentWidget, MinimumAndMaximumShowAndAcceptDestinationValues)
{
    // Destination 0: linear 0..1, percent text, label "%".
    auto linear = makeGui (0);
    auto& minimum = *linear->sliderWidgets[0];
    EXPECT_EQ (minimum.getTextValueSuffix(), juce::String ("%"));
    EXPECT_EQ (minimum.getTextFromValue (0.5), juce::String ("50.0%"));

    struct Typed
    {
        const char* text;
        double position;
    };
    // A bare number is in the unit the box shows: percent here.
    const Typed typed[] = {
        { "25", 0.25 },
        { "25%", 0.25 },
        { "50 %", 0.5 },
        { "150", 1.0 },  // past the end
        { "-3", 0.0 },
        { "abc", 0.0 },  // not a number: the value stays where it is, at the start
    };
    for (const auto& t : typed)
        EXPECT_NEAR (minimum.getValueFromText (t.text), t.position, 1.0e-6) << t.text;
    minimum.setValue (0.5, juce::sendNotificationSync);
    // With the slider moved to 0.5, unparsable text now returns 0.5.
    EXPECT_NEAR (minimum.getValueFromText ("abc"), 0.5, 1.0e-6);

    minimum.setValue (minimum.getValueFromText ("25"), juce::sendNotificationSync);
    // Moving the slider writes the minimum parameter through its attachment: 25 % becomes 0.25.
    EXPECT_NEAR (parameter ("assignationMin0").getValue(), 0.25f, 1.0e-4f);

    // Destination 1: skewed 1..2000 ms. Position 0.5 shows the value at normalised 0.5.
    auto skewed = makeGui (1);
    auto& maximum = *skewed->sliderWidgets[1];
    const juce::NormalisableRange<float> range { 1.0f, 2000.0f, 0.0f, 0.3f };
    // With skew 0.3 the midpoint maps to 1 + 1999 × 0.5^(1/0.3), about 199 ms, well below the
    // arithmetic middle of 1000.
    const float middle = range.convertFrom0to1 (0.5f);
    EXPECT_EQ (maximum.getTextFromValue (0.5), juce::String (juce::roundToInt (middle)) + "ms");
    EXPECT_NE (juce::roundToInt (middle), 1000);
    EXPECT_NEAR (maximum.getValueFromText ("500 ms"), range.convertTo0to1 (500.0f), 1.0e-6);
    // Text past the 2000 ms end clamps to position 1.
    EXPECT_NEAR (maximum.getValueFromText ("99999"), 1.0, 1.0e-6);
}

TEST_F (DestinationAssignmentWidget, SetVisibleReachesEveryWidget)
{
    juce::Component parent;
    auto gui = makeGui (2, &parent);
    gui->setVisible (false);
    for (auto* widget : gui->widgets)
        EXPECT_FALSE (widget->isVisible());
    // The label and button are checked by name as well as through the widget list.
    EXPECT_FALSE (gui->nameLabel.isVisible());
    EXPECT_FALSE (gui->removeButton.isVisible());
    gui->setVisible (true);
    for (auto* widget : gui->widgets)
        EXPECT_TRUE (widget->isVisible());
}

TEST_F (DestinationAssignmentWidget, SecondSetupMovesTheBindingToTheNewSlider)
{
    auto gui = makeGui (3);
    juce::Slider first, second;
    gui->setup<EchoSection> (&source, &first);
    // The second setup rebinds: range and assignment updates now reach only the second slider, and
    // the first keeps its last values.
    gui->setup<EchoSection> (&source, &second);

    parameter ("assignationMin3").setValueNotifyingHost (0.45f);
    EXPECT_NEAR ((double) property (second, zod::gui::sMinIdentifier), 0.45, 1.0e-6);
    EXPECT_DOUBLE_EQ ((double) property (first, zod::gui::sMinIdentifier), 0.0);

    gui->makeAssignation (0);
    EXPECT_FALSE (second.isEnabled());
    EXPECT_TRUE (first.isEnabled());
    EXPECT_FALSE (first.getProperties().contains (hasModMeter) && (bool) property (first, hasModMeter));

    // The old meter is gone: the first slider's level never moves again.
    first.getProperties().set (meterValue, 0.0);
    source.value = 0.8f;
    EXPECT_TRUE (gui_test::runMessagesUntil (
        [&] { return std::abs ((double) property (second, meterValue) - 0.8) < 1.0e-6; }, 30000));
    // Over a few turns of the 24 Hz meter poll, counted by a timer of the same period.
    test_support::pumpMessagesForTurns (1000 / 24, 3);
    EXPECT_DOUBLE_EQ ((double) property (first, meterValue), 0.0);
}

TEST_F (DestinationAssignmentWidget, NullSliderOrSourceIsTolerated)
{
    auto gui = makeGui (0);
    // A null source and slider are accepted, and a later setup can still supply the slider alone.
    gui->setup<EchoSection> (nullptr, nullptr);
    gui->setup<EchoSection> (nullptr, &destinationSlider);
    // Channel 1 gives index 2, which disables the slider, but without a source no modulation-meter
    // property is written.
    gui->makeAssignation (1);
    gui->tick();
    EXPECT_FALSE (destinationSlider.isEnabled());
    EXPECT_FALSE (destinationSlider.getProperties().contains (hasModMeter)); // no meter without a source
}

TEST_F (DestinationAssignmentWidget, IndexOutsideTheDestinationsGivesInertWidgets)
{
#if JUCE_DEBUG
    GTEST_SKIP() << "debug builds assert on a destination outside the list";
#endif
    auto gui = makeGui (99);
    // For a destination outside the list there is no assignation parameter, the index reads 0 and
    // the name is empty; every later action leaves the slider and all five assignation parameters
    // untouched.
    EXPECT_EQ (gui->assignParameter, nullptr);
    EXPECT_EQ (gui->getAssignationIndex(), 0);
    EXPECT_TRUE (gui->nameLabel.getText().isEmpty());
    gui->setup<EchoSection> (&source, &destinationSlider);
    gui->makeAssignation (2);
    gui->removeButton.triggerClick();
    gui->tick();
    gui_test::runMessages (20);
    EXPECT_TRUE (destinationSlider.isEnabled());
    EXPECT_DOUBLE_EQ ((double) property (destinationSlider, assignationKey), 0.0);
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ (parameter ("assignationAssign" + juce::String (d)).getValue(), 0.0f) << d;
}
