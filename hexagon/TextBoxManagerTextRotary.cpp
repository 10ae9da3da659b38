/*
 * Listens to the slider and every child of it for double-clicks, then shows an editable text box
 * below the slider, as wide as it and heightReduction less high; the destructor removes the
 * listener again.
 */
#include "hexagon/TextBoxManagerTextRotary.h"

TextBoxManagerTextRotary::TextBoxManagerTextRotary (juce::Slider& sliderToServe) : slider (sliderToServe)
{
    slider.addMouseListener (this, true);
    slider.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
}

TextBoxManagerTextRotary::~TextBoxManagerTextRotary()
{
    slider.removeMouseListener (this);
}

void TextBoxManagerTextRotary::mouseDoubleClick (const juce::MouseEvent&)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, slider.getWidth(), slider.getHeight() - heightReduction);
    slider.showTextBox();
    slider.repaint();
}
