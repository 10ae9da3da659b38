#include "widgets/TextBoxManager.h"
#include "framework/zod_gui/ComponentProperties.h"

TextBoxManager::TextBoxManager (juce::Slider& s) : slider (s)
{
    slider.addMouseListener (this, true);
    // One space before the unit, also where the slider's suffix already begins with one.
    suffix = " " + slider.getTextValueSuffix().trimStart();

    slider.textFromValueFunction = [target = &slider, previous = slider.textFromValueFunction] (double value)
    {
        if (previous != nullptr && target->isEnabled() && target->isMouseOverOrDragging (true))
            return previous (value);
        return target->getName();
    };

    showUnit (false);
}

TextBoxManager::~TextBoxManager()
{
    slider.removeMouseListener (this);
}

void TextBoxManager::showUnit (bool shouldShow)
{
    slider.setTextValueSuffix (shouldShow ? suffix : juce::String());
    slider.updateText();
}

void TextBoxManager::mouseEnter (const juce::MouseEvent&)
{
    if (slider.isEnabled())
        showUnit (true);
}

void TextBoxManager::mouseDrag (const juce::MouseEvent&)
{
    showUnit (true);
}

void TextBoxManager::mouseExit (const juce::MouseEvent& event)
{
    // Leaving the text box for the editor it opens inside itself is not leaving the slider.
    if (auto* origin = event.originalComponent)
        if (static_cast<bool> (origin->getProperties().getWithDefault (sSliderTextBoxIdentifier, false))
            && origin->isMouseOver (true))
            return;

    showUnit (false);
}
