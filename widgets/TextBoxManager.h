#pragma once

#include <JuceHeader.h>

/** Makes a slider's text box show the slider's name at rest, and its value with its unit while
    the mouse is over the slider (or its text box) or drags it.

    It works only through the slider's value-to-text function, which it wraps once when made, and
    the slider's text-value suffix, which it empties at rest and restores while hovered. The
    wrapper holds the slider and the previous function, never the manager, so the slider may
    outlive the manager; the manager must not outlive the slider. */
class TextBoxManager : public juce::MouseListener
{
public:
    explicit TextBoxManager (juce::Slider& slider);

    /** Stops listening to the slider. The wrapper stays installed and the suffix as it is. */
    ~TextBoxManager() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    void showUnit (bool shouldShow);

    juce::Slider& slider;
    // A space and the unit the slider had when the manager was made (its own leading spaces dropped).
    juce::String suffix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBoxManager)
};
