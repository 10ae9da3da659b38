/*
 * Checks how ProcessorDescriptorGui builds a section's widgets from its descriptor and the
 * parameter tree. It makes rotary sliders, buttons, non-audio toggles and combo boxes, with an
 * attachment or manager for each. Widgets are added to an optional parent in declaration order. An
 * instance suffix selects which parameters are bound. Each slider's component ID carries its
 * modulation destination plus one. Values that are not audio parameters live as properties of a
 * child of the parameter state; they get defaults only when missing and are kept in step with
 * their toggles through the message loop. The last test builds sections of a full product
 * configuration.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "engine/Config.h"
#include "GuiTestSupport.h"
#include "WidgetTestProduct.h"

using zod::parameters::ProcessorDescriptorGui;
using namespace widget_test;

namespace
{
using PanelGui = ProcessorDescriptorGui<PanelSection>;
using EchoGui = ProcessorDescriptorGui<EchoSection>;

// Gives each test a fresh product, with its parameters and state, and an empty parent component.
struct SectionWidgetBuilder : ::testing::Test
{
    WidgetFixtureProduct product;
    juce::Component parent;

    // Looks a parameter up by ID and names the ID in the failure message when it is absent.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = product.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Reads a key from the non-audio child; a missing child or key yields a void var.
    juce::var nonAudio (const juce::String& key)
    {
        return product.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId).getProperty (key);
    }
};
} // namespace

TEST_F (SectionWidgetBuilder, BuildsEveryRecordInDeclarationOrder)
{
    // A parent is passed so placement can be checked; the empty suffix selects the unsuffixed
    // parameters.
    PanelGui gui (product.configuration.panel, product.parameters, &parent, {});

    // The panel's records give three sliders, two buttons, one non-audio toggle and one menu, with
    // an attachment for each audio widget.
    ASSERT_EQ (gui.sliderWidgets.size(), 3);
    ASSERT_EQ (gui.buttonWidgets.size(), 2);
    ASSERT_EQ (gui.nonAudioToggles.size(), 1);
    ASSERT_EQ (gui.comboBoxWidgets.size(), 1);
    EXPECT_EQ (gui.nonAudioBooleanManagers.size(), 1);
    EXPECT_EQ (gui.nonAudioParameterManagers.size(), 1);
    EXPECT_EQ (gui.sliderAttachments.size(), 3);
    EXPECT_EQ (gui.buttonAttachments.size(), 2);
    EXPECT_EQ (gui.comboBoxAttachments.size(), 1);

    // Sliders come first, then buttons, then toggles, then menus, each group in declaration order.
    const std::vector<juce::Component*> expectedOrder { gui.sliderWidgets[0], gui.sliderWidgets[1], gui.sliderWidgets[2],
                                                        gui.buttonWidgets[0], gui.buttonWidgets[1],
                                                        gui.nonAudioToggles[0], gui.comboBoxWidgets[0] };
    EXPECT_EQ (gui.widgets, expectedOrder);

    // The parent received them in the same order, all visible.
    ASSERT_EQ (parent.getNumChildComponents(), 7);
    // The parent's child indices follow the same order, and each widget was made visible when
    // added.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (parent.getChildComponent (i), expectedOrder[(size_t) i]) << i;
        EXPECT_TRUE (parent.getChildComponent (i)->isVisible()) << i;
    }

    const char* names[] = { "Time", "Amount", "Shape", "Enable", "Freeze", "Add", "Mode" };
    for (size_t i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (expectedOrder[i]->getName(), juce::String (names[i])) << i;
    EXPECT_EQ (gui.buttonWidgets[1]->getButtonText(), juce::String ("Freeze"));
    EXPECT_EQ (gui.nonAudioToggles[0]->getButtonText(), juce::String ("Add"));
    // The non-audio toggle flips its own state when clicked, so its manager only has to store the
    // result.
    EXPECT_TRUE (gui.nonAudioToggles[0]->getClickingTogglesState());
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (gui.buttonWidgets[0]), nullptr);
}

TEST_F (SectionWidgetBuilder, SlidersAreRotaryWithoutTextBoxAndCarryTheirTags)
{
    PanelGui gui (product.configuration.panel, product.parameters, nullptr, {});

    struct Case
    {
        int index;
        const char* suffix;
        bool greyout;
        double greyoutValue;
    };
    // The suffix is a space followed by the record's label, so a record without a label still gets
    // a single space.
    const Case cases[] = {
        { PanelSection::time, " ms", false, -1.0 },
        { PanelSection::amount, " ", false, -1.0 }, // no label still gives one space
        { PanelSection::shape, " %", true, 0.25 },
    };
    for (const auto& c : cases)
    {
        auto& slider = *gui.sliderWidgets[c.index];
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << c.index;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox) << c.index;
        EXPECT_TRUE (slider.isTextBoxEditable() == false) << c.index;
        // A text box size is set even though the box is hidden.
        EXPECT_EQ (slider.getTextBoxWidth(), 50) << c.index;
        EXPECT_EQ (slider.getTextBoxHeight(), 15) << c.index;
        EXPECT_EQ (slider.getTextValueSuffix(), juce::String (c.suffix)) << c.index;

        const auto greyout = slider.getProperties()[zod::gui::sSliderGreyoutIdentifier];
        const auto greyoutValue = slider.getProperties()[zod::gui::sSliderGreyoutValueIdentifier];
        // Greyout is always stored as a bool and its value as a double; -1 goes with greyout off.
        EXPECT_TRUE (greyout.isBool()) << c.index;
        EXPECT_EQ ((bool) greyout, c.greyout) << c.index;
        EXPECT_TRUE (greyoutValue.isDouble()) << c.index;
        EXPECT_DOUBLE_EQ ((double) greyoutValue, c.greyoutValue) << c.index;

        // A section that is not modulatable reads destination -1: ID "0".
        EXPECT_EQ (slider.getComponentID(), juce::String ("0")) << c.index;
    }
}

TEST_F (SectionWidgetBuilder, ChoiceItemsGetConsecutiveIds)
{
    PanelGui gui (product.configuration.panel, product.parameters, nullptr, {});
    auto& box = *gui.comboBoxWidgets[0];
    ASSERT_EQ (box.getNumItems(), 3);
    const char* labels[] = { "Off", "On", "Sync" };
    for (int k = 0; k < 3; ++k)
    {
        // Item IDs run from 1, one above each item's index.
        EXPECT_EQ (box.getItemId (k), k + 1);
        EXPECT_EQ (box.getItemText (k), juce::String (labels[k]));
    }
    EXPECT_EQ (box.getSelectedId(), 2); // default index 1, selected by the attachment
}

TEST_F (SectionWidgetBuilder, WidgetsAndParametersFollowEachOther)
{
    PanelGui gui (product.configuration.panel, product.parameters, nullptr, {});
    auto& time = parameter ("paneltime");
    auto& enable = parameter ("panelenable");
    auto& mode = parameter ("panelmode");
    auto& slider = *gui.sliderWidgets[PanelSection::time];
    auto& button = *gui.buttonWidgets[PanelSection::enable];
    auto& box = *gui.comboBoxWidgets[0];

    // Both start at their parameter defaults: 250 ms and enabled.
    EXPECT_DOUBLE_EQ (slider.getValue(), 250.0);
    EXPECT_TRUE (button.getToggleState());

    // Parameter to widget.
    time.setValueNotifyingHost (time.convertTo0to1 (700.0f));
    enable.setValueNotifyingHost (0.0f);
    // Mode index 2 appears as item ID 3.
    mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f));
    EXPECT_NEAR (slider.getValue(), 700.0, 1.0e-3);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (box.getSelectedId(), 3);

    // Widget to parameter.
    slider.setValue (100.0, juce::sendNotificationSync);
    button.setToggleState (true, juce::sendNotificationSync);
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NEAR (time.convertFrom0to1 (time.getValue()), 100.0f, 1.0e-3f);
    EXPECT_EQ (enable.getValue(), 1.0f);
    // Item ID 1 maps back to choice index 0.
    EXPECT_EQ ((int) mode.convertFrom0to1 (mode.getValue()), 0);
}

TEST_F (SectionWidgetBuilder, InstanceSuffixSelectsParametersAndDestinations)
{
    // Destinations: echo "0" feedback 0, timeLeft 1; echo "1" feedback 2, timeLeft 3; hall size 4.
    EchoGui first (product.configuration.echo, product.parameters, &parent, "0");
    // Built after the first instance, so its destinations follow the first one's.
    EchoGui second (product.configuration.echo, product.parameters, &parent, "1");
    ProcessorDescriptorGui<HallSection> hall (product.configuration.hall, product.parameters, nullptr, {});

    // Each ID is the destination from the comment above plus one: destinations 0 and 1 give "1"
    // and "2", and so on up to the hall's 4, which gives "5".
    EXPECT_EQ (first.sliderWidgets[EchoSection::feedback]->getComponentID(), juce::String ("1"));
    EXPECT_EQ (first.sliderWidgets[EchoSection::timeLeft]->getComponentID(), juce::String ("2"));
    EXPECT_EQ (second.sliderWidgets[EchoSection::feedback]->getComponentID(), juce::String ("3"));
    EXPECT_EQ (second.sliderWidgets[EchoSection::timeLeft]->getComponentID(), juce::String ("4"));
    EXPECT_EQ (hall.sliderWidgets[0]->getComponentID(), juce::String ("5"));
    // A slider that opts out of modulation keeps an empty ID.
    EXPECT_EQ (second.sliderWidgets[EchoSection::spread]->getComponentID(), juce::String());

    // The parameter ID is the section prefix, the record name and the instance suffix.
    auto& secondTime = parameter ("echotimeLeft1");
    secondTime.setValueNotifyingHost (secondTime.convertTo0to1 (1500.0f));
    EXPECT_NEAR (second.sliderWidgets[EchoSection::timeLeft]->getValue(), 1500.0, 1.0e-2);
    // Only the instance with suffix "1" follows; the first instance keeps its default of 250.
    EXPECT_NEAR (first.sliderWidgets[EchoSection::timeLeft]->getValue(), 250.0, 1.0e-2);
}

TEST_F (SectionWidgetBuilder, MomentaryBooleansAreLeftToTheOwner)
{
    EchoGui gui (product.configuration.echo, product.parameters, &parent, "0");
    ASSERT_EQ (gui.buttonWidgets.size(), 2);
    // The momentary button is built, but it is not named, parented, listed or attached: it is left
    // to its owner.
    auto* momentary = gui.buttonWidgets[0];
    EXPECT_NE (dynamic_cast<zod::gui::MomentaryButton<juce::TextButton>*> (momentary), nullptr);
    EXPECT_EQ (momentary->getParentComponent(), nullptr);
    EXPECT_EQ (momentary->getName(), juce::String());
    EXPECT_EQ (momentary->getButtonText(), juce::String());
    EXPECT_EQ (std::count (gui.widgets.begin(), gui.widgets.end(), momentary), 0);
    // Only the section's other button gets an attachment.
    EXPECT_EQ (gui.buttonAttachments.size(), 1);

    // setVisible leaves it alone and reaches every listed widget.
    momentary->setVisible (true);
    // gui.setVisible walks only the listed widgets, so the momentary button keeps its own
    // visibility.
    gui.setVisible (false);
    EXPECT_TRUE (momentary->isVisible());
    for (auto* widget : gui.widgets)
        EXPECT_FALSE (widget->isVisible());
    gui.setVisible (true);
    for (auto* widget : gui.widgets)
        EXPECT_TRUE (widget->isVisible());
}

TEST_F (SectionWidgetBuilder, NullParentStillBuildsAndAttaches)
{
    // Without a parent, every widget stays unparented.
    PanelGui gui (product.configuration.panel, product.parameters, nullptr, {});
    for (auto* widget : gui.widgets)
        EXPECT_EQ (widget->getParentComponent(), nullptr);

    auto& amount = parameter ("panelamount");
    amount.setValueNotifyingHost (0.8f);
    // Without a parent the attachments still work: normalised 0.8 shows as 0.8.
    EXPECT_NEAR (gui.sliderWidgets[PanelSection::amount]->getValue(), 0.8, 1.0e-4);
}

TEST_F (SectionWidgetBuilder, NonAutomatableValuesGetDefaultsOnlyWhenMissing)
{
    auto child = product.parameters.state.getOrCreateChildWithName (zod::parameters::sNonAudioParametersId, nullptr);
    // All properties are cleared so only the seeded grid size exists before the build.
    child.removeAllProperties (nullptr);
    child.setProperty ("panelgridSize", 9, nullptr);

    PanelGui gui (product.configuration.panel, product.parameters, nullptr, {});
    // Missing, so the build wrote the default true under the prefixed key.
    EXPECT_TRUE ((bool) nonAudio ("paneldrawToolAdd"));       // missing: default written
    EXPECT_EQ ((int) nonAudio ("panelgridSize"), 9);          // present: kept
    // The unprefixed key is never written.
    EXPECT_FALSE (child.hasProperty ("drawToolAdd"));

    // The toggle shows the property and a click writes it back.
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return gui.nonAudioToggles[0]->getToggleState(); }, 30000));
    // A click writes the new state back into the property.
    gui.nonAudioToggles[0]->triggerClick();
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return ! (bool) nonAudio ("paneldrawToolAdd"); }, 30000));

    // An outside write to the property reaches the toggle the same way.
    child.setProperty ("paneldrawToolAdd", true, nullptr);
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return gui.nonAudioToggles[0]->getToggleState(); }, 30000));
}

TEST_F (SectionWidgetBuilder, ExistingValueIsKeptAndShown)
{
    auto child = product.parameters.state.getOrCreateChildWithName (zod::parameters::sNonAudioParametersId, nullptr);
    child.setProperty ("paneldrawToolAdd", false, nullptr);

    PanelGui gui (product.configuration.panel, product.parameters, nullptr, {});
    // Pumps messages so any asynchronous update would have taken effect before the checks.
    gui_test::runMessages (50);
    EXPECT_FALSE ((bool) nonAudio ("paneldrawToolAdd"));
    EXPECT_FALSE (gui.nonAudioToggles[0]->getToggleState());
}

namespace
{
// Builds a product configuration with a single default modulator descriptor, enough for the
// product's sections to be created.
std::unique_ptr<KinoraConfiguration> makeProductConfiguration()
{
    juce::OwnedArray<zod::parameters::ProcessorDescriptor> modulators;
    modulators.add (new zod::parameters::ProcessorDescriptor());
    std::vector<int> counts { 7 };
    auto modulations = std::make_unique<zod::synth::ModulationsConfiguration> (
        modulators, counts, 1, std::make_unique<zod::synth::MappingMatrixAssignationDescriptor>(), 0,
        zod::synth::SampleAndHoldDescriptor());
    return std::make_unique<KinoraConfiguration> ("KinoraVastel", std::move (modulations));
}
} // namespace

TEST (SectionWidgetBuilderOnProduct, SecondDelayAndTimelineUseTheirOwnKeys)
{
    // The processor owns the configuration and the parameter tree that the builders bind to.
    WidgetProcessor processor (makeProductConfiguration());
    auto& configuration = static_cast<KinoraConfiguration&> (*processor.configuration);
    auto& parameters = processor.parameters;

    ProcessorDescriptorGui<KinoraConfiguration::Delay> secondDelay (configuration.delay, parameters, nullptr, "1");
    auto& timeLeft = *secondDelay.sliderWidgets[delay::timeLeft];
    // The second delay's time slider reads "21", so it is destination 20.
    EXPECT_EQ (timeLeft.getComponentID(), juce::String ("21"));
    auto* parameter = parameters.getParameter ("delaytimeLeft1");
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (0.75f);
    // Normalised 0.75 reaches the slider as the parameter's denormalised value.
    EXPECT_NEAR (timeLeft.getValue(), parameter->convertFrom0to1 (0.75f), 1.0e-3);

    // Reverb destinations follow both delays: 36 onwards.
    ProcessorDescriptorGui<KinoraConfiguration::Reverb> reverb (configuration.reverb, parameters, nullptr, {});
    // The reverb's IDs come after the destinations of both delay instances.
    EXPECT_EQ (reverb.sliderWidgets[reverb::length]->getComponentID(), juce::String ("37"));

    // The macro sliders are no destinations.
    ProcessorDescriptorGui<KinoraConfiguration::Kinora> macros (configuration.kinora, parameters, nullptr, {});
    // "0" marks a slider with no destination.
    EXPECT_EQ (macros.sliderWidgets[kinora::channel0]->getComponentID(), juce::String ("0"));

    auto child = parameters.state.getOrCreateChildWithName (zod::parameters::sNonAudioParametersId, nullptr);
    // The key is checked absent first, so the default written by the build below is visible.
    ASSERT_FALSE (child.hasProperty ("timelinedrawToolAdd"));
    ProcessorDescriptorGui<KinoraConfiguration::Timeline> timeline (configuration.timeline, parameters, nullptr, {});
    EXPECT_TRUE ((bool) child.getProperty ("timelinedrawToolAdd"));
    // One toggle is built per boolean value of the timeline.
    EXPECT_EQ (timeline.nonAudioToggles.size(), (int) timeline::numBoolValues);
    // The toggle shows the new default once messages have been pumped.
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return timeline.nonAudioToggles[timeline::drawToolAdd]->getToggleState(); }, 30000));
}
