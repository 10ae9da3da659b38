/*
 * Checks how meter managers turn a level into what a meter shows. A MeterManager reads the float
 * in its DataSource on each tick(), maps it through a NormalisableRange (optionally as decibels)
 * and calls refresh(). RotaryKnobMeterManager writes that level into a slider's property set and
 * repaints only when it changes. ModulationMeterManager does the same only while setEnabled has
 * switched it on. Most tests call tick() directly; the first joins the shared refresh tick and
 * pumps messages instead.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "framework/zod_gui/MeterManager.h"
#include "framework/gui/GuiTestSupport.h"
#include <cmath>
#include <limits>

namespace
{
// Inherits the constructors unchanged and counts refresh() calls, so a test can see that each
// tick() refreshes exactly once.
struct RecordingMeter : MeterManager
{
    using MeterManager::MeterManager;
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// The managers keep their flags and levels in the slider's property set, so every check reads
// through here.
const juce::NamedValueSet& props (juce::Slider& s) { return s.getProperties(); }
} // namespace

TEST (MeterManager, AMeterOnTheRefreshTickFollowsItsLevel)
{
    MeterManager::DataSource source;
    // An empty range and decibels off; the meter reads 0 before any tick has run.
    RecordingMeter meter (source, {}, false);
    EXPECT_EQ (meter.getValue(), 0.0f);

    // A level written by another thread reaches the meter on the tick, with the message loop running.
    meter.joinRefreshTick (nullptr);
    // Written straight into the source with no call on the meter; only a tick can carry it across.
    source.value = 0.5f;
    // Pumps the message loop until the tick has copied 0.5 in, failing once the 5000 limit passes.
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return meter.getValue() == 0.5f; }, 5000));
    EXPECT_GT (meter.refreshes, 0);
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
    // Non-finite levels are fed in to check that they read as 0 rather than reaching the range
    // maths.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Worked cases. Range 0..2 maps 0.5 to 0.5/2 = 0.25. With interval 0.5, level 0.6 snaps to 0.5
    // and also gives 0.25. Skew 0.5 on 0..1 gives 0.25^0.5 = 0.5. In decibels, gain 0.1 is -20 dB,
    // so on -100..0 it reads (−20+100)/100 = 0.8. Gain 1e-9 floors at -100 dB, which lies below
    // -60 and clamps to 0. A 0..1 range is passed through untouched, so 1.7 stays 1.7.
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

    // Each case gets a fresh source and meter, so no level or refresh count carries over between
    // rows.
    for (const auto& c : cases)
    {
        MeterManager::DataSource source;
        source.value = c.level;
        RecordingMeter meter (source, c.range, c.decibels);
        meter.tick();
        // A tolerance of 1e-5 absorbs float rounding in the skew and decibel conversions.
        EXPECT_NEAR (meter.getValue(), c.expected, 1.0e-5f) << c.name;
        EXPECT_EQ (meter.refreshes, 1) << c.name;
    }
}

TEST (RotaryKnobMeterManager, MarksTheSliderAndWritesEachLevel)
{
    MeterManager::DataSource source;
    juce::Slider slider;
    // Constructing it sets the slider's meter flag to true, but it writes no level until the first
    // tick.
    RotaryKnobMeterManager meter (source, { 0.0f, 1.0f }, slider);
    EXPECT_TRUE ((bool) props (slider)[RotaryKnobMeterManager::sMeterIdentifier]);
    EXPECT_FALSE (props (slider).contains (RotaryKnobMeterManager::sMeterValueIdentifier));

    gui_test::RepaintCounter repaints (slider);
    source.value = 0.625f;
    // The first tick writes the level (stored as a double) and repaints exactly once.
    meter.tick();
    EXPECT_DOUBLE_EQ ((double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], 0.625);
    EXPECT_EQ (repaints.count(), 1);

    // A tick with a new level writes it and redraws the ring; one with the same level does nothing.
    source.value = 0.25f;
    meter.tick();
    EXPECT_DOUBLE_EQ ((double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], 0.25);
    EXPECT_EQ (repaints.count(), 2);
    // Two ticks at an unchanged level write nothing and keep the repaint count at 2.
    meter.tick();
    meter.tick();
    EXPECT_EQ (repaints.count(), 2);
}

TEST (ModulationMeterManager, StartsSilentWithoutMeterFlag)
{
    MeterManager::DataSource source;
    source.value = 0.5f;
    juce::Slider slider;
    // Built with a default range and never enabled.
    ModulationMeterManager meter (source, slider, {});
    EXPECT_FALSE (meter.isEnabled());
    EXPECT_FALSE (meter.isOnRefreshTick()) << "an unassigned control's ring polls nothing";
    // The meter flag is present but false, which is why both the value and the contains() check
    // are needed.
    EXPECT_FALSE ((bool) props (slider)[RotaryKnobMeterManager::sMeterIdentifier]);
    EXPECT_TRUE (props (slider).contains (RotaryKnobMeterManager::sMeterIdentifier));

    // A tick while disabled writes neither the meter value nor the modulation flag.
    meter.tick();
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
    // Rows are enabled, force, writesModMeter, resetsMeterValue. A plain disable writes nothing;
    // any enable writes the flag and resets the value; a forced disable writes the flag as false
    // but keeps the value.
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
        // Sentinel values make it visible which of the two properties setEnabled actually
        // overwrote.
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
            // When written, the flag is a bool equal to the enabled argument.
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
            // The reset writes the integer 0, not a double, so the type is checked as well.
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
    // Held in a unique_ptr so the manager can be destroyed mid-test, to check what its destructor
    // writes.
    auto meter = std::make_unique<ModulationMeterManager> (source, slider, juce::NormalisableRange<float>());
    // A forced enable puts the manager on the refresh tick.
    meter->setEnabled (true, true);
    EXPECT_TRUE (meter->isOnRefreshTick());
    gui_test::RepaintCounter repaints (slider);

    source.value = 0.4f;
    meter->tick();
    EXPECT_EQ (repaints.count(), 1);
    const auto written = props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier];
    EXPECT_TRUE (written.isDouble());
    // A live level is written as a double, unlike the integer 0 that setEnabled writes.
    EXPECT_NEAR ((double) written, 0.4, 1.0e-6);

    meter->setEnabled (false, false); // only stores the flag, and leaves the tick
    // Without force, the flag stays at the true written by the enable above.
    EXPECT_TRUE ((bool) props (slider)[ModulationMeterManager::sModMeterIdentifier]);
    EXPECT_FALSE (meter->isOnRefreshTick());
    source.value = 0.9f;
    repaints.reset();
    meter->tick();
    // After disabling, the level 0.9 is ignored: the old 0.4 stays and nothing is repainted.
    EXPECT_NEAR ((double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], 0.4, 1.0e-6);
    EXPECT_EQ (repaints.count(), 0);

    // Going away writes nothing either.
    meter->setEnabled (true, true);
    // A copy of the whole property set is taken so the destructor's effect can be compared in
    // full.
    const auto before = slider.getProperties();
    meter.reset();
    EXPECT_EQ (slider.getProperties(), before);
}

// After Play stops, a macro eases back to rest in ever smaller steps: its rings redraw while the
// steps can be seen, then once more exactly where it rests, and never again while it rests.
TEST (RotaryKnobMeterManager, AnEasingLevelRedrawsVisibleStepsAndEndsExactlyAtRest)
{
    MeterManager::DataSource source;
    juce::Slider slider;
    RotaryKnobMeterManager meter (source, { 0.0f, 1.0f }, slider);
    gui_test::RepaintCounter repaints (slider);

    const float rest = 0.5f;
    float level = 0.9f;
    int ticks = 0;
    for (; ticks < 10000; ++ticks)
    {
        source.value = level;
        meter.tick();
        // Each step keeps 97% of the distance to rest: 0.9, 0.888, 0.8764 and so on. In float
        // arithmetic the rounding eventually returns the same value, which ends the loop.
        const float next = rest + (level - rest) * 0.97f;
        // The ticks > 0 guard makes sure at least one step is taken before the loop may stop.
        if (next == level && ticks > 0)
            break;
        level = next;
    }
    // The cap of 10000 turns an easing that never settles into a failure instead of an endless
    // loop.
    ASSERT_LT (ticks, 10000) << "the easing comes to rest in single precision";

    // One tick more sees it rest: drawn exactly there, after far fewer redraws than ticks.
    meter.tick();
    // The stored double, cast back to float, must equal the final level exactly, not just
    // approximately.
    EXPECT_EQ ((float) (double) props (slider)[RotaryKnobMeterManager::sMeterValueIdentifier], level);
    // Tiny steps are not redrawn, so repaints stay below half the number of ticks.
    EXPECT_LT (repaints.count(), ticks / 2);
    const int atRest = repaints.count();
    for (int i = 0; i < 30; ++i)
        meter.tick();
    // Thirty more ticks at rest add no repaints.
    EXPECT_EQ (repaints.count(), atRest);
}
