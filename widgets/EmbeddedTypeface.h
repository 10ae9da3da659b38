#pragma once

#include <JuceHeader.h>

// A typeface decoded from font data the program carries, through FreeType as JUCE 7.0.5's own Linux
// typeface decodes such data: the same outlines, advances, ascent and kerning, so text looks the same.
// Unlike JUCE's, it needs no list of the system's fonts. JUCE builds that list before its first
// typeface of any kind by opening every font file installed, which on a desktop with thousands of
// them takes a second or more, and it did so as the first editor opened.
// Null when FreeType cannot read the data.
juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t dataSize);
