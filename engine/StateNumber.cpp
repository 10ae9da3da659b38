/*
 * Checks text against a strict plain-number form before handing it to JUCE's double parser. On top
 * of that reader it builds float parameter checks, flag reading and doubles written so that they
 * round-trip through text.
 */
#include "engine/StateNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace restored
{
namespace
{
    constexpr int maximumLength = 64;
    constexpr int maximumExponentDigits = 4;

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    bool isPlainNumber (const juce::String& text) noexcept
    {
        if (text.isEmpty() || text.length() > maximumLength)
            return false;

        auto p = text.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;

        // How the framework writes a non-finite double.
        if (p.compareIgnoreCase (juce::CharPointer_ASCII ("nan")) == 0 || p.compareIgnoreCase (juce::CharPointer_ASCII ("inf")) == 0)
            return true;

        int digits = 0;
        while (isDigit (*p))
        {
            ++p;
            ++digits;
        }

        if (*p == '.')
        {
            ++p;
            while (isDigit (*p))
            {
                ++p;
                ++digits;
            }
        }

        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;

            if (! isDigit (*p))
                return false;

            // Leading zeros of the exponent don't count, so "1e-0005" passes while "1e12345" fails
            // at its fifth significant digit.
            while (*p == '0')
                ++p;

            int significant = 0;
            while (isDigit (*p))
            {
                ++p;
                if (++significant > maximumExponentDigits)
                    return false;
            }
        }

        // Anything left after the number, such as a space or a unit, rejects the text.
        return p.isEmpty();
    }
} // namespace

std::optional<double> readNumber (const juce::var& value) noexcept
{
    // Numeric and boolean vars convert directly, so true gives 1.0.
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    if (! value.isString())
        return std::nullopt;

    const auto& text = value.toString();
    if (! isPlainNumber (text))
        return std::nullopt;

    // Within the checked form the framework's parser is safe, and gives the value a restore will see.
    auto p = text.getCharPointer();
    return juce::CharacterFunctions::readDoubleValue (p);
}

bool isParameterValue (const juce::var& value) noexcept
{
    const auto number = readNumber (value);
    // NaN, the infinities and anything beyond the largest float are refused, so a float cast of
    // the result stays finite.
    return number.has_value() && std::isfinite (*number) && std::abs (*number) <= (double) std::numeric_limits<float>::max();
}

bool readFlag (const juce::var& value) noexcept
{
    if (! value.isString())
        return value.isBool() || value.isInt() || value.isInt64() || value.isDouble() ? (bool) value : false;

    const auto text = value.toString().trim();
    if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
        return true;

    const auto number = readNumber (text);
    // For example, "0.5" reads false and "-2" reads true: only a magnitude of at least 1 counts,
    // after surrounding spaces are trimmed.
    return number.has_value() && std::abs (*number) >= 1.0;
}

juce::var exactNumber (double value)
{
    const juce::var asDouble (value);
    // The double var is kept when its own text reads back to the same value. Otherwise
    // std::to_chars writes the shortest text that does, which fits in 32 characters.
    if (! std::isfinite (value) || readNumber (asDouble.toString()) == value)
        return asDouble;

    char text[32];
    const auto written = std::to_chars (std::begin (text), std::end (text), value);
    return juce::String (text, (size_t) (written.ptr - text));
}
} // namespace restored
