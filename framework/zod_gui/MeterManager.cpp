/*
 * Turns a level polled from a data source into a 0..1 value on each refresh tick, then hands it to
 * the meter kind's refresh, which decides whether anything is redrawn. MeterManager::tick does the
 * polling and the conversion. MeterComponent paints the value through its look-and-feel. The
 * rotary and modulation managers write it into slider properties and repaint the slider only while
 * it shows. Each kind joins the tick with the component it draws on, and the modulation ring stays
 * off the tick until setEnabled turns it on.
 */
#include "framework/zod_gui/MeterManager.h"
#include <cmath>

namespace
{
bool isUnitRange (const juce::NormalisableRange<float>& range)
{
    return range.start == 0.0f && range.end == 1.0f && range.skew == 1.0f;
}
} // namespace

MeterManager::MeterManager (const DataSource& s, juce::NormalisableRange<float> r, bool decibels)
    : inDecibels (decibels), unitRange (isUnitRange (r)), source (&s), range (std::move (r))
{
}

void MeterManager::tick()
{
    // A non-finite level (NaN or infinity) reads as silence, so the log and range conversion below
    // never see it.
    float level = source->value.load();
    if (! std::isfinite (level))
        level = 0.0f;

    if (inDecibels)
        level = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;

    // snapToLegalValue clamps to the range before normalising, so with a -100..0 dB range a level
    // of +3 dB shows as 1. A unit range skips both steps.
    value = unitRange ? level : range.convertTo0to1 (range.snapToLegalValue (level));
    refresh();
}

MeterComponent::MeterComponent (DataSource& s, const juce::NormalisableRange<float>& r, bool decibels)
    : MeterManager (s, r, decibels)
{
    joinRefreshTick (this);
}

void MeterComponent::paint (juce::Graphics& g)
{
    // A look-and-feel that does not implement LookAndFeelMethods draws nothing for the meter.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawMeterComponent (*this, g, value);
}

void MeterComponent::refresh()
{
    // Only a change that ShownValue reports leads to a repaint, so a steady level costs no
    // painting.
    if (shown.update (value))
        repaint();
}

RotaryKnobMeterManager::RotaryKnobMeterManager (const DataSource& s, const juce::NormalisableRange<float>& r, juce::Slider& sl)
    : MeterManager (s, r, false), slider (sl)
{
    slider.getProperties().set (sMeterIdentifier, true);
    joinRefreshTick (&slider);
}

void RotaryKnobMeterManager::refresh()
{
    if (! shown.update (value))
        return;
    slider.getProperties().set (sMeterValueIdentifier, value);
    repaintIfShown();
}

void RotaryKnobMeterManager::repaintIfShown()
{
    // A knob in a closed panel is drawn whole, with the newest level, when the panel opens.
    if (zod::gui::RefreshTick::shows (slider))
        slider.repaint();
}

ModulationMeterManager::ModulationMeterManager (const DataSource& s, juce::Slider& sl, juce::NormalisableRange<float> r)
    : RotaryKnobMeterManager (s, r, sl)
{
    // The base constructor joined the tick and set HasMeter; both are undone here until
    // setEnabled(true) is called.
    enabled = false;
    slider.getProperties().set (sMeterIdentifier, false);
    // An unassigned control's ring polls nothing.
    leaveRefreshTick();
}

ModulationMeterManager::~ModulationMeterManager()
{
    leaveRefreshTick();
}

void ModulationMeterManager::refresh()
{
    if (! enabled || ! shown.update (value))
        return;
    slider.getProperties().set (sMeterValueIdentifier, (double) value);
    repaintIfShown();
}

void ModulationMeterManager::setEnabled (bool shouldBeEnabled, bool force)
{
    enabled = shouldBeEnabled;
    // Switching off without force leaves HasModMeter and MeterValue as they were; only the enabled
    // flag and the tick membership change.
    if (shouldBeEnabled || force)
    {
        slider.getProperties().set (sModMeterIdentifier, shouldBeEnabled);
        if (enabled)
        {
            slider.getProperties().set (sMeterValueIdentifier, 0);
            // The ring starts from 0 again: the next level is drawn, whatever was drawn before.
            shown.forget();
        }
    }

    if (enabled)
        joinRefreshTick (&slider);
    else
        leaveRefreshTick();
    slider.repaint();
}
