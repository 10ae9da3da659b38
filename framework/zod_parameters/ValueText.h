/*
 * Declares and defines how float parameters turn into text and back, the normalisable ranges they
 * use, and the slider descriptors built from both. Text functions are wrapped by createAttributes
 * into attribute sets. The shared sets for percentage, dB, Hz, semitones and sync divisions are
 * built once, as inline constants, when the program starts. Descriptor factories start from
 * makeNamedSliderDescriptor, then set a range, a default, the attributes and, for frequency, a
 * typed-text kind. In sync_divisions, the enum, both name arrays and the factor vector are
 * index-aligned, with one position per division.
 */
#pragma once

#include "framework/zod_parameters/ParameterDescriptors.h"

#include <cmath>
#include <functional>
#include <vector>

namespace zod::parameters
{

//==============================================================================
// Value text. Every value-to-text function ignores its maximum length.

// decimals 1: "0" at exactly 0, else one decimal. decimals 0: nearest whole number, halves to even.
template <int decimals, int unused = 0>
juce::String value2string (float value, int maximumLength = 0);

// "100" at exactly 1, else value * 100 with one decimal.
template <int decimals>
juce::String value2PercentageString (float value, int maximumLength = 0);

// Text-to-value side of sPercentageDisplayParams, paired there with value2PercentageString.
float percentageString2value (const juce::String& text);
// Text-to-value side of every attribute set built in this header except the percentage one.
float string2value (const juce::String& text);
// Display function of createFreqDescriptor's attributes, which it pairs with an empty host label.
juce::String freq2String (float hz, int maximumLength = 0);
juce::String millisecondsToString (float ms, int maximumLength = 0);

//==============================================================================
// Attribute builders.

juce::AudioParameterFloatAttributes createAttributes (std::function<juce::String (float, int)> toText,
                                                      std::function<float (const juce::String&)> fromText,
                                                      const juce::String& label);

// An off value of exactly 666 means "no off value": the unit becomes the host label.
// Any other off value shows "off" there and the unit after each number, with an empty label.
template <int decimals>
juce::AudioParameterFloatAttributes createAttributes (juce::String unit, float offValue);

// Plain numbers with the unit as the host label and no off text; this gives the same result as the
// two-argument form called with 666.
template <int decimals>
juce::AudioParameterFloatAttributes createAttributes (juce::String unit);

//==============================================================================
// Ranges and conversion.

inline const juce::NormalisableRange<float> sNormalisedRange { 0.0f, 1.0f, 0.0001f };
// The third argument of each range is its snapping interval: 0.0001 over -1..1 gives 20000 steps.
inline const juce::NormalisableRange<float> sBipolarNormalisedRange { -1.0f, 1.0f, 0.0001f };
inline const juce::NormalisableRange<float> sPercentageRange { 0.0f, 100.0f, 0.01f };

// Exponential range: each equal step of the proportion multiplies the value by the same ratio.
template <typename FloatType>
juce::NormalisableRange<FloatType> makeFrequencyRange (FloatType min, FloatType max);

// Converts every sample in place from a 0..1 proportion into the range's units. Allocates nothing.
template <typename FloatType>
void convertFrom0To1 (juce::dsp::AudioBlock<FloatType> block, const juce::NormalisableRange<FloatType>& range, bool clip);

//==============================================================================
// Shared display attributes.

inline const juce::AudioParameterFloatAttributes sPercentageDisplayParams =
    createAttributes (&value2PercentageString<1>, &percentageString2value, "%");
// 666 selects the plain form: "db" becomes the host label and no value reads "off".
inline const juce::AudioParameterFloatAttributes sDbDisplayParams = createAttributes<1> ("db", 666.0f);
// Exactly -48 reads "off". Every other value shows one decimal followed by " db", so -12.34 gives
// "-12.3 db", with an empty host label.
inline const juce::AudioParameterFloatAttributes sDbDisplayParams48Off = createAttributes<1> ("db", -48.0f);
// Whole hertz through value2string<0>: 440.5 rounds to even and gives 440, while 441.5 gives 442.
inline const juce::AudioParameterFloatAttributes sHzDisplayParams = createAttributes<0> ("hz");
// Whole semitones, rounded the same way as hertz, with "st" as the host label.
inline const juce::AudioParameterFloatAttributes sSemitonesDisplayParams = createAttributes<0> ("st");

//==============================================================================
// Descriptor factories.

SliderDescriptor<float> createPercentageDescriptor (const juce::String& id,
                                                    const juce::String& shortName,
                                                    const juce::String& name,
                                                    float defaultValue,
                                                    bool bipolar,
                                                    bool greyoutAtZero = true);

// A slider descriptor with its ID and names; an empty short name or name falls back to the ID.
inline SliderDescriptor<float> makeNamedSliderDescriptor (const juce::String& id,
                                                          const juce::String& shortName,
                                                          const juce::String& name)
{
    SliderDescriptor<float> descriptor;
    descriptor.id = id;
    descriptor.shortName = shortName.isEmpty() ? id : shortName;
    descriptor.name = name.isEmpty() ? id : name;
    return descriptor;
}

template <int variant>
SliderDescriptor<float> createFreqDescriptor (const juce::String& id,
                                              const juce::String& shortName,
                                              const juce::String& name,
                                              float min,
                                              float max,
                                              float defaultValue);

SliderDescriptor<float> createMsDescriptor (const juce::String& id,
                                            const juce::String& shortName,
                                            const juce::String& name,
                                            float min,
                                            float max,
                                            float defaultValue,
                                            float skew);

SliderDescriptor<float> createDbDescriptor (const juce::String& id,
                                            const juce::String& shortName,
                                            const juce::String& name,
                                            float min,
                                            float max,
                                            float defaultValue,
                                            bool offAtMinus48);

//==============================================================================
namespace sync_divisions
{
    // Positions into names, namesWithBars and factors; numFactors (34) is the length each of those
    // tables holds. The entries are ordered by note length, shortest first, so a higher index is
    // never shorter.
    enum FactorsEnum
    {
        // A "t" marks a triplet (two thirds of the plain length) and a "d" a dotted note (one and
        // a half times). In factors, k1_8 is half a beat, k1_8t a third of a beat and k1_8d three
        // quarters of a beat.
        k1_64t = 0, k1_64, k1_32t, k1_64d, k1_32, k1_16t, k1_32d, k1_16, k1_8t, k1_16d, k1_8, k1_4t, k1_8d, k1_4,
        // From k1_1 on, whole notes are counted upward: kN_1 is 4 × N beats, so k3_1 gives 12.
        k1_2t, k1_4d, k1_2, k1_2d, k1_1, k2_1, k3_1, k4_1, k5_1, k6_1, k7_1, k8_1, k9_1, k10_1, k11_1, k12_1,
        k13_1, k14_1, k15_1, k16_1,
        numFactors
    };

    inline const juce::StringArray names {
        "1/64 t", "1/64", "1/32 t", "1/64 d", "1/32", "1/16 t", "1/32 d", "1/16", "1/8 t", "1/16 d", "1/8", "1/4 t",
        "1/8 d", "1/4", "1/2 t", "1/4 d", "1/2", "1/2 d", "1/1", "2/1", "3/1", "4/1", "5/1", "6/1", "7/1", "8/1",
        "9/1", "10/1", "11/1", "12/1", "13/1", "14/1", "15/1", "16/1"
    };

    // Same as names up to "1/2 d"; from index 18 on, whole notes are shown as bars.
    inline const juce::StringArray namesWithBars {
        "1/64 t", "1/64", "1/32 t", "1/64 d", "1/32", "1/16 t", "1/32 d", "1/16", "1/8 t", "1/16 d", "1/8", "1/4 t",
        "1/8 d", "1/4", "1/2 t", "1/4 d", "1/2", "1/2 d", "1 bars", "2 bars", "3 bars", "4 bar", "5 bars", "6 bars",
        "7 bars", "8 bars", "9 bars", "10 bars", "11 bars", "12 bars", "13 bars", "14 bars", "15 bars", "16 bars"
    };

    // Note lengths in quarter notes (beats).
    inline const std::vector<float> factors {
        1.0f / 24.0f, 1.0f / 16.0f, 1.0f / 12.0f, 3.0f / 32.0f, 1.0f / 8.0f, 1.0f / 6.0f, 3.0f / 16.0f, 1.0f / 4.0f,
        1.0f / 3.0f, 3.0f / 8.0f, 1.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f, 1.0f, 4.0f / 3.0f, 3.0f / 2.0f, 2.0f, 3.0f,
        4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 24.0f, 28.0f, 32.0f, 36.0f, 40.0f, 44.0f, 48.0f, 52.0f, 56.0f, 60.0f, 64.0f
    };

    // Name of the division at the value truncated towards zero; empty outside the table.
    juce::String syncFromValue (double value, int maximumLength = 0);
    juce::String syncFromValueWithBars (double value, int maximumLength = 0);

    // The lambda adapts syncFromValue, which takes a double, to the float signature the
    // std::function expects. The label is empty, so the division name is the whole display.
    inline const juce::AudioParameterFloatAttributes sSyncDisplayParameters =
        createAttributes ([] (float v, int n) { return syncFromValue (v, n); }, &string2value, {});
    inline const juce::AudioParameterFloatAttributes sSyncDisplayParametersWithBars =
        createAttributes ([] (float v, int n) { return syncFromValueWithBars (v, n); }, &string2value, {});

    SliderDescriptor<float> createSyncValueDecriptor (const juce::String& id,
                                                      const juce::String& shortName,
                                                      const juce::String& name,
                                                      FactorsEnum first,
                                                      FactorsEnum last,
                                                      FactorsEnum defaultValue,
                                                      bool withBars = false);
} // namespace sync_divisions

//==============================================================================
// Template definitions.

template <int decimals, int unused>
juce::String value2string (float value, int)
{
    static_assert (decimals == 0 || decimals == 1, "only whole numbers and one decimal are used");

    if constexpr (decimals == 0)
    {
        const auto rounded = std::nearbyint (value); // current rounding mode: halves to even
        // Infinity or NaN cannot be converted to int64, so these print as the float itself.
        if (! std::isfinite (rounded))
            return juce::String (rounded);
        // The clamp keeps the cast in range. ±9e18 lies below int64's limit of about 9.22e18, so a
        // float such as 1e20 prints as a whole number near 9e18.
        return juce::String (static_cast<juce::int64> (juce::jlimit (-9.0e18f, 9.0e18f, rounded)));
    }
    else
    {
        // Exact zero of either sign prints "0", because -0.0f == 0.0f. A value that only rounds to
        // zero, such as 0.04, still goes through the one-decimal branch.
        if (value == 0.0f)
            return "0";
        // Fixed decimals: 2.46 gives "2.5".
        return juce::String (value, decimals);
    }
}

template <int decimals>
juce::String value2PercentageString (float value, int)
{
    // Only exactly 1 is special and gives "100" with no decimal; 0.999 gives "99.9".
    if (value == 1.0f)
        return "100";
    // Scaled to percent before formatting: 0.256 gives "25.6".
    return juce::String (value * 100.0f, decimals);
}

template <int decimals>
juce::AudioParameterFloatAttributes createAttributes (juce::String unit, float offValue)
{
    // The comparison is exact, so 665.9 takes the off branch and has "off" compared against it.
    if (offValue == 666.0f)
        return createAttributes (&value2string<decimals, 0>, &string2value, unit);

    // unit and offValue are captured by value, so the returned attributes do not depend on the
    // arguments staying alive.
    return createAttributes (
        [unit, offValue] (float value, int maximumLength) -> juce::String
        {
            // Only an exact match shows "off": with offValue -48, -47.99 prints "-48.0 db".
            if (value == offValue)
                return "off";
            return value2string<decimals, 0> (value, maximumLength) + " " + unit;
        },
        &string2value,
        {});
}

template <int decimals>
juce::AudioParameterFloatAttributes createAttributes (juce::String unit)
{
    return createAttributes (&value2string<decimals, 0>, &string2value, unit);
}

template <typename FloatType>
juce::NormalisableRange<FloatType> makeFrequencyRange (FloatType min, FloatType max)
{
    // k is the number of octaves the range spans: 20..20000 gives log2(1000) ≈ 9.97.
    const FloatType k = std::log2 (max / min);
    // A degenerate range (min == max, or non-positive bounds) pins everything to the start.
    const bool usable = std::isfinite (k) && k != FloatType (0);

    // The value at proportion p is min × 2^(k·p). For 20..20000, p = 0.5 gives about 632 Hz, the
    // geometric mean. The snap function only clamps to start..end and applies no interval.
    return juce::NormalisableRange<FloatType> (
        min,
        max,
        [k, usable] (FloatType start, FloatType, FloatType proportion)
        { return usable ? start * std::exp2 (k * proportion) : start; },
        [k, usable] (FloatType start, FloatType, FloatType value)
        {
            // With no usable k, every value maps to proportion 0.
            if (! usable)
                return FloatType (0);
            // Inverse of the forward map, log2(value / min) / k: a value of 632 in 20..20000 gives
            // about 0.5.
            const auto p = std::log2 (value / start) / k;
            // A negative value makes log2 NaN, and that proportion reads as 0.
            return std::isnan (p) ? FloatType (0) : p;
        },
        [] (FloatType start, FloatType end, FloatType value)
        { return value < start ? start : std::min (value, end); });
}

template <typename FloatType>
void convertFrom0To1 (juce::dsp::AudioBlock<FloatType> block, const juce::NormalisableRange<FloatType>& range, bool clip)
{
    const auto numSamples = block.getNumSamples();
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto p = samples[i];
            if (clip)
                p = p < FloatType (0) ? FloatType (0) : (p > FloatType (1) ? FloatType (1) : p);
            // NaN reads as 0 so that it never reaches a parameter.
            p = p > FloatType (0) ? (p < FloatType (1) ? p : FloatType (1)) : FloatType (0);
            // After the clamp, p lies in 0..1. With makeFrequencyRange(20, 20000), an input of 1.3
            // gives 20000.
            samples[i] = range.convertFrom0to1 (p);
        }
    }
}

template <int variant>
SliderDescriptor<float> createFreqDescriptor (const juce::String& id,
                                              const juce::String& shortName,
                                              const juce::String& name,
                                              float min,
                                              float max,
                                              float defaultValue)
{
    auto descriptor = makeNamedSliderDescriptor (id, shortName, name);
    // Exponential mapping, so each octave takes the same share of the slider's travel.
    descriptor.range = makeFrequencyRange<float> (min, max);
    descriptor.defaultValue = defaultValue;
    // Empty label: freq2String's text is the whole display.
    descriptor.attributes = createAttributes (&freq2String, &string2value, {});
    descriptor.typedText = { ValueKind::frequency, {} };
    return descriptor;
}

} // namespace zod::parameters
