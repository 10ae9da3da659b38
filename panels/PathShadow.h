#pragma once

// Soft shadow of a path: a blurred mask of the path drawn in one colour.

#include <JuceHeader.h>

// Draws the shadow of `path`, moved by `offset`, onto `g` in `colour`. The mask covers only the
// path's bounds plus the blur margin, clipped to what `g` can show; a radius of 0 or less draws
// nothing.
void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset);
