#pragma once

// Typefaces that only the preset bar and browser use; each is decoded once per process.

#include <JuceHeader.h>

juce::Font getLabelsBoldFont();     // Inter Bold 13 pt, kerning 0.02: selected and hovered names
juce::Font getPresetLabelsSmall();  // Inter SemiBold 9 pt, kerning 0.06: column headings
juce::Font getPresetBarFont();      // Nexa Regular 16 pt, kerning 0.03: the preset bar's name
