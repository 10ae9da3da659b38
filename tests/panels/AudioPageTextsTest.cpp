// Names, tooltips, colours and look-and-feel tags that the Effects page sets.

#include "panels/AudioPageRig.h"

#include "widgets/Fonts.h"
#include "framework/zod_gui/Colours.h"
#include "widgets/DrawableHolder.h"

using audio_page_test::PageRig;

namespace
{
// Expected text, compared character for character, including the blank lines between options.
const juce::String routingTooltip =
    "Open the menu to display the list of signal chain options and select the desired routing.\n\n"
    "A -> B -> C - All effects run in series.\n\n"
    "A + B -> C - Effects A & B run in parallel, which then run into C in series.\n\n"
    "A -> B + C - Effects B & C run in parallel. A runs into both B & C in series.\n\n"
    "A + B + C - All effects run in parallel.";

const juce::String characterTooltip =
    "Adjust the character of the reverb. At 0%, the character is a Plate reverb. At 100% the character is a Hall reverb.\n\n"
    "Plate Reverb - Emulates the classic sound of plate reverbs that are created by vibrating a metal plate, which generates reflections that mimic the sound of a physical space. It has warm, dark and metallic properties.\n\n"
    "Hall Reverb - Emulates the acoustic properties of a concert hall. It has a large, open and spacious feel with a strong sense of depth.";

// Returns the tooltip of a component that can hold one. A null component, or one that is not a
// SettableTooltipClient, yields a marker string, so the comparison fails readably instead of
// dereferencing null.
juce::String tooltipOf (juce::Component* c)
{
    auto* client = dynamic_cast<juce::SettableTooltipClient*> (c);
    return client != nullptr ? client->getTooltip() : juce::String ("<no tooltip client>");
}
} // namespace

// Both delay widget sets must carry identical tooltips for every listed toggle and slider.
TEST (AudioPageTexts, DelayTooltipsOnBothDelays)
{
    PageRig rig;
    auto& page = rig.page();

    const std::pair<int, const char*> toggles[] = {
        { delay::individualBypass, "Toggle the Delay on or off." },
        { delay::reverse, "Toggle Reverse mode on or off. This mode reverses the delay signal." },
        { delay::pingpong, "Toggle Ping-Pong mode on or off. This mode causes the left and right stereo delay lines to alternate." },
        { delay::repitch, "Toggle Re-Pitch mode on or off. This creates a re-pitching effect when changing the delay times. When Re-Pitch mode is off, the delay fades smoothly when changing the delay time." },
        { delay::sync, "Sync the delay time to the DAW. Unsync it to adjust the time in ms." },
        { delay::linkTime, "Link the left and right channel so they share the same delay time." },
        { delay::linkFeedback, "Link the left and right channels so they share the same feedback amount." },
        { delay::linkDryWet, "Link the Dry and Wet controls so they can be adjusted simultaneously." },
    };
    // The synced and free time sliders share one text per side. The two separate feedback sliders
    // must have an empty tooltip.
    const std::pair<int, const char*> sliders[] = {
        { delay::timeLeftSync, "Adjust the delay time for the left channel." },
        { delay::timeRightSync, "Adjust the delay time for the right channel." },
        { delay::timeLeft, "Adjust the delay time for the left channel." },
        { delay::timeRight, "Adjust the delay time for the right channel." },
        { delay::timeOffset, "Offset the right delay channel to create stereo width." },
        { delay::pan, "Pan the delay left or right in the stereo field." },
        { delay::feedbackLeft, "" },
        { delay::feedbackRight, "" },
        { delay::modDepth, "Adjust the depth of the modulation." },
        { delay::modRate, "Adjust the rate of the modulation." },
        { delay::tone, "Adjust the tonal balance of the delay signal to make it brighter or darker." },
        { delay::duck, "Adjust the amount of ducking. This ducks the delay signal down in volume when the dry signal plays." },
        { delay::dry, "Adjust the level of the dry signal in dB." },
        { delay::mix, "Adjust the mix between the dry and wet signal." },
        { delay::wet, "Adjust the level of the delay signal in dB." },
        { delay::gain, "Adjust the overall output of the delay in dB." },
        { delay::loFreq, "Set the lo-cut cutoff frequency for the delay signal." },
        { delay::hiFreq, "Set the hi-cut cutoff frequency for the delay signal." },
    };

    // The same two tables are checked against delay 1's widgets and then delay 2's.
    for (auto* gui : { &page.delayOneGui, &page.delayTwoGui })
    {
        for (const auto& [index, text] : toggles)
            EXPECT_EQ (tooltipOf (gui->buttonWidgets[index]), text) << "toggle " << index;
        for (const auto& [index, text] : sliders)
            EXPECT_EQ (tooltipOf (gui->sliderWidgets[index]), text) << "slider " << index;
    }
}

// Every reverb slider and the reverb's dry/wet link must have its exact tooltip.
TEST (AudioPageTexts, ReverbTooltips)
{
    PageRig rig;
    auto& gui = rig.page().reverbGui;

    const std::pair<int, juce::String> sliders[] = {
        { reverb::length, "Adjust the length of the reverb tail." },
        { reverb::character, characterTooltip },
        { reverb::predelay, "Adjust the pre-delay time in ms. This adjusts the time between hearing the dry signal and hearing the reverb tail." },
        { reverb::stereo, "Adjust the stereo width of the reverb." },
        { reverb::size, "Adjust the size of the reverb." },
        { reverb::distance, "Adjust the balance between the early and late reflections." },
        { reverb::shelfGain, "Adjust the gain level of the EQ shelf on the reverb." },
        { reverb::shelfFreq, "Adjust the frequency of the EQ shelf on the reverb." },
        { reverb::tone, "Adjust the tonal balance of the reverb signal to make it brighter or darker." },
        { reverb::duck, "Adjust the amount of ducking. This ducks the reverb signal down in volume when the dry signal plays." },
        { reverb::dry, "Adjust the level of the dry signal in dB." },
        { reverb::mix, "Adjust the mix between the dry and wet signal." },
        { reverb::wet, "Adjust the level of the reverb signal in dB." },
        { reverb::gain, "Adjust the overall output of the reverb in dB." },
        { reverb::loFreq, "Set the lo-cut cutoff frequency for the reverb signal." },
        { reverb::hiFreq, "Set the hi-cut cutoff frequency for the reverb signal." },
    };
    for (const auto& [index, text] : sliders)
        EXPECT_EQ (tooltipOf (gui.sliderWidgets[index]), text) << "slider " << index;
    EXPECT_EQ (tooltipOf (gui.buttonWidgets[reverb::linkDryWet]), "Link the Dry and Wet controls so they can be adjusted simultaneously.");
    // Checks that the expected constant separates its paragraphs by exactly one blank line, never
    // two.
    EXPECT_EQ (characterTooltip.indexOf ("\n\n\n"), -1);
}

// General controls shown on this page get their tooltips here. Some also get a display name.
TEST (AudioPageTexts, GeneralControlsNamedAndExplained)
{
    PageRig rig;
    auto& general = rig.general();

    struct Case
    {
        juce::Component* control;
        const char* name; // nullptr: not renamed here
        juce::String tooltip;
    };
    // Controls with nullptr as name keep whatever name they already had; only their tooltip is
    // checked.
    const Case cases[] = {
        { general.nonAudioToggles[general::visualisations], "Graph Display", "Click to turn on/off the graph display." },
        { general.comboBoxWidgets[general::routing], nullptr, routingTooltip },
        { general.buttonWidgets[general::inputThrough], "Input Thru", "Start or stop audio from running through the plugin." },
        { general.sliderWidgets[general::inputGain], nullptr, "Controls the level of the input gain." },
        { general.sliderWidgets[general::outputGain], nullptr, "Controls the level of the output gain." },
        { general.sliderWidgets[general::mix], nullptr, "Adjust the mix between the dry and wet signal." },
        { general.buttonWidgets[general::delayBypass], nullptr, "Toggle both Delays on or off." },
        { general.buttonWidgets[general::reverbBypass], nullptr, "Toggle the Reverb on or off." },
    };
    for (const auto& c : cases)
    {
        // The first 30 characters of the expected tooltip identify the case, since the table has
        // no label field.
        SCOPED_TRACE (c.tooltip.substring (0, 30));
        EXPECT_EQ (tooltipOf (c.control), c.tooltip);
        if (c.name != nullptr)
            EXPECT_EQ (c.control->getName(), c.name);
    }
}

// Colours, names, look-and-feel property tags, icon indices, selector set-up and the routing
// heading's style, as the page sets them.
TEST (AudioPageTexts, LooksOfTheWidgets)
{
    PageRig rig;
    auto& page = rig.page();
    auto& general = rig.general();
    // Reads a boolean component property, defaulting to false, so a tag that was never set counts
    // as off.
    const auto flag = [] (juce::Component* c, const char* key) { return (bool) c->getProperties().getWithDefault (key, false); };

    // Delay B is green; delay A and the reverb keep the look-and-feel's colours.
    for (auto* slider : page.delayTwoGui.sliderWidgets)
    {
        // isColourSpecified looks only at the component's own colour, not the look-and-feel
        // fallback that findColour uses. A green taken from elsewhere would therefore not pass.
        EXPECT_TRUE (slider->isColourSpecified (juce::Slider::rotarySliderFillColourId));
        EXPECT_EQ (slider->findColour (juce::Slider::rotarySliderFillColourId), colors::algaeGreen);
    }
    EXPECT_EQ (page.linkedFeedbackSliderTwo.findColour (juce::Slider::rotarySliderFillColourId), colors::algaeGreen);
    for (auto* toggle : page.delayTwoGui.buttonWidgets)
        EXPECT_EQ (toggle->findColour (juce::ToggleButton::tickColourId), colors::algaeGreen);
    // Delay 1 and the reverb must not override the fill colour, so they show the look-and-feel's
    // default.
    for (auto* sliders : { &page.delayOneGui.sliderWidgets, &page.reverbGui.sliderWidgets })
        for (auto* slider : *sliders)
            EXPECT_FALSE (slider->isColourSpecified (juce::Slider::rotarySliderFillColourId));
    EXPECT_FALSE (page.linkedFeedbackSliderOne.isColourSpecified (juce::Slider::rotarySliderFillColourId));
    for (auto* toggle : page.delayOneGui.buttonWidgets)
        EXPECT_FALSE (toggle->isColourSpecified (juce::ToggleButton::tickColourId));

    // The linked-feedback knobs.
    for (auto* knob : { &page.linkedFeedbackSliderOne, &page.linkedFeedbackSliderTwo })
    {
        // Both linked knobs share one display name, have no component ID and have no tooltip.
        EXPECT_EQ (knob->getName(), "Feedback R");
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_TRUE (knob->getComponentID().isEmpty());
        EXPECT_TRUE (knob->getTooltip().isEmpty());
    }

    // Tags read by the look-and-feel.
    EXPECT_TRUE (flag (general.buttonWidgets[general::delayBypass], "Title"));
    // The "Title" tag is set on both section bypass buttons; the limiter gets "DisplayName"
    // instead.
    EXPECT_TRUE (flag (general.buttonWidgets[general::reverbBypass], "Title"));
    EXPECT_TRUE (flag (general.buttonWidgets[general::limiter], "DisplayName"));
    // Toggle indices 0 through delay::sync must be sliding toggles, and every index after sync
    // must not be.
    for (auto* gui : { &page.delayOneGui, &page.delayTwoGui })
        for (int i = 0; i < delay::numBooleans; ++i)
            EXPECT_EQ (flag (gui->buttonWidgets[i], "SlidingToggle"), i <= delay::sync) << i;

    // Link icons; delay B's lit link is green.
    using Icon = DrawableHolder::DrawableNames;
    // These pin the enum values so the raw integers compared below mean the named icons.
    static_assert (Icon::graphButton == 113 && Icon::graphButtonOnHover == 116);
    static_assert (Icon::linkDefault == 149 && Icon::linkHover == 150 && Icon::linkActive == 151 && Icon::linkActiveGreen == 152);
    // Icon indices in the order default, hover, disabled, on.
    const auto icons = [] (juce::Component* c)
    {
        auto& p = c->getProperties();
        return std::array<int, 4> { (int) p["DrawableDefault"], (int) p["DrawableHover"], (int) p["DrawableDisabled"], (int) p["DrawableOn"] };
    };
    for (int i : { delay::linkTime, delay::linkFeedback, delay::linkDryWet })
    {
        // The disabled state reuses the default link icon. Only the "on" icon differs: linkActive
        // for delay 1 and linkActiveGreen for delay 2.
        EXPECT_EQ (icons (page.delayOneGui.buttonWidgets[i]), (std::array<int, 4> { 149, 150, 149, 151 }));
        EXPECT_EQ (icons (page.delayTwoGui.buttonWidgets[i]), (std::array<int, 4> { 149, 150, 149, 152 }));
    }
    EXPECT_EQ (icons (page.reverbGui.buttonWidgets[reverb::linkDryWet]), (std::array<int, 4> { 149, 150, 149, 151 }));

    // The graph switch has four states; its default and on-hover icons are the two values pinned
    // by the static_assert above.
    auto& graphSwitch = *general.nonAudioToggles[general::visualisations];
    EXPECT_EQ ((int) graphSwitch.getProperties()["DrawableDefault"], 113);
    EXPECT_EQ ((int) graphSwitch.getProperties()["DrawableOn"], 114);
    EXPECT_EQ ((int) graphSwitch.getProperties()["DrawableHover"], 115);
    EXPECT_EQ ((int) graphSwitch.getProperties()["DrawableOnHover"], 116);

    // The page selectors.
    auto& two = *general.nonAudioToggles[general::delaySelection];
    EXPECT_EQ (page.delayOneButton.getName(), "1");
    EXPECT_EQ (two.getName(), "2");
    // Both selectors share radio group 55, and both sit in the delay section per the layout test.
    // Turning one on therefore turns the other off.
    for (auto* selector : { static_cast<juce::Button*> (&page.delayOneButton), static_cast<juce::Button*> (&two) })
    {
        EXPECT_TRUE (flag (selector, "DelayButton"));
        EXPECT_EQ (selector->getRadioGroupId(), 55);
    }
    // Selector text colours match their delays: purple for 1, and the green of delay 2's widgets
    // for 2.
    EXPECT_EQ (page.delayOneButton.findColour (juce::ToggleButton::textColourId), colors::coldPurple);
    EXPECT_EQ (two.findColour (juce::ToggleButton::textColourId), colors::algaeGreen);

    // "Routing" above the routing box.
    EXPECT_EQ (page.routingLabel.getText(), "Routing");
    EXPECT_EQ (page.routingLabel.findColour (juce::Label::textColourId), juce::Colour (0xa6ffffff));
    EXPECT_EQ (page.routingLabel.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    // The heading must use the same font getH1Font returns.
    EXPECT_EQ (page.routingLabel.getFont(), getH1Font());
}

// The "g" of "Routing" hangs below the text's middle: its box holds the whole heading, for the
// label clips whatever it draws past its bounds.
TEST (AudioPageTexts, TheRoutingHeadingIsDrawnWhollyInsideItsBox)
{
    PageRig rig;
    auto& label = rig.page().routingLabel;
    // Drawing happens with a 20-pixel transparent border around the label's box, so any ink past
    // the box lands in the image and gets counted.
    constexpr int margin = 20;
    juce::Image image (juce::Image::ARGB, label.getWidth() + 2 * margin, label.getHeight() + 2 * margin, true);
    {
        juce::Graphics g (image);
        g.setOrigin ({ margin, margin });
        // Calls the look-and-feel directly, so no component clipping hides overflow. Whatever
        // drawLabel paints outside the label's bounds stays visible.
        label.getLookAndFeel().drawLabel (g, label);
    }

    const juce::Rectangle<int> box (margin, margin, label.getWidth(), label.getHeight());
    int inside = 0, outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++(box.contains (x, y) ? inside : outside);
    // At least one pixel inside rules out a heading that drew nothing.
    EXPECT_GT (inside, 0);
    EXPECT_EQ (outside, 0) << "pixels of the heading past its box";
    // The picture is written whether the checks pass or not, so the heading can be looked at.
    editor_test::writePng (image, "routing-heading-in-its-box");
}
