/*
 * Tests the value-to-text and text-to-value helpers of ValueText.h, the shared attribute and range
 * objects, the sync-division tables, the exponential frequency range and the in-place block
 * conversion from 0 to 1. Most text tests run a table of value and expected text through
 * expectTexts, which calls a formatter and compares the result. The range and block tests check
 * the mapped values against worked numbers such as square roots and skew powers. The block tests
 * also use ScopedAllocationCounter to show that the conversion allocates nothing.
 */
#include <gtest/gtest.h>

#include "framework/zod_parameters/ValueText.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace zod::parameters;

namespace
{

struct ValueTextCase
{
    float value;
    const char* expected;
};

using TextFunction = std::function<juce::String (float, int)>;

// Every case passes 3 as the length argument; results such as "-47.5" and "10.00 kHz" show it does
// not cut the text to three characters.
void expectTexts (const TextFunction& function, std::initializer_list<ValueTextCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (function (c.value, 3), c.expected) << "value " << c.value;
}

TEST (ValueText, OneDecimalTextWritesExactZeroWithoutDecimals)
{
    // Only an exact zero, of either sign, drops the decimals: 0.04 still reads "0.0".
    expectTexts (&value2string<1, 0>, { { 0.0f, "0" }, { -0.0f, "0" }, { -3.0f, "-3.0" }, { 12.5f, "12.5" },
                                        { 12.46f, "12.5" }, { 0.04f, "0.0" }, { -47.5f, "-47.5" } });
}

TEST (ValueText, WholeNumberTextRoundsHalvesToEven)
{
    // Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2.
    expectTexts (&value2string<0, 0>, { { 13.0f, "13" }, { 12.6f, "13" }, { 12.5f, "12" }, { 13.5f, "14" },
                                        { -2.5f, "-2" }, { -2.6f, "-3" }, { 0.0f, "0" } });
}

TEST (ValueText, PercentageTextWritesExactOneAsHundred)
{
    // Only exactly +1 gives the bare "100"; -1 keeps its decimal as "-100.0", and other values are
    // scaled by 100 with one decimal.
    expectTexts (&value2PercentageString<1>, { { 1.0f, "100" }, { 0.999f, "99.9" }, { 0.0f, "0.0" },
                                               { -0.25f, "-25.0" }, { 0.5f, "50.0" }, { -1.0f, "-100.0" } });
}

TEST (ValueText, FrequencyTextCoversEveryBand)
{
    expectTexts (&freq2String, {
        { 0.5f, "0 Hz" },       // below 10: truncated
        { 5.7f, "5 Hz" },
        { 9.99f, "9 Hz" },
        { 10.0f, "10.0 Hz" },   // 10 to 100: one decimal
        { 20.0f, "20.0 Hz" },
        { 99.9f, "99.9 Hz" },
        { 100.0f, "100 Hz" },   // 100 to 1000: truncated
        { 150.7f, "150 Hz" },
        { 440.7f, "440 Hz" },
        { 999.9f, "999 Hz" },
        { 499.99997f, "500 Hz" }, // a float step below a whole number, as a typed value comes back
        { 999.99994f, "1.00 kHz" },
        { 1000.0f, "1.00 kHz" }, // 1000 to 10000: two decimals
        { 2500.0f, "2.50 kHz" },
        { 9999.0f, "10.00 kHz" },
        { 10000.0f, "10.0 kHz" }, // from 10000: one decimal
        { 15500.0f, "15.5 kHz" },
        { 22000.0f, "22.0 kHz" },
    });
}

TEST (ValueText, FrequencyTextSurvivesNonFiniteInput)
{
    // NaN and negative infinity fall back to "0 Hz", and even a huge negative value keeps the "
    // Hz" form.
    EXPECT_EQ (freq2String (std::numeric_limits<float>::quiet_NaN()), "0 Hz");
    EXPECT_EQ (freq2String (-std::numeric_limits<float>::infinity()), "0 Hz");
    EXPECT_EQ (freq2String (-1.0e30f).endsWith (" Hz"), true);
}

TEST (ValueText, MillisecondTextSwitchesToSecondsAtOneThousand)
{
    // Seconds from 1000 ms on; a 1000 ms default that comes back from the host's normalised round trip
    // as 999.99994 still reads in seconds, while 999.6 stays in milliseconds.
    expectTexts (&millisecondsToString, { { 250.0f, "250 ms" }, { 999.0f, "999 ms" }, { 999.4f, "999 ms" },
                                          { 999.6f, "1000 ms" }, { 999.99994f, "1.00 s" }, { 1000.0f, "1.00 s" },
                                          { 1500.0f, "1.50 s" }, { -40.0f, "-40 ms" }, { 0.0f, "0 ms" } });
}

struct ParseCase
{
    const char* text;
    float expected;
};

TEST (ValueText, ParsersReadTheLeadingNumber)
{
    // Percentage parsing divides the leading number by 100 ("12.5 %" gives 0.125) and yields 0
    // when no number leads, including empty text.
    const ParseCase percentages[] = { { "50", 0.5f }, { "abc", 0.0f }, { "12.5 %", 0.125f }, { "-25", -0.25f }, { "", 0.0f } };
    for (const auto& c : percentages)
        EXPECT_FLOAT_EQ (percentageString2value (c.text), c.expected) << c.text;

    // Plain parsing ignores any trailing unit, and non-numeric text such as "off" gives 0.
    const ParseCase plain[] = { { "-6.0 db", -6.0f }, { "off", 0.0f }, { "440 Hz", 440.0f }, { "1.50 s", 1.5f }, { "x", 0.0f } };
    for (const auto& c : plain)
        EXPECT_FLOAT_EQ (string2value (c.text), c.expected) << c.text;
}

TEST (ValueText, DecibelAttributesWithAndWithoutOffValue)
{
    const auto& withOff = sDbDisplayParams48Off;
    // Only the exact off value reads "off"; -47.9 is still a number with the unit in the text.
    expectTexts (withOff.getStringFromValueFunction(), { { -48.0f, "off" }, { -47.5f, "-47.5 db" }, { -47.9f, "-47.9 db" },
                                                         { 0.0f, "0 db" }, { -6.0f, "-6.0 db" } });
    // The label is empty because this form puts the unit into the text.
    EXPECT_EQ (withOff.getAudioProcessorParameterWithIDAttributes().getLabel(), "");
    EXPECT_FLOAT_EQ (withOff.getValueFromStringFunction() ("-12.5 db"), -12.5f);
    // Parsing "off" gives 0, not the off value -48.
    EXPECT_FLOAT_EQ (withOff.getValueFromStringFunction() ("off"), 0.0f);

    const auto& plain = sDbDisplayParams;
    // Without an off value, the unit moves from the text to the "db" label.
    expectTexts (plain.getStringFromValueFunction(), { { -6.0f, "-6.0" }, { 0.0f, "0" }, { -48.0f, "-48.0" } });
    EXPECT_EQ (plain.getAudioProcessorParameterWithIDAttributes().getLabel(), "db");

    // Any off value other than 666 switches to the "off" form.
    const auto custom = createAttributes<1> ("dB", -60.0f);
    // The given unit, "dB", appears in the text exactly as passed.
    expectTexts (custom.getStringFromValueFunction(), { { -60.0f, "off" }, { -48.0f, "-48.0 dB" } });
}

TEST (ValueText, SharedAttributesCarryTheirLabelsAndFunctions)
{
    EXPECT_EQ (sPercentageDisplayParams.getAudioProcessorParameterWithIDAttributes().getLabel(), "%");
    // The shared percentage attributes both format and parse: 0.5 reads "50.0" and "75" parses to
    // 0.75.
    EXPECT_EQ (sPercentageDisplayParams.getStringFromValueFunction() (0.5f, 1), "50.0");
    EXPECT_FLOAT_EQ (sPercentageDisplayParams.getValueFromStringFunction() ("75"), 0.75f);

    EXPECT_EQ (sHzDisplayParams.getAudioProcessorParameterWithIDAttributes().getLabel(), "hz");
    EXPECT_EQ (sHzDisplayParams.getStringFromValueFunction() (440.4f, 1), "440");
    EXPECT_EQ (sSemitonesDisplayParams.getAudioProcessorParameterWithIDAttributes().getLabel(), "st");
    // The semitone text drops the fraction, so -6.5 reads "-6".
    EXPECT_EQ (sSemitonesDisplayParams.getStringFromValueFunction() (-6.5f, 1), "-6");

    // Value 18 is the first index where the two sync tables differ: "1/1" in one and "1 bars" in
    // the other.
    EXPECT_EQ (sync_divisions::sSyncDisplayParameters.getStringFromValueFunction() (18.0f, 1), "1/1");
    EXPECT_EQ (sync_divisions::sSyncDisplayParametersWithBars.getStringFromValueFunction() (18.0f, 1), "1 bars");
    EXPECT_EQ (sync_divisions::sSyncDisplayParameters.getAudioProcessorParameterWithIDAttributes().getLabel(), "");

    // createAttributes also takes any pair of formatter and parser plus a label, and the
    // attributes hand them back unchanged.
    const auto built = createAttributes ([] (float, int) { return juce::String ("x"); },
                                         [] (const juce::String&) { return 7.0f; }, "unit");
    EXPECT_EQ (built.getStringFromValueFunction() (0.0f, 0), "x");
    EXPECT_FLOAT_EQ (built.getValueFromStringFunction() ("?"), 7.0f);
    EXPECT_EQ (built.getAudioProcessorParameterWithIDAttributes().getLabel(), "unit");
}

TEST (ValueText, SharedRanges)
{
    struct RangeCase { const juce::NormalisableRange<float>* range; float start, end, interval; };
    // Each shared range is linear (skew 1, not symmetric) and differs only in its bounds and step.
    const RangeCase cases[] = { { &sNormalisedRange, 0.0f, 1.0f, 0.0001f },
                                { &sBipolarNormalisedRange, -1.0f, 1.0f, 0.0001f },
                                { &sPercentageRange, 0.0f, 100.0f, 0.01f } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.range->start, c.start);
        EXPECT_EQ (c.range->end, c.end);
        EXPECT_EQ (c.range->interval, c.interval);
        EXPECT_EQ (c.range->skew, 1.0f);
        EXPECT_FALSE (c.range->symmetricSkew);
    }
}

//==============================================================================
TEST (SyncDivisions, TablesHoldAllThirtyFourDivisions)
{
    // namesWithBars matches names for the first 18 entries and takes the bar names from index 18
    // on, as the comparison in the loop shows.
    const char* expectedNames[] = { "1/64 t", "1/64", "1/32 t", "1/64 d", "1/32", "1/16 t", "1/32 d", "1/16", "1/8 t",
                                    "1/16 d", "1/8", "1/4 t", "1/8 d", "1/4", "1/2 t", "1/4 d", "1/2", "1/2 d", "1/1",
                                    "2/1", "3/1", "4/1", "5/1", "6/1", "7/1", "8/1", "9/1", "10/1", "11/1", "12/1",
                                    "13/1", "14/1", "15/1", "16/1" };
    const char* expectedBars[] = { "1 bars", "2 bars", "3 bars", "4 bar", "5 bars", "6 bars", "7 bars", "8 bars",
                                   "9 bars", "10 bars", "11 bars", "12 bars", "13 bars", "14 bars", "15 bars", "16 bars" };
    const double expectedFactors[] = { 1.0 / 24, 1.0 / 16, 1.0 / 12, 3.0 / 32, 1.0 / 8, 1.0 / 6, 3.0 / 16, 1.0 / 4,
                                       1.0 / 3, 3.0 / 8, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1, 4.0 / 3, 3.0 / 2, 2, 3,
                                       4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64 };

    ASSERT_EQ (sync_divisions::names.size(), 34);
    ASSERT_EQ (sync_divisions::namesWithBars.size(), 34);
    ASSERT_EQ (sync_divisions::factors.size(), 34u);
    EXPECT_EQ (sync_divisions::numFactors, 34);

    for (int i = 0; i < 34; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sync_divisions::names[i], expectedNames[i]);
        EXPECT_EQ (sync_divisions::namesWithBars[i], i < 18 ? expectedNames[i] : expectedBars[i - 18]);
        // The factors are stored in single precision, so each is compared with its double fraction
        // cast to float.
        EXPECT_EQ (sync_divisions::factors[(size_t) i], static_cast<float> (expectedFactors[i]));
        EXPECT_EQ (sync_divisions::syncFromValue (i, 0), expectedNames[i]);
    }

    // Exact single-precision values.
    EXPECT_EQ (sync_divisions::factors[0], 0.041666668f);
    EXPECT_EQ (sync_divisions::factors[8], 0.33333334f);
    EXPECT_EQ (sync_divisions::factors[14], 1.3333334f);

    // The named constants index into the same table, for example k1_8 picks the factor 0.5.
    EXPECT_EQ (sync_divisions::factors[sync_divisions::k1_8], 0.5f);
    EXPECT_EQ (sync_divisions::factors[sync_divisions::k1_1], 4.0f);
    EXPECT_EQ (sync_divisions::factors[sync_divisions::k16_1], 64.0f);
}

TEST (SyncDivisions, TextTruncatesTheValueAndIsEmptyOutsideTheTable)
{
    // The value is truncated before the lookup, so 13.7 reads entry 13, "1/4", and 21.9 reads
    // entry 21.
    EXPECT_EQ (sync_divisions::syncFromValue (13.7, 0), "1/4");
    EXPECT_EQ (sync_divisions::syncFromValueWithBars (18.0, 0), "1 bars");
    EXPECT_EQ (sync_divisions::syncFromValueWithBars (21.9, 0), "4 bar");
    EXPECT_EQ (sync_divisions::syncFromValue (-0.5, 0), "1/64 t"); // truncates towards zero

    // Anything outside 0 to 33, including NaN and infinity, gives empty text rather than an
    // out-of-range read.
    for (double outside : { -1.0, 34.0, 1.0e12, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity() })
    {
        EXPECT_EQ (sync_divisions::syncFromValue (outside, 0), "") << outside;
        EXPECT_EQ (sync_divisions::syncFromValueWithBars (outside, 0), "") << outside;
    }
}

//==============================================================================
TEST (FrequencyRange, IsExponentialBetweenItsEnds)
{
    // Interval 0 and skew 1 show that the exponential mapping comes from the range's own
    // conversion functions, not from skew.
    const auto range = makeFrequencyRange<float> (0.1f, 20.0f);
    EXPECT_EQ (range.start, 0.1f);
    EXPECT_EQ (range.end, 20.0f);
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_EQ (range.skew, 1.0f);

    // The midpoint of an exponential range is the geometric mean: sqrt (0.1 * 20) = sqrt (2),
    // about 1.414.
    const float middle = std::sqrt (0.1f * 20.0f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), middle, 1.0e-4f);
    EXPECT_NEAR (range.convertTo0to1 (middle), 0.5f, 1.0e-5f);
    EXPECT_NEAR (range.convertFrom0to1 (0.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (range.convertFrom0to1 (1.0f), 20.0f, 1.0e-4f);
    // Equal steps multiply by equal ratios.
    EXPECT_NEAR (range.convertFrom0to1 (0.75f) / range.convertFrom0to1 (0.5f),
                 range.convertFrom0to1 (0.5f) / range.convertFrom0to1 (0.25f), 1.0e-4f);

    // snapToLegalValue clamps to the bounds and leaves inner values unchanged.
    EXPECT_EQ (range.snapToLegalValue (0.05f), 0.1f);
    EXPECT_EQ (range.snapToLegalValue (30.0f), 20.0f);
    EXPECT_EQ (range.snapToLegalValue (3.0f), 3.0f);
}

TEST (FrequencyRange, DegenerateBoundsNeverGiveNaN)
{
    // Equal bounds, a zero start and a negative start are the cases where a logarithmic mapping
    // could divide by zero or take the log of a non-positive value.
    for (auto bounds : { std::pair { 100.0f, 100.0f }, std::pair { 0.0f, 100.0f }, std::pair { -5.0f, 100.0f } })
    {
        const auto range = makeFrequencyRange<float> (bounds.first, bounds.second);
        for (float p : { 0.0f, 0.5f, 1.0f })
        {
            EXPECT_FALSE (std::isnan (range.convertFrom0to1 (p)));
            EXPECT_FALSE (std::isnan (range.convertTo0to1 (p * 100.0f)));
        }
    }
}

TEST (ConvertFrom0To1, MapsEveryChannelInPlaceWithoutAllocating)
{
    float left[] = { 0.0f, 0.5f, 1.2f, -0.3f, std::numeric_limits<float>::quiet_NaN() };
    float right[] = { 1.0f, 0.25f, 0.75f, 2.0f, 0.5f };
    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, 5);

    {
        ScopedAllocationCounter counter;
        // With true, out-of-range inputs are clamped before mapping: 1.2 and 2.0 give 1, -0.3
        // gives -1, and NaN also ends at -1.
        convertFrom0To1<float> (block, sBipolarNormalisedRange, true);
        EXPECT_EQ (counter.getAllocations(), 0u);
    }

    const float expectedLeft[] = { -1.0f, 0.0f, 1.0f, -1.0f, -1.0f };
    // The bipolar range maps p to -1 + 2p, so 0.25 gives -0.5 and 0.75 gives 0.5.
    const float expectedRight[] = { 1.0f, -0.5f, 0.5f, 1.0f, 0.0f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (left[i], expectedLeft[i]) << i;
        EXPECT_FLOAT_EQ (right[i], expectedRight[i]) << i;
    }

    // Ranges with their own conversion functions and with skew.
    float values[] = { 0.5f, 0.25f };
    float* one[] = { values };
    const auto frequencies = makeFrequencyRange<float> (0.1f, 20.0f);
    {
        ScopedAllocationCounter counter;
        // A one-sample block covers only values[0]; 0.5 maps to the geometric midpoint sqrt (2).
        convertFrom0To1<float> (juce::dsp::AudioBlock<float> (one, 1, 1), frequencies, false);
        EXPECT_EQ (counter.getAllocations(), 0u);
    }
    EXPECT_NEAR (values[0], std::sqrt (2.0f), 1.0e-4f);

    const juce::NormalisableRange<float> skewed (0.0f, 100.0f, 0.0f, 0.5f);
    // The sub-block starting at sample 1 touches only values[1]: with skew 0.5, 0.25 maps to 100 *
    // 0.25 ^ (1 / 0.5) = 6.25.
    convertFrom0To1<float> (juce::dsp::AudioBlock<float> (one, 1, 2).getSubBlock (1), skewed, true);
    EXPECT_NEAR (values[1], 100.0f * 0.25f * 0.25f, 1.0e-3f);
}

} // namespace
