#pragma once

#include <JuceHeader.h>

/** The editable text box of a text rotary. When its edit ends (Return, Escape or focus loss) the
    edit is committed or discarded first, then the slider goes back to drawing its value itself. */
class TextSliderLabel : public juce::Label
{
public:
    explicit TextSliderLabel (juce::Slider& slider);

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    // The slider deletes this label when its text box goes, so the switch waits for the message loop.
    void hideTextBoxLater();

    juce::Slider& slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSliderLabel)
};
