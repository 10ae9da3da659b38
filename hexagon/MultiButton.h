#pragma once

#include <JuceHeader.h>

#include <vector>

// A row of mutually exclusive toggles shown as one segmented control: equal cells, outlined, the selected one in
// the accent colour, and a title under the row naming the option under the mouse or else the selected one. The
// group does not own its buttons; it becomes their parent, so that their radio group works among its children.
class MultiButton : public juce::Component, public juce::Button::Listener
{
public:
    // Room under the cells for the title.
    static constexpr int titleSpace = 20;
    static constexpr float iconSize = 20.0f;
    static constexpr float outerCorner = 18.0f;

    MultiButton() = default;
    ~MultiButton() override;

    // The button must exist; it takes the next cell.
    void addButton (juce::Button* button);

    // The text of the last entry under the mouse, else of the last one switched on; empty without either.
    juce::String getTitle() const;

    // The outline frame of the cells within the area the title leaves.
    static juce::Rectangle<int> getCellFrame (juce::Rectangle<int> areaAboveTitle);
    // Cell i of n within a row: equal whole-pixel steps from the left, what the truncation leaves stays empty.
    static juce::Rectangle<int> getCell (juce::Rectangle<int> row, int i, int n);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    static bool isUnderMouse (const juce::Button& button);
    void strokeCell (juce::Graphics& g, juce::Rectangle<int> frame, int i) const;

    std::vector<juce::Component::SafePointer<juce::Button>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiButton)
};
