#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/MeterManager.h"
#include "framework/gui/GuiTestSupport.h"
#include <cmath>
#include <limits>

namespace
{
struct RecordingMeter : MeterManager
{
    using MeterManager::MeterManager;
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

const juce::NamedValueSet& props (juce::Slider& s) { return s.getProperties(); }
} // namespace

TEST (MeterManager, PollsTwentyFourTimesASecond)
{
    MeterManager::DataSource source;
    RecordingMeter meter (source, {}, false);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 1000 / 24);
    EXPECT_EQ (meter.getValue(), 0.0f);
}

TEST (MeterManager, MapsTheLevelThroughItsRange)
{
    struct Case
    {
        const char* name;
        juce::NormalisableRange<float> range;
        bool decibels;
        float level;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "unit range passes through", { 0.0f, 1.0f }, false, 0.3f, 0.3f },
        { "unit range does not clamp", { 0.0f, 1.0f }, false, 1.7f, 1.7f },
        { "other range is proportional", { 0.0f, 2.0f }, false, 0.5f, 0.25f },
        { "other range clamps above", { 0.0f, 2.0f }, false, 3.0f, 1.0f },
        { "other range clamps below", { 0.5f, 2.0f }, false, 0.0f, 0.0f },
        { "interval snaps", { 0.0f, 2.0f, 0.5f }, false, 0.6f, 0.25f },
        { "a unit range ignores its interval", { 0.0f, 1.0f, 0.25f }, false, 0.3f, 0.3f },
        { "skew is applied", { 0.0f, 1.0f, 0.0f, 0.5f }, false, 0.25f, 0.5f },
        { "silence in decibels is -100 dB", { -100.0f, 0.0f }, true, 0.0f, 0.0f },
        { "full scale in decibels is 0 dB", { -100.0f, 0.0f }, true, 1.0f, 1.0f },
        { "-20 dB", { -100.0f, 0.0f }, true, 0.1f, 0.8f },
        { "decibels floor at -100", { -60.0f, 0.0f }, true, 1.0e-9f, 0.0f },
        { "NaN reads as silence", { 0.0f, 1.0f }, false, nan, 0.0f },
        { "infinity reads as silence", { -100.0f, 0.0f }, true, inf, 0.0f },
    };

    for (const auto& c : cases)
    {
        MeterManager::DataSource source;
        source.value = c.level;
        RecordingMeter meter (source, c.range, c.decibels);
        meter.timerCallback();
        EXPECT_NEAR (meter.getValue(), c.expected, 1.0e-5f) << c.name;
        EXPECT_EQ (meter.refreshes, 1) << c.name;
    }
}

TEST (RotaryKnobMeterManager, MarksTheSliderAndWritesEachLevel)
{
    MeterManager::DataSource source;
    juce::Slider slider;
    RotaryKnobMeterManager meter (source, { 0.0f, 1.0f }, slider);
    EXPECT_TRUE ((bool) props (slider)[RotaryKnobMeterManager::sMeterIdentifier]);
    EXPECT_FALSE (props (slider).contains (RotaryKnobMeterManager::sMeterValueIdentifier));

    gui_test::RepaintCounter repaints (slider);
    source.value = 0.625f;
    meter.timerCallback();
    EXPECT_DOUBLE_EQ ((double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], 0.625);
    EXPECT_EQ (repaints.count(), 1);

    // Every tick writes the new level and redraws the ring.
    source.value = 0.25f;
    meter.timerCallback();
    EXPECT_DOUBLE_EQ ((double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], 0.25);
    EXPECT_EQ (repaints.count(), 2);
}

TEST (ModulationMeterManager, StartsSilentWithoutMeterFlag)
{
    MeterManager::DataSource source;
    source.value = 0.5f;
    juce::Slider slider;
    ModulationMeterManager meter (source, slider, {});
    EXPECT_FALSE (meter.isEnabled());
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_FALSE ((bool) props (slider)[RotaryKnobMeterManager::sMeterIdentifier]);
    EXPECT_TRUE (props (slider).contains (RotaryKnobMeterManager::sMeterIdentifier));

    meter.timerCallback();
    EXPECT_FALSE (props (slider).contains (RotaryKnobMeterManager::sMeterValueIdentifier));
    EXPECT_FALSE (props (slider).contains (ModulationMeterManager::sModMeterIdentifier));
}

TEST (ModulationMeterManager, SetEnabledWritesOnlyWhatItsArgumentsAsk)
{
    struct Case
    {
        bool enabled;
        bool force;
        bool writesModMeter;
        bool resetsMeterValue;
    };
    const Case cases[] = {
        { false, false, false, false },
        { true, false, true, true },
        { false, true, true, false },
        { true, true, true, true },
    };
    for (const auto& c : cases)
    {
        MeterManager::DataSource source;
        juce::Slider slider;
        ModulationMeterManager meter (source, slider, {});
        slider.getProperties().set (ModulationMeterManager::sModMeterIdentifier, "untouched");
        slider.getProperties().set (RotaryKnobMeterManager::sMeterValueIdentifier, 0.75);
        gui_test::RepaintCounter repaints (slider);

        meter.setEnabled (c.enabled, c.force);
        const auto trace = juce::String ("enabled ") + (c.enabled ? "1" : "0") + " force " + (c.force ? "1" : "0");
        EXPECT_EQ (meter.isEnabled(), c.enabled) << trace;
        EXPECT_EQ (repaints.count(), 1) << trace; // every call repaints

        const auto modMeter = props (slider)[ModulationMeterManager::sModMeterIdentifier];
        if (c.writesModMeter)
        {
            EXPECT_TRUE (modMeter.isBool()) << trace;
            EXPECT_EQ ((bool) modMeter, c.enabled) << trace;
        }
        else
        {
            EXPECT_EQ (modMeter.toString(), juce::String ("untouched")) << trace;
        }

        const auto meterValue = props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier];
        if (c.resetsMeterValue)
        {
            EXPECT_TRUE (meterValue.isInt()) << trace;
            EXPECT_EQ ((int) meterValue, 0) << trace;
        }
        else
        {
            EXPECT_DOUBLE_EQ ((double) meterValue, 0.75) << trace;
        }
    }
}

TEST (ModulationMeterManager, RefreshesOnlyWhileEnabled)
{
    MeterManager::DataSource source;
    juce::Slider slider;
    auto meter = std::make_unique<ModulationMeterManager> (source, slider, juce::NormalisableRange<float>());
    meter->setEnabled (true, true);
    gui_test::RepaintCounter repaints (slider);

    source.value = 0.4f;
    meter->timerCallback();
    EXPECT_EQ (repaints.count(), 1);
    const auto written = props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier];
    EXPECT_TRUE (written.isDouble());
    EXPECT_NEAR ((double) written, 0.4, 1.0e-6);

    meter->setEnabled (false, false); // only stores the flag
    EXPECT_TRUE ((bool) props (slider)[ModulationMeterManager::sModMeterIdentifier]);
    source.value = 0.9f;
    repaints.reset();
    meter->timerCallback();
    EXPECT_NEAR ((double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], 0.4, 1.0e-6);
    EXPECT_EQ (repaints.count(), 0);

    // Going away writes nothing either.
    meter->setEnabled (true, true);
    const auto before = slider.getProperties();
    meter.reset();
    EXPECT_EQ (slider.getProperties(), before);
}
