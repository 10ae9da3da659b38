#pragma once

#include <JuceHeader.h>

// The hexagon's idle-value slider. Its left strip (at most 100 px wide) only takes clicks inside the
// triangle whose apex is at the left middle and whose base is the strip's right edge, so neighbouring
// sliders laid out as spokes do not steal each other's clicks.
class IdleValueSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    bool hitTest (int x, int y) override;
};
