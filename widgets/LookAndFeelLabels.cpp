/*
 * Paints labels with their text dimmed when their parent is disabled, leaves text editors without
 * a filled background, and gives them a thin rounded outline.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/ComponentProperties.h"

//==============================================================================
// Labels and text editors.

void CreativeLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A label counts as disabled when its panel is, even while the label itself is enabled.
    auto* parent = label.getParentComponent();
    const bool enabled = label.isEnabled() && (parent == nullptr || zod::gui::isEnabled (*parent));

    // While editing, the text editor shows the text, so only the frame is painted.
    if (label.isBeingEdited())
    {
        if (enabled)
            g.setColour (label.findColour (juce::Label::outlineColourId));
        g.drawRect (label.getLocalBounds());
        return;
    }

    const float alpha = enabled ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // Allows as many lines as whole font heights fit, at least one. A 40-px area with a 13-px font
    // allows 3.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

// Empty, so text editors show what lies behind them and only the outline below frames them.
void CreativeLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void CreativeLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f, 1.0f);
}
