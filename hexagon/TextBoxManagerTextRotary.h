#pragma once

#include <JuceHeader.h>

// Lets the user type a value into a text rotary slider: a double-click on the slider (or on anything inside it)
// opens an editable text box below it. The slider's own double-click reset is switched off, so that opening the
// box never changes the value. Its owner destroys it before the slider.
class TextBoxManagerTextRotary : public juce::MouseListener
{
public:
    // The text box is this much less high than the slider.
    static constexpr int heightReduction = 16;

    explicit TextBoxManagerTextRotary (juce::Slider& sliderToServe);
    ~TextBoxManagerTextRotary() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::Slider& slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBoxManagerTextRotary)
};
