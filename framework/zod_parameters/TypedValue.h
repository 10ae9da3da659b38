#pragma once

// Reading a value that a user typed into a value box or a host gave as text: a number with the unit
// it carries ("10 s", "10s", "10 seconds", "1.5 kHz", "1.5k", "-6 dB", "50 %", "1/8 d", "3 beats",
// "2 bars", "x4"), in any case, with or without a space. Text that holds no finite number, or a unit
// of another kind, is refused: the caller keeps the value it had. The text a parameter shows is not
// affected.

#include <JuceHeader.h>

#include <functional>
#include <optional>

namespace zod::parameters
{

enum class ValueKind
{
    number,     // a plain number, no unit
    time,       // milliseconds; "ms" or "s"
    frequency,  // hertz; "Hz", "kHz" or "k"
    gain,       // decibels; "dB", and "off" where the parameter has an off value
    percentage, // the value 0..1 is typed as 0..100; "%"
    division,   // an index into the tempo divisions, typed as its name ("1/8 t", "4 bars")
    multiplier  // a power-of-two exponent, typed as "x4" or "/2"
};

struct ValueTextReader
{
    ValueKind kind = ValueKind::number;
    // The value that the text "off" stands for (a gain whose lowest value shows "off").
    std::optional<float> offValue;

    /** `shownText` is what the box shows for its current value: a bare number is read in the unit
        shown there ("25.00 s": seconds). Without it (a host's text) a bare number is in the base
        unit: ms, Hz, dB, %, a division's index, a multiplier's exponent. Out-of-range results are
        returned as they are; the caller's range clamps them. A bare time or frequency in a box
        showing seconds or kilohertz is read in the base unit when only that reading lies within
        `range` ("300" over "1.00 s" is 300 ms, "1500" over "1.2 khz" is 1500 Hz, "3" is 3 kHz).
        A bare whole N in a division box is "1/N", or "N/1" where `range` runs to whole notes
        past "1/1" (the timeline's lengths). */
    std::optional<float> read (const juce::String& text, const juce::String& shownText = {},
                               juce::Range<float> range = {}) const;
};

/** Float parameter whose typed text goes through its reader: hosts' generic editors and the
    sliders attached to it read units, and refused text leaves the value as it was. */
class TypedFloatParameter : public juce::AudioParameterFloat
{
public:
    TypedFloatParameter (const juce::ParameterID& id,
                         const juce::String& name,
                         juce::NormalisableRange<float> range,
                         float defaultValue,
                         const juce::AudioParameterFloatAttributes& attributes,
                         ValueTextReader reader);

    const ValueTextReader& getReader() const noexcept { return reader; }

    /** The typed text as a value of the parameter's range, read in the unit that `shownText` shows;
        nothing when the text is refused. */
    std::optional<float> readTypedText (const juce::String& text, const juce::String& shownText) const;

private:
    float getValueForText (const juce::String& text) const override;

    const ValueTextReader reader;
};

/** Makes the slider attached to `parameter` read typed text in the unit that the parameter shows
    for the slider's current value. Refused text keeps the slider's value. Call after attaching. */
void readTypedTextThroughParameter (juce::Slider& slider, juce::RangedAudioParameter& parameter);

/** The same for a slider that holds positions 0..1 of `range` and shows its values with `toText`
    (the mapping matrix's minimum and maximum boxes). */
void readTypedTextAsPosition (juce::Slider& slider,
                              const juce::NormalisableRange<float>& range,
                              std::function<juce::String (float, int)> toText,
                              ValueTextReader reader);

} // namespace zod::parameters
