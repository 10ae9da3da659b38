/*
 * Each of the three edit-ending callbacks runs the Label base handling first, then queues the
 * slider's switch to no text box for a later message-loop turn.
 */
#include "widgets/TextSliderLabel.h"

TextSliderLabel::TextSliderLabel (juce::Slider& s) : juce::Label ({}, {}), slider (s) {}

void TextSliderLabel::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    juce::Label::textEditorReturnKeyPressed (textEditor);
    hideTextBoxLater();
}

void TextSliderLabel::textEditorEscapeKeyPressed (juce::TextEditor& textEditor)
{
    juce::Label::textEditorEscapeKeyPressed (textEditor);
    hideTextBoxLater();
}

void TextSliderLabel::textEditorFocusLost (juce::TextEditor& textEditor)
{
    juce::Label::textEditorFocusLost (textEditor);
    hideTextBoxLater();
}

void TextSliderLabel::hideTextBoxLater()
{
    // Goes null if the slider is deleted before the queued call runs, and the switch is then
    // skipped.
    juce::Component::SafePointer<juce::Slider> target (&slider);
    juce::MessageManager::callAsync ([target]
    {
        if (auto* s = target.getComponent())
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    });
}
