#pragma once

#include <JuceHeader.h>

#include <optional>

// Numbers read back from a saved state or a preset file, where every value arrives as text.
// juce::var's own conversion accepts any text and overflows a signed int on a long exponent, so
// hostile text must never reach it. This accepts only a plain decimal number of at most 64
// characters: an optional sign, digits with an optional point, an optional exponent of at most
// four significant digits ("-12.5", ".5", "3.", "1e-05", "3.0e+06"), nothing around it; or "nan"
// and "inf" with an optional sign, as the framework writes non-finite doubles. Numeric and boolean
// vars are taken as they are.
namespace restored
{
// The number, or nothing for malformed text or a var of another kind. A well-formed number too
// large for a double reads as an infinity.
std::optional<double> readNumber (const juce::var& value) noexcept;

// True when the value is a number that a float parameter can hold.
bool isParameterValue (const juce::var& value) noexcept;

// A flag as juce::var reads one: a boolean or number var is true when not zero; text is true for
// "true" or "yes" in any case and for a plain number whose whole part is not zero; anything else
// is false.
bool readFlag (const juce::var& value) noexcept;

// A double to store where it may be written as text (a preset file). The framework writes a double
// with at most 16 significant digits, which not every double survives: such a value is stored as
// its shortest exact text instead, and a value the framework's text keeps stays a double.
juce::var exactNumber (double value);
} // namespace restored
