/*
 * Text conversions for parameter displays, and creators that build slider descriptors from them.
 * Each creator sets a range, a default, the display attributes the host uses to turn values into
 * text and back, the kind of reader for typed text (with an optional value for "off"), and the
 * greyout settings. The sync-division functions map a division's index to its name in one of two
 * name tables.
 */
#include "framework/zod_parameters/ValueText.h"

#include <cmath>

namespace zod::parameters
{

// getFloatValue reads the leading number, so "50 %" gives 50, then 0.5; text with no number gives
// 0.
float percentageString2value (const juce::String& text)
{
    return text.getFloatValue() * 0.01f;
}

float string2value (const juce::String& text)
{
    return text.getFloatValue();
}

// Worked cases: 499.99997 rounds to 500 because the gap of 0.00003 is within 500 × 1e-5 = 0.005,
// so it shows "500 Hz"; 12345 shows "12.3 kHz" and 1500 shows "1.50 kHz".
juce::String freq2String (float hz, int)
{
    // A value a float step off a whole number counts as that number: a typed 500 Hz, read back
    // through the host's normalised range as 499.99997, shows "500 Hz", not "499 Hz".
    if (const auto nearest = std::round (hz); std::abs (hz - nearest) <= std::abs (nearest) * 1.0e-5f)
        hz = nearest;

    if (hz >= 10000.0f)
        return juce::String (hz * 0.001f, 1) + " kHz";
    if (hz >= 1000.0f)
        return juce::String (hz * 0.001f, 2) + " kHz";
    // Only 10 to 100 Hz gets a decimal, as in "50.0 Hz"; values below 10 and from 100 to 999 fall
    // through to whole hertz.
    if (hz >= 10.0f && hz < 100.0f)
        return juce::String (hz, 1) + " Hz";

    // NaN and -inf cannot be truncated to an integer.
    const auto whole = std::isfinite (hz) ? static_cast<juce::int64> (juce::jmax (-9.0e18f, hz)) : juce::int64 (0);
    // The cast truncates toward zero, so 5.7 shows "5 Hz". Finite values that reach this line are
    // below 1000, so only the lower clamp is needed to keep the cast in range.
    return juce::String (whole) + " Hz";
}

// Worked cases: 250 shows "250 ms", and 999.9995 already shows "1.00 s".
juce::String millisecondsToString (float ms, int)
{
    // Seconds from 1000 ms on; a value a float step below (a 1000 ms default read back through the
    // host's normalised range) counts as 1000.
    if (ms < 999.999f)
        return juce::String::formatted ("%.0f ms", static_cast<double> (ms));
    return juce::String::formatted ("%.2f s", static_cast<double> (ms) * 0.001);
}

// Both conversions and the label go to the host through the parameter's attributes.
juce::AudioParameterFloatAttributes createAttributes (std::function<juce::String (float, int)> toText,
                                                      std::function<float (const juce::String&)> fromText,
                                                      const juce::String& label)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction (std::move (toText))
        .withValueFromStringFunction (std::move (fromText))
        .withLabel (label);
}

SliderDescriptor<float> createPercentageDescriptor (const juce::String& id,
                                                    const juce::String& shortName,
                                                    const juce::String& name,
                                                    float defaultValue,
                                                    bool bipolar,
                                                    bool greyoutAtZero)
{
    auto descriptor = makeNamedSliderDescriptor (id, shortName, name);
    descriptor.range = bipolar ? sBipolarNormalisedRange : sNormalisedRange;
    descriptor.defaultValue = defaultValue;
    descriptor.attributes = sPercentageDisplayParams;
    // The percentage reader has no off value, so typed "off" is read as ordinary text.
    descriptor.typedText = { ValueKind::percentage, {} };
    descriptor.greyout = greyoutAtZero;
    descriptor.greyoutValue = greyoutAtZero ? 0.0f : -1.0f;
    return descriptor;
}

SliderDescriptor<float> createMsDescriptor (const juce::String& id,
                                            const juce::String& shortName,
                                            const juce::String& name,
                                            float min,
                                            float max,
                                            float defaultValue,
                                            float skew)
{
    auto descriptor = makeNamedSliderDescriptor (id, shortName, name);
    // An interval of 0 makes the range continuous; the skew is applied as given, not around a
    // centre.
    descriptor.range = juce::NormalisableRange<float> (min, max, 0.0f, skew, false);
    // The default is clamped into [min, max]: with min 1 and max 100, a default of 500 becomes 100
    // and a default of 0 becomes 1.
    descriptor.defaultValue = defaultValue < min ? min : std::min (defaultValue, max);
    descriptor.attributes = createAttributes (&millisecondsToString, &string2value, {});
    descriptor.typedText = { ValueKind::time, {} };
    descriptor.greyout = true;
    descriptor.greyoutValue = 0.0f;
    return descriptor;
}

SliderDescriptor<float> createDbDescriptor (const juce::String& id,
                                            const juce::String& shortName,
                                            const juce::String& name,
                                            float min,
                                            float max,
                                            float defaultValue,
                                            bool offAtMinus48)
{
    auto descriptor = makeNamedSliderDescriptor (id, shortName, name);
    // The range is linear in 0.1 dB steps.
    descriptor.range = juce::NormalisableRange<float> (min, max, 0.1f, 1.0f);
    descriptor.defaultValue = defaultValue;
    descriptor.attributes = offAtMinus48 ? sDbDisplayParams48Off : sDbDisplayParams;
    // When offAtMinus48 is set, typed "off" reads as -48 and greyout also sits at -48; otherwise
    // greyout sits at 0 dB.
    descriptor.typedText = { ValueKind::gain, offAtMinus48 ? std::optional<float> (-48.0f) : std::nullopt };
    descriptor.greyout = true;
    descriptor.greyoutValue = offAtMinus48 ? -48.0f : 0.0f;
    return descriptor;
}

namespace sync_divisions
{
    namespace
    {
        juce::String nameAt (const juce::StringArray& table, double value)
        {
            // The negated test also rejects NaN. Values from -1 up to the table's size pass, and
            // the cast truncates toward zero, so -0.5 names entry 0 and 2.9 names entry 2.
            if (! (value > -1.0 && value < static_cast<double> (table.size())))
                return {};
            return table[static_cast<int> (value)];
        }
    } // namespace

    juce::String syncFromValue (double value, int)
    {
        return nameAt (names, value);
    }

    juce::String syncFromValueWithBars (double value, int)
    {
        return nameAt (namesWithBars, value);
    }

    SliderDescriptor<float> createSyncValueDecriptor (const juce::String& id,
                                                      const juce::String& shortName,
                                                      const juce::String& name,
                                                      FactorsEnum first,
                                                      FactorsEnum last,
                                                      FactorsEnum defaultValue,
                                                      bool withBars)
    {
        SliderDescriptor<float> descriptor;
        descriptor.id = id;
        descriptor.shortName = shortName;
        descriptor.name = name;
        // The parameter's values are division indices from first to last in whole steps, and the
        // default is the index of defaultValue; greyout is left at the descriptor's own default.
        descriptor.range = juce::NormalisableRange<float> (static_cast<float> (first), static_cast<float> (last), 1.0f, 1.0f);
        descriptor.defaultValue = static_cast<float> (defaultValue);
        // withBars picks display parameters that pair with the name table including bars, so the
        // host shows those names.
        descriptor.attributes = withBars ? sSyncDisplayParametersWithBars : sSyncDisplayParameters;
        descriptor.typedText = { ValueKind::division, {} };
        return descriptor;
    }
} // namespace sync_divisions

} // namespace zod::parameters
