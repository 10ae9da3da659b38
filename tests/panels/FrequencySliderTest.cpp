// Each section's cut-offs on one logarithmic two-value slider: its range and popup texts, how its
// thumbs and the two cut-off parameters follow each other, the repaints its meters cause, and the
// section switches that keep it closed.

#include "widgets/DrawableHolder.h"
#include "framework/gui/GuiTestSupport.h"
#include "framework/zod_gui/MeterManager.h"
#include "panels/AudioPageRig.h"

#include <cmath>

using audio_page_test::PageRig;

TEST (FrequencySlider, LogarithmicFrom20HzTo22kHz)
{
    juce::Component parent;
    AudioParametersPanel::FrequencySlider slider (parent);
    const double k = 10.103287808412022;

    EXPECT_EQ (slider.getMinimum(), 20.0);
    EXPECT_EQ (slider.getMaximum(), 22000.0);
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 20.0 * std::exp2 (k / 2.0), 1e-9);
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 663.3, 0.05);
    EXPECT_NEAR (slider.proportionOfLengthToValue (1.0), 22000.0, 1e-9);
    EXPECT_NEAR (slider.valueToProportionOfLength (2000.0), std::log2 (100.0) / k, 1e-12);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.getProperties()["Crossover"], juce::var (true));
}

TEST (FrequencySlider, PopupTexts)
{
    juce::Component parent;
    AudioParametersPanel::FrequencySlider slider (parent);
    // Below 1000 Hz the value is rounded to whole hertz, so 999.6 reads "1000 hz". From 1000 Hz it
    // switches to kilohertz with one decimal ("1.0 khz", "19.9 khz"). 20000 and 22000 show no
    // decimal.
    const std::pair<double, const char*> cases[] = {
        { 20.0, "20 hz" },      { 999.0, "999 hz" },       { 999.6, "1000 hz" },      { 1000.0, "1.0 khz" },
        { 1500.0, "1.5 khz" },  { 19900.0, "19.9 khz" },   { 20000.0, "20 khz" },     { 22000.0, "22 khz" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (slider.getTextFromValue (value), juce::String (text)) << value;
}

TEST (FrequencySlider, TheThumbsAndTheCutOffParametersFollowEachOther)
{
    PageRig rig;
    auto& page = rig.page();
    // On the page, the delay-one frequency slider holds the two cut-off parameter sliders as
    // hidden children. Moving a thumb writes only the matching parameter, and a host change moves
    // only the matching thumb.
    auto& frequency = page.delayOneFrequency;
    auto& low = *page.delayOneGui.sliderWidgets[delay::loFreq];
    auto& high = *page.delayOneGui.sliderWidgets[delay::hiFreq];

    // The cut-off sliders are the slider's first two children, never laid out.
    ASSERT_GE (frequency.getNumChildComponents(), 2);
    EXPECT_EQ (frequency.getChildComponent (0), &low);
    EXPECT_EQ (frequency.getChildComponent (1), &high);
    EXPECT_TRUE (low.getBounds().isEmpty());
    EXPECT_TRUE (high.getBounds().isEmpty());
    EXPECT_NEAR (frequency.getMinValue(), 20.0, 0.01);
    EXPECT_NEAR (frequency.getMaxValue(), 22000.0, 0.01);

    // The left thumb moves the low cut-off only.
    frequency.setMinValue (500.0, juce::sendNotificationSync);
    // Pumping messages lets the queued parameter and slider updates run before the values are
    // checked.
    test_support::pumpMessages (100);
    EXPECT_NEAR (rig.get ("delayloFreq0"), 500.0f, 0.5f);
    EXPECT_NEAR (rig.get ("delayhiFreq0"), 22000.0f, 0.01f);

    // The host moves the right thumb only.
    rig.set ("delayhiFreq0", 5000.0f);
    test_support::pumpMessages (100);
    EXPECT_NEAR (frequency.getMaxValue(), 5000.0, 0.5);
    EXPECT_NEAR (frequency.getMinValue(), 500.0, 0.5);
    EXPECT_NEAR (rig.get ("delayloFreq0"), 500.0f, 0.5f);

    // Crossed cut-offs from the host are shown as well as they can be, never written back; the
    // thumbs come right as soon as the values allow.
    rig.set ("delayloFreq0", 10000.0f);
    test_support::pumpMessages (100);
    // With the low cut-off at 10000 above the high one at 5000, both parameters keep exactly what
    // the host set.
    EXPECT_NEAR (rig.get ("delayloFreq0"), 10000.0f, 1.0f);
    EXPECT_NEAR (rig.get ("delayhiFreq0"), 5000.0f, 0.5f);
    rig.set ("delayhiFreq0", 15000.0f);
    test_support::pumpMessages (100);
    // Once the high cut-off rises to 15000 the order is valid again, and both thumbs show the real
    // values.
    EXPECT_NEAR (frequency.getMinValue(), 10000.0, 1.0);
    EXPECT_NEAR (frequency.getMaxValue(), 15000.0, 1.0);

    // The other sections are bound to their own cut-offs.
    rig.set ("reverbloFreq", 300.0f);
    rig.set ("delayhiFreq1", 8000.0f);
    test_support::pumpMessages (100);
    EXPECT_NEAR (page.reverbFrequency.getMinValue(), 300.0, 0.5);
    EXPECT_NEAR (page.delayTwoFrequency.getMaxValue(), 8000.0, 0.5);
    EXPECT_NEAR (page.delayOneFrequency.getMinValue(), 10000.0, 1.0);
}

TEST (FrequencySlider, RepaintsOnlyWhileAMeterMoves)
{
    juce::Component parent;
    AudioParametersPanel::FrequencySlider slider (parent);
    // After leaveRefreshTick the test drives the repaint manager itself, calling tick once per
    // step.
    slider.repaintManager.leaveRefreshTick();
    juce::Slider low, high;
    slider.addChildComponent (low);
    slider.addChildComponent (high);
    gui_test::RepaintCounter repaints (slider);

    const auto tick = [&] { slider.repaintManager.tick(); };
    for (int i = 0; i < 5; ++i)
    {
        // The low slider's meter value changes on every tick but carries no modulation-meter flag,
        // so five ticks cause no repaint.
        low.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.1 * i);
        tick();
    }
    EXPECT_EQ (repaints.count(), 0) << "no meter on either cut-off";

    high.getProperties().set (ModulationMeterManager::sModMeterIdentifier, true);
    high.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.25);
    // The first tick after flagging the high slider picks up its starting value of 0.25. The count
    // is reset after it, and three ticks at an unchanged value repaint nothing.
    tick();
    repaints.reset();
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ (repaints.count(), 0) << "a meter standing still";

    for (int i = 1; i <= 4; ++i)
    {
        // Four value changes, each followed by one tick, give exactly four repaints.
        high.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.25 + 0.1 * i);
        tick();
    }
    EXPECT_EQ (repaints.count(), 4) << "once per tick while it moves";
}

TEST (FrequencySlider, ASwitchedOffSectionKeepsItsSliderClosed)
{
    PageRig rig;
    auto& page = rig.page();
    auto& delayIcon = page.delayOneFrequency.crossoverButton;
    auto& reverbIcon = page.reverbFrequency.crossoverButton;

    // Both groups start enabled. Each delay icon carries its normal and disabled drawable ids as
    // properties.
    EXPECT_TRUE (page.delayOneFrequency.hoverGroup.enabled);
    EXPECT_TRUE (page.reverbFrequency.hoverGroup.enabled);
    EXPECT_EQ (delayIcon.getProperties()["DrawableDefault"], juce::var ((int) DrawableHolder::crossoverIcon));
    EXPECT_EQ (delayIcon.getProperties()["DrawableDisabled"], juce::var ((int) DrawableHolder::crossoverIconDisabled));

    // A delay off: its group closed, its icon drawn disabled but still taking clicks.
    rig.set ("delayindividualBypass1", 0.0f);
    test_support::pumpMessages (100);
    EXPECT_TRUE (page.delayOneFrequency.hoverGroup.enabled);
    EXPECT_FALSE (page.delayTwoFrequency.hoverGroup.enabled);
    EXPECT_FALSE (audio_page_test::drawnEnabled (page.delayTwoFrequency.crossoverButton));
    EXPECT_TRUE (page.delayTwoFrequency.crossoverButton.isEnabled());

    rig.set ("generaldelayBypass", 0.0f);
    test_support::pumpMessages (100);
    EXPECT_FALSE (page.delayOneFrequency.hoverGroup.enabled);
    EXPECT_FALSE (audio_page_test::drawnEnabled (delayIcon));
    EXPECT_TRUE (delayIcon.isEnabled());

    // The reverb off: its icon itself disabled, so it is drawn with the disabled image.
    const auto enabledLook = editor_test::paintComponent (reverbIcon);
    // Unlike the delay icons, which only look disabled and stay clickable, the reverb icon becomes
    // truly disabled, so its painted image changes.
    rig.set ("generalreverbBypass", 0.0f);
    test_support::pumpMessages (100);
    EXPECT_FALSE (page.reverbFrequency.hoverGroup.enabled);
    EXPECT_FALSE (reverbIcon.isEnabled());
    EXPECT_FALSE (editor_test::sameImages (editor_test::paintComponent (reverbIcon), enabledLook));

    rig.set ("generalreverbBypass", 1.0f);
    rig.set ("generaldelayBypass", 1.0f);
    test_support::pumpMessages (100);
    // Restoring the general bypasses reopens the reverb and delay one. Delay two stays closed
    // because its individual bypass is still 0.
    EXPECT_TRUE (page.reverbFrequency.hoverGroup.enabled);
    EXPECT_TRUE (reverbIcon.isEnabled());
    EXPECT_TRUE (page.delayOneFrequency.hoverGroup.enabled);
    EXPECT_FALSE (page.delayTwoFrequency.hoverGroup.enabled);
}

TEST (FrequencySlider, MissingHandlesAreLeftOut)
{
    juce::Component parent;
    AudioParametersPanel::FrequencySlider slider (parent);
    // The hover timer is stopped so only the explicit onHoverChanged calls change visibility.
    slider.hoverGroup.stopTimer();
    slider.setupDragPanels (nullptr, nullptr);
    // With null drag panels the hover group ends up with four components.
    EXPECT_EQ (slider.hoverGroup.components.size(), 4u);

    slider.lowLabel.getProperties().set ("shouldBeDisplayed", true);
    // On hover, a label shows only if its shouldBeDisplayed property is set. When the hover ends,
    // the slider and label hide again, but the crossover button stays visible.
    slider.hoverGroup.onHoverChanged (true);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_TRUE (slider.lowLabel.isVisible());
    EXPECT_FALSE (slider.highLabel.isVisible());
    slider.hoverGroup.onHoverChanged (false);
    EXPECT_FALSE (slider.isVisible());
    EXPECT_FALSE (slider.lowLabel.isVisible());
    EXPECT_TRUE (slider.crossoverButton.isVisible());
}
