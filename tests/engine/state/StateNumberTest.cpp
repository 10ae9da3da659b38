// Numbers read back from saved text: only plain decimal numbers pass, so hostile text never reaches
// the framework's parser; parameter values must also fit a float.
#include <gtest/gtest.h>

#include "engine/StateNumber.h"

#include <cmath>
#include <limits>

namespace
{
// The value is checked only when the text is well formed.
struct TextCase
{
    const char* text;
    bool wellFormed;
    double value; // when well formed
};

// A run of "1" digits of the given length, to test the length limit on number text.
juce::String longNumber (int length)
{
    return juce::String::repeatedString ("1", length);
}
} // namespace

TEST (StateNumber, OnlyPlainDecimalTextIsANumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Leading and trailing dots, signs, exponents and the inf spelling are accepted. Blanks, hex,
    // commas, words, bare signs or dots, and exponents too large for the parser are refused.
    const TextCase cases[] = {
        { "0.5", true, 0.5 },
        { "-12.5", true, -12.5 },
        { "+3", true, 3.0 },
        { ".5", true, 0.5 },
        { "3.", true, 3.0 },
        { "1e-05", true, 1.0e-5 },
        { "3.0e+06", true, 3.0e6 },
        { "2E3", true, 2000.0 },
        { "1e00000007", true, 1.0e7 },   // leading zeros of the exponent do not count
        { "1e400", true, inf },          // well formed, too large for a double
        { "-1e-400", true, -0.0 },
        { "0.30000001192092896", true, 0.30000001192092896 },
        { "1e99999999999", false, 0 },   // the exponent that overflows the framework's parser
        { "1e-2147483649", false, 0 },
        { "1e12345", false, 0 },
        { "", false, 0 },
        { " 0.5", false, 0 },
        { "0.5 ", false, 0 },
        { "0.5abc", false, 0 },
        { "abc", false, 0 },
        { "-inf", true, -inf },          // the framework's own spelling of non-finite doubles
        { "INF", true, inf },
        { "nanx", false, 0 },
        { "infinity", false, 0 },
        { "-", false, 0 },
        { ".", false, 0 },
        { "e5", false, 0 },
        { "1e", false, 0 },
        { "1e+", false, 0 },
        { "--1", false, 0 },
        { "0x10", false, 0 },
        { "1,5", false, 0 },
        { "true", false, 0 },
    };

    // NaN is checked on its own because NaN never equals itself, so EXPECT_EQ cannot compare it.
    EXPECT_TRUE (std::isnan (restored::readNumber ("nan").value_or (0.0)));
    EXPECT_TRUE (std::isnan (restored::readNumber ("-NaN").value_or (0.0)));

    for (const auto& c : cases)
    {
        const auto number = restored::readNumber (juce::var (c.text));
        // ASSERT stops the case before an empty optional would be dereferenced.
        ASSERT_EQ (number.has_value(), c.wellFormed) << '"' << c.text << '"';
        if (c.wellFormed)
            EXPECT_EQ (*number, c.value) << c.text;
    }

    // 64 digits pass and 65 do not, however plain the text.
    EXPECT_TRUE (restored::readNumber (longNumber (64)).has_value());
    EXPECT_FALSE (restored::readNumber (longNumber (65)).has_value());
    EXPECT_FALSE (restored::readNumber (longNumber (100000)).has_value());
}

TEST (StateNumber, NumericVarsPassAndOtherKindsDoNot)
{
    // Ints, 64-bit ints, doubles and bools are numbers (true reads as 1); a void var and an array
    // are not.
    EXPECT_EQ (restored::readNumber (3).value_or (-1.0), 3.0);
    // 2^40 is beyond int, so this exercises the 64-bit path.
    EXPECT_EQ (restored::readNumber ((juce::int64) 1 << 40).value_or (-1.0), std::ldexp (1.0, 40));
    EXPECT_EQ (restored::readNumber (2.5).value_or (-1.0), 2.5);
    EXPECT_EQ (restored::readNumber (true).value_or (-1.0), 1.0);
    EXPECT_FALSE (restored::readNumber (juce::var()).has_value());
    EXPECT_FALSE (restored::readNumber (juce::var (juce::Array<juce::var> { 1, 2 })).has_value());
}

TEST (StateNumber, ExactNumbersReadBackFromTheirTextAsTheSameDouble)
{
    // Written as a file writes them (the var's text), read back as a restore reads them.
    const struct
    {
        double value;
        bool staysADouble; // the framework's own text keeps it, so files written before read the same
    } cases[] = {
        { 48000.0, true }, { 44100.0, true }, { 96000.0, true }, { 0.5, true }, { -3.25, true }, { (double) 480.6f, true },
        { std::nextafter (44100.0, 1.0e9), true }, { 1.0e-300, true },
        { 480.6000000238418579, false }, { 0.1 + 0.2, false }, { 1.7976931348623157e308, false },
    };

    for (const auto& c : cases)
    {
        // Values whose default text would not come back exactly no longer stay a double var. Each
        // case must read back identically both through its text and from the var directly.
        const auto stored = restored::exactNumber (c.value);
        EXPECT_EQ (stored.isDouble(), c.staysADouble) << stored.toString();
        const auto back = restored::readNumber (juce::var (stored.toString()));
        ASSERT_TRUE (back.has_value()) << stored.toString();
        EXPECT_EQ (*back, c.value) << stored.toString();
        EXPECT_EQ (restored::readNumber (stored).value_or (0.0), c.value);
    }

    // Non-finite values keep the framework's own form.
    EXPECT_TRUE (restored::exactNumber (std::numeric_limits<double>::infinity()).isDouble());
}

TEST (StateNumber, ParameterValuesMustFitAFloat)
{
    const auto floatMax = (double) std::numeric_limits<float>::max();
    // The limit is the float maximum, about 3.4028235e38: 3.4e38 is inside it and 3.5e38 is not.
    // NaN, infinities and unreadable text are refused whether given as text or as doubles.
    EXPECT_TRUE (restored::isParameterValue ("3.4e38"));
    EXPECT_TRUE (restored::isParameterValue (-floatMax));
    EXPECT_TRUE (restored::isParameterValue ("-0.0"));
    EXPECT_FALSE (restored::isParameterValue ("3.5e38"));
    EXPECT_FALSE (restored::isParameterValue ("1e400"));
    EXPECT_FALSE (restored::isParameterValue (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE (restored::isParameterValue (std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (restored::isParameterValue ("1e99999999999"));
    EXPECT_FALSE (restored::isParameterValue ("nan"));
    EXPECT_FALSE (restored::isParameterValue ("-inf"));
}

TEST (StateNumber, FlagsReadAsTheFrameworkReadsThemWithoutItsParser)
{
    // Nonzero numeric text is true, and "true" and "yes" are true in any case and with blanks
    // around them. The text "0.5" reads false while the double 0.5 reads true, and overflowing or
    // unknown text reads false.
    const std::pair<juce::var, bool> cases[] = {
        { "1", true },   { "0", false },    { "2", true },        { "0.5", false }, { "-1", true },
        { "true", true }, { "TRUE", true }, { " yes ", true },    { "false", false }, { "no", false },
        { "1e99999999999", false },         { "junk", false },    { "", false },
        { true, true },  { false, false },  { 0.5, true },        { 0, false },     { juce::var(), false },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (restored::readFlag (value), expected) << value.toString();
}
