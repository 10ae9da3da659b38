#pragma once

// Meter managers poll a level that another thread computes and turn it into a normalised
// value on the editor's shared refresh tick. What they do with it is up to `refresh`; the
// meters below redraw only when what they show has changed.

#include <JuceHeader.h>
#include "framework/MeterDataSource.h"
#include "framework/zod_gui/RefreshTick.h"

class MeterManager : public zod::gui::RefreshTick::Client
{
public:
    using DataSource = MeterDataSource;

    /** Joins no tick by itself: each kind of meter joins with the component it draws on. */
    MeterManager (const DataSource& source, juce::NormalisableRange<float> range, bool inDecibels);

    /** Polls the level into `value`, then refreshes. */
    void tick() override;

    /** Called after every poll with the new `value`. */
    virtual void refresh() = 0;

    float getValue() const noexcept { return value; }

protected:
    bool inDecibels = false;
    // A range of exactly 0..1 with skew 1 passes the level through unchanged (not clamped).
    bool unitRange = false;
    const DataSource* source = nullptr;
    float value = 0.0f;
    juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE (MeterManager)
};

/** A level meter whose look is drawn by the look-and-feel, when that look-and-feel knows how. */
class MeterComponent : public juce::Component,
                       public MeterManager,
                       public juce::SettableTooltipClient
{
public:
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void drawMeterComponent (MeterComponent&, juce::Graphics&, float value) = 0;
    };

    /** The data source must outlive the meter. */
    MeterComponent (DataSource& source, const juce::NormalisableRange<float>& range, bool inDecibels);

    void paint (juce::Graphics&) override;
    /** Repaints when the level differs from the one drawn. */
    void refresh() override;

private:
    zod::gui::ShownValue shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};

/** Drives a slider's meter ring through its "HasMeter" and "MeterValue" properties. */
class RotaryKnobMeterManager : public MeterManager
{
public:
    static inline const juce::Identifier sMeterIdentifier { "HasMeter" };
    static inline const juce::Identifier sMeterValueIdentifier { "MeterValue" };

    /** Joins the tick with the slider. */
    RotaryKnobMeterManager (const DataSource& source, const juce::NormalisableRange<float>& range, juce::Slider& slider);

    /** Writes "MeterValue" and, while the slider shows, repaints it when the ring would be drawn
        elsewhere. */
    void refresh() override;

    /** A ring moves by at least this share of its sweep before it is redrawn (and lands exactly
        where the level comes to rest): well under a pixel on any knob of the editor. */
    static constexpr float ringResolution = 1.0f / 1024.0f;

protected:
    void repaintIfShown();

    juce::Slider& slider;
    zod::gui::ShownValue shown { ringResolution };
};

/** The modulation ring of an assigned destination slider: silent, and off the tick, until enabled. */
class ModulationMeterManager : public RotaryKnobMeterManager
{
public:
    static inline const juce::Identifier sModMeterIdentifier { "HasModMeter" };

    /** The data source and the slider must outlive the meter. */
    ModulationMeterManager (const DataSource& source, juce::Slider& slider, juce::NormalisableRange<float> range);
    ~ModulationMeterManager() override;

    void refresh() override;

    /** Stores the flag, and joins the tick while enabled. When switching on, or when forced,
        "HasModMeter" follows it; switching on also resets "MeterValue" to 0 so a stale level never
        shows. Always repaints. */
    void setEnabled (bool shouldBeEnabled, bool force);

    bool isEnabled() const noexcept { return enabled; }

private:
    bool enabled = false;
};
