#pragma once

// Helpers that the look-and-feel's drawing files share: component-property readers, strokes and
// the measures more than one kind of widget uses.

#include <JuceHeader.h>
#include "framework/zod_gui/Colours.h"

namespace lnf
{
// The strip a small title takes off the bottom of a widget.
constexpr int smallTitleStripHeight = 11;
constexpr float menuCorner = 12.0f;

inline juce::Colour whiteAt (float alpha)
{
    return colors::mainControl.withAlpha (alpha);
}

inline bool flag (const juce::Component& c, const juce::Identifier& key, bool fallback = false)
{
    return (bool) c.getProperties().getWithDefault (key, fallback);
}

inline int intProperty (const juce::Component& c, const juce::Identifier& key, int fallback)
{
    return (int) c.getProperties().getWithDefault (key, fallback);
}

inline double numberProperty (const juce::Component& c, const juce::Identifier& key, double fallback)
{
    return (double) c.getProperties().getWithDefault (key, fallback);
}

/** 7 px off the bottom of an area taller than 43 px, else 3 (never more than its height). */
inline void trimBottom (juce::Rectangle<int>& area)
{
    area.removeFromBottom (area.getHeight() > 43 ? 7 : 3);
}

inline juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace lnf
