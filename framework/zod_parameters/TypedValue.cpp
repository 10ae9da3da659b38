#include "framework/zod_parameters/TypedValue.h"

#include "framework/zod_parameters/ValueText.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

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

bool unitIsOneOf (const juce::String& unit, std::initializer_list<const char*> names)
{
    for (auto* name : names)
        if (unit == name)
            return true;
    return false;
}

// Whether a value lies within the range; an empty range (no range known) holds every value.
bool within (juce::Range<float> range, double value)
{
    return range.isEmpty() || (value >= range.getStart() && value <= range.getEnd());
}

// A bare number is read in the unit the box shows, unless only its reading in the base unit lies
// within the range: "300" over "1.00 s" is 300 ms, not 300 s clamped to the top.
double inShownOrBaseUnit (double number, double shownUnitFactor, juce::Range<float> range)
{
    const auto inShownUnit = number * shownUnitFactor;
    if (! within (range, inShownUnit) && within (range, number))
        return number;
    return inShownUnit;
}

std::optional<float> readTime (const NumberAndUnit& n, const juce::String& shownText, juce::Range<float> range)
{
    if (isBare (n))
    {
        const auto shown = withoutBlanks (shownText);
        const bool seconds = shown.endsWith ("s") && ! shown.endsWith ("ms");
        return finiteValue (seconds ? inShownOrBaseUnit (n.number, 1000.0, range) : n.number);
    }

    if (unitIsOneOf (n.unit, { "ms", "msec", "msecs", "millisecond", "milliseconds" }))
        return finiteValue (n.number);
    if (unitIsOneOf (n.unit, { "s", "sec", "secs", "second", "seconds" }))
        return finiteValue (n.number * 1000.0);
    return {};
}

std::optional<float> readFrequency (const NumberAndUnit& n, const juce::String& shownText, juce::Range<float> range)
{
    if (isBare (n))
    {
        const bool kilohertz = withoutBlanks (shownText).endsWith ("khz");
        return finiteValue (kilohertz ? inShownOrBaseUnit (n.number, 1000.0, range) : n.number);
    }
    if (unitIsOneOf (n.unit, { "hz", "hertz" }))
        return finiteValue (n.number);
    if (unitIsOneOf (n.unit, { "khz", "k", "kilohertz" }))
        return finiteValue (n.number * 1000.0);
    return {};
}

std::optional<float> readGain (const NumberAndUnit& n)
{
    if (isBare (n) || unitIsOneOf (n.unit, { "db", "decibel", "decibels" }))
        return finiteValue (n.number);
    return {};
}

std::optional<float> readPercentage (const NumberAndUnit& n)
{
    if (isBare (n) || unitIsOneOf (n.unit, { "%", "percent" }))
        return finiteValue (n.number * 0.01);
    return {};
}

// The index of a division named by the text: "1/8 t", "1/4d", "1/4 triplet", "1/8 dotted", "1/1".
std::optional<float> divisionNamed (const juce::String& text)
{
    auto wanted = withoutBlanks (text);
    for (const auto& [longName, mark] : { std::pair { "triplets", "t" }, std::pair { "triplet", "t" },
                                          std::pair { "dotted", "d" }, std::pair { "dot", "d" } })
        if (wanted.endsWith (longName))
            wanted = wanted.dropLastCharacters ((int) std::strlen (longName)) + mark;

    for (int i = 0; i < sync_divisions::names.size(); ++i)
        if (wanted == withoutBlanks (sync_divisions::names[i]))
            return (float) i;
    return {};
}

// The index of the division that lasts `beats` quarter notes ("3 beats" is "1/2 d", "2 bars" "2/1").
std::optional<float> divisionLasting (double beats)
{
    const auto& factors = sync_divisions::factors;
    for (size_t i = 0; i < factors.size(); ++i)
        if (std::abs ((double) factors[i] - beats) <= 1.0e-4 * beats)
            return (float) i;
    return {};
}

std::optional<float> readDivision (const juce::String& text, const juce::String& shownText, juce::Range<float> range)
{
    if (auto index = divisionNamed (text))
        return index;

    const auto n = splitTypedText (text);
    if (! n.has_value())
        return {};

    if (! isBare (*n))
    {
        if (unitIsOneOf (n->unit, { "bar", "bars" }))
            return divisionLasting (4.0 * n->number);
        if (unitIsOneOf (n->unit, { "beat", "beats" }))
            return divisionLasting (n->number);
        return {};
    }

    // A host's bare number is the index.
    if (shownText.isEmpty())
        return finiteValue (n->number);

    if (n->number != std::floor (n->number) || n->number < 1.0)
        return {};

    // In a box whose divisions run to whole notes ("4/1", the timeline's lengths) a bare N is N/1,
    // and a count past the longest is the longest; elsewhere "8" is "1/8".
    const auto count = juce::String ((juce::int64) juce::jmin (n->number, 1.0e6));
    const bool wholeNotes = ! range.isEmpty() && range.getEnd() >= (float) sync_divisions::k2_1;
    if (wholeNotes)
    {
        if (n->number > (double) (sync_divisions::numFactors - sync_divisions::k1_1))
            return (float) (sync_divisions::numFactors - 1);
        return divisionNamed (count + "/1");
    }
    return divisionNamed ("1/" + count);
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
        return readDivision (text, shownText, range);
    if (kind == ValueKind::multiplier)
        return readMultiplier (text, shownText);

    const auto n = splitTypedText (text);
    if (! n.has_value())
        return {};

    switch (kind)
    {
        case ValueKind::time:       return readTime (*n, shownText, range);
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

        const auto wanted = range.snapToLegalValue (juce::jlimit (range.start, range.end, *value));
        const auto position = (double) range.convertTo0to1 (wanted);

        // The slider keeps its positions on steps. Where the step nearest the typed value shows
        // another text, a neighbouring step that shows as the value does is taken: "500 Hz" typed
        // shows "500 Hz", not the "499 Hz" of the step just below it.
        const auto step = slider.getInterval();
        if (toText && step > 0.0)
        {
            const auto typedText = toText (wanted, 0);
            const auto showsTyped = [&] (double p)
            { return p >= 0.0 && p <= 1.0 && toText (range.convertFrom0to1 ((float) p), 0) == typedText; };
            const auto nearest = std::round (position / step) * step;
            if (! showsTyped (nearest))
                for (const auto candidate : { nearest - step, nearest + step })
                    if (showsTyped (candidate))
                        return candidate;
        }
        return position;
    };
}

} // namespace zod::parameters
