#include "framework/zod_parameters/TypedValue.h"

#include "framework/zod_parameters/ValueText.h"

#include <cmath>

namespace zod::parameters
{

namespace
{
struct NumberAndUnit
{
    double number = 0.0;
    juce::String unit; // lower case, without blanks
};

juce::String withoutBlanks (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n").toLowerCase();
}

// A leading number (sign, digits with an optional point or comma, an optional exponent) and what
// follows it. Nothing when there is no digit, or when the number is not finite ("1e400").
std::optional<NumberAndUnit> splitTypedText (const juce::String& typed)
{
    auto text = typed.trim().replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-"); // U+2212 minus
    const auto s = text.toStdString();
    size_t i = 0;

    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    const auto isDigit = [&s] (size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    size_t digits = 0;

    while (isDigit (i))
        ++i, ++digits;

    // A decimal comma counts as a point.
    if (i < s.size() && (s[i] == '.' || s[i] == ','))
    {
        ++i;
        while (isDigit (i))
            ++i, ++digits;
    }

    if (digits == 0)
        return {};

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        auto k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (isDigit (k))
        {
            while (isDigit (k))
                ++k;
            i = k;
        }
    }

    const auto numberText = juce::String (s.substr (0, i)).replaceCharacter (',', '.');
    NumberAndUnit result;
    result.number = numberText.getDoubleValue();
    // JUCE's reader saturates rather than overflowing: an exponent that far out is no value.
    if (! std::isfinite (result.number) || std::abs (result.number) > 1.0e30)
        return {};

    result.unit = withoutBlanks (juce::String (s.substr (i)));
    return result;
}

bool isBare (const NumberAndUnit& n) { return n.unit.isEmpty(); }

std::optional<float> finiteValue (double value)
{
    if (! std::isfinite (value))
        return {};
    return (float) value;
}

std::optional<float> readTime (const NumberAndUnit& n, const juce::String& shownText)
{
    static const std::pair<const char*, double> units[] = { { "ms", 1.0 }, { "msec", 1.0 }, { "s", 1000.0 },
                                                            { "sec", 1000.0 }, { "secs", 1000.0 } };
    if (isBare (n))
    {
        const auto shown = withoutBlanks (shownText);
        const bool seconds = shown.endsWith ("s") && ! shown.endsWith ("ms");
        return finiteValue (n.number * (seconds ? 1000.0 : 1.0));
    }

    for (const auto& [unit, factor] : units)
        if (n.unit == unit)
            return finiteValue (n.number * factor);
    return {};
}

std::optional<float> readFrequency (const NumberAndUnit& n, const juce::String& shownText, juce::Range<float> range)
{
    if (isBare (n))
    {
        if (! withoutBlanks (shownText).endsWith ("khz"))
            return finiteValue (n.number);

        // Kilohertz and hertz differ by a thousand: a number that only makes sense in hertz is hertz.
        const auto within = [range] (double f) { return f >= range.getStart() && f <= range.getEnd(); };
        const auto kilohertz = n.number * 1000.0;
        if (! range.isEmpty() && ! within (kilohertz) && within (n.number))
            return finiteValue (n.number);
        return finiteValue (kilohertz);
    }
    if (n.unit == "hz")
        return finiteValue (n.number);
    if (n.unit == "khz" || n.unit == "k")
        return finiteValue (n.number * 1000.0);
    return {};
}

std::optional<float> readGain (const NumberAndUnit& n)
{
    if (isBare (n) || n.unit == "db")
        return finiteValue (n.number);
    return {};
}

std::optional<float> readPercentage (const NumberAndUnit& n)
{
    if (isBare (n) || n.unit == "%")
        return finiteValue (n.number * 0.01);
    return {};
}

// The index of a division named by the text: "1/8 t", "1/4d", "1/1", "4 bars" or "4 bar".
std::optional<float> divisionNamed (const juce::String& text)
{
    const auto wanted = withoutBlanks (text);
    for (int i = 0; i < sync_divisions::names.size(); ++i)
    {
        if (wanted == withoutBlanks (sync_divisions::names[i]))
            return (float) i;

        const auto bars = withoutBlanks (sync_divisions::namesWithBars[i]);
        if (bars.endsWith ("bar") || bars.endsWith ("bars"))
        {
            const auto count = bars.upToFirstOccurrenceOf ("bar", false, false);
            if (wanted == count + "bar" || wanted == count + "bars")
                return (float) i;
        }
    }
    return {};
}

std::optional<float> readDivision (const juce::String& text, const juce::String& shownText)
{
    if (auto index = divisionNamed (text))
        return index;

    const auto n = splitTypedText (text);
    if (! n.has_value() || ! isBare (*n))
        return {};

    // A host's bare number is the index; in a box showing divisions, "8" means "1/8".
    if (shownText.isEmpty())
        return finiteValue (n->number);

    if (n->number != std::floor (n->number) || n->number < 1.0)
        return {};
    return divisionNamed ("1/" + juce::String ((juce::int64) n->number));
}

// A factor typed as "x4", "4x" or "/2" (or, in a box showing factors, a bare "4") as the nearest
// power-of-two exponent.
std::optional<float> readMultiplier (const juce::String& typed, const juce::String& shownText)
{
    auto text = withoutBlanks (typed).replace (juce::CharPointer_UTF8 ("\xc3\x97"), "x"); // multiplication sign
    bool divide = false, factor = false;

    if (text.startsWithChar ('x') || text.startsWithChar ('*'))
        text = text.substring (1), factor = true;
    else if (text.startsWithChar ('/'))
        text = text.substring (1), factor = divide = true;
    else if (text.endsWithChar ('x'))
        text = text.dropLastCharacters (1), factor = true;

    const auto n = splitTypedText (text);
    if (! n.has_value() || ! isBare (*n))
        return {};

    if (! factor && shownText.isEmpty())
        return finiteValue (n->number);

    if (! (n->number > 0.0))
        return {};
    const auto exponent = std::round (std::log2 (n->number));
    return finiteValue (divide ? -exponent : exponent);
}
} // namespace

std::optional<float> ValueTextReader::read (const juce::String& text, const juce::String& shownText,
                                            juce::Range<float> range) const
{
    if (offValue.has_value() && text.trim().equalsIgnoreCase ("off"))
        return offValue;

    if (kind == ValueKind::division)
        return readDivision (text, shownText);
    if (kind == ValueKind::multiplier)
        return readMultiplier (text, shownText);

    const auto n = splitTypedText (text);
    if (! n.has_value())
        return {};

    switch (kind)
    {
        case ValueKind::time:       return readTime (*n, shownText);
        case ValueKind::frequency:  return readFrequency (*n, shownText, range);
        case ValueKind::gain:       return readGain (*n);
        case ValueKind::percentage: return readPercentage (*n);
        case ValueKind::number:
        case ValueKind::division:
        case ValueKind::multiplier: break;
    }
    return isBare (*n) ? finiteValue (n->number) : std::nullopt;
}

//==============================================================================
TypedFloatParameter::TypedFloatParameter (const juce::ParameterID& id,
                                          const juce::String& name,
                                          juce::NormalisableRange<float> range,
                                          float defaultValue,
                                          const juce::AudioParameterFloatAttributes& attributes,
                                          ValueTextReader readerToUse)
    : juce::AudioParameterFloat (id, name, range, defaultValue, attributes), reader (std::move (readerToUse))
{
}

std::optional<float> TypedFloatParameter::readTypedText (const juce::String& text, const juce::String& shownText) const
{
    const auto value = reader.read (text, shownText, { range.start, range.end });
    if (! value.has_value())
        return {};
    return range.snapToLegalValue (juce::jlimit (range.start, range.end, *value));
}

float TypedFloatParameter::getValueForText (const juce::String& text) const
{
    if (const auto value = readTypedText (text, {}))
        return convertTo0to1 (*value);

    // Refused: the host is given the value the parameter has.
    return static_cast<const juce::AudioProcessorParameter&> (*this).getValue();
}

//==============================================================================
void readTypedTextThroughParameter (juce::Slider& slider, juce::RangedAudioParameter& parameter)
{
    auto* typed = dynamic_cast<TypedFloatParameter*> (&parameter);
    if (typed == nullptr)
        return;

    slider.valueFromTextFunction = [&slider, typed] (const juce::String& text)
    {
        const auto current = slider.getValue();
        const auto& asParameter = static_cast<const juce::AudioProcessorParameter&> (*typed);
        const auto shown = asParameter.getText (typed->convertTo0to1 ((float) current), 0);
        if (const auto value = typed->readTypedText (text, shown))
            return (double) *value;
        return current;
    };
}

void readTypedTextAsPosition (juce::Slider& slider,
                              const juce::NormalisableRange<float>& range,
                              std::function<juce::String (float, int)> toText,
                              ValueTextReader reader)
{
    slider.valueFromTextFunction = [&slider, range, toText = std::move (toText), reader] (const juce::String& text)
    {
        const auto current = slider.getValue();
        const auto shown = toText ? toText (range.convertFrom0to1 ((float) current), 0) : juce::String();
        const auto value = reader.read (text, shown.isEmpty() ? juce::String ("0") : shown, { range.start, range.end });
        if (! value.has_value())
            return current;
        return (double) range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, *value)));
    };
}

} // namespace zod::parameters
