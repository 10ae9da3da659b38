#pragma once

// House typefaces, decoded from the embedded font files once per process.

#include <JuceHeader.h>

juce::Font getNexaBold();
juce::Font getH1Font();               // Nexa Bold 16 pt, kerning 0.03: title toggles
juce::Font getInterMedium();
// Extra kerning of the label fonts.
constexpr float labelsKerning = 0.02f;

juce::Font getLabelsFont();           // Inter Medium 13 pt, kerning 0.02: title strips, labels
juce::Font getLabelsMButtonsFont();   // Inter SemiBold 13 pt, kerning 0.02: buttons, menus, values
juce::Font getInterBoldItalic();
juce::Font getAlmoni();
