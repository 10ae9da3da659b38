#pragma once

// The icon set the look-and-feel drawing tests hand to the look-and-feel, and their colour test.

#include <JuceHeader.h>
#include "widgets/DrawableHolder.h"

namespace editor_test
{
inline DrawableHolder& icons()
{
    static DrawableHolder holder;
    return holder;
}

inline bool isBlue (juce::Colour c) { return c.getAlpha() > 40 && c.getBlue() > c.getRed() + 40; }
} // namespace editor_test
