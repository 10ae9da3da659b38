#pragma once

// One section's low and high cut-offs on a single logarithmic two-value slider, 20 Hz to 22 kHz.
// At rest only its crossover icon shows; the slider and its "Lo" and "Hi" labels open while the
// mouse is near, and pointing at a label swaps it for the cut-off's drag handle.

#include <JuceHeader.h>

#include "framework/zod_gui/HoverManager.h"
#include "framework/zod_gui/RefreshTick.h"

class DragSource;

// Repaints a frequency slider while the modulation meter of one of its two cut-off sliders (its
// children 0 and 1) moves, on the editor's refresh tick.
class CrossoverSliderRepaintManager : public zod::gui::RefreshTick::Client
{
public:
    explicit CrossoverSliderRepaintManager (juce::Component& slider);
    ~CrossoverSliderRepaintManager() override;

    void tick() override;

private:
    juce::Component* slider = nullptr;
    // The first tick that finds a meter repaints once.
    float lastMeterValues[2] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };

    JUCE_DECLARE_NON_COPYABLE (CrossoverSliderRepaintManager)
};

class FrequencySlider : public juce::Slider
{
public:
    static constexpr double minimumFrequency = 20.0;
    static constexpr double maximumFrequency = 22000.0;
    static constexpr int popupHoverTimeoutMilliseconds = 2000;
    static constexpr int typedFieldWidth = 64, typedFieldHeight = 20;

    // Builds the group inside `parent`: the slider, then "Lo", "Hi" and the icon.
    explicit FrequencySlider (juce::Component& parent);
    ~FrequencySlider() override;

    // Makes the section's cut-off sliders this slider's children 0 and 1 (never laid out) and
    // keeps the two thumbs and the two sliders in step. The popup value shows in `popupParent`.
    void bindCutOffs (juce::Slider& low, juce::Slider& high, juce::Component& popupParent);

    // Adds the cut-off handles to the hover group and lets the group show them in the labels'
    // place. A null handle is left out.
    void setupDragPanels (DragSource* lowHandle, DragSource* highHandle);

    // The popup's text for a frequency: "999 hz", "1.0 khz", "22 khz".
    static juce::String frequencyText (double value);

    // A double-click on a thumb opens a text field in the popup's place with that cut-off's value.
    // Return (or a click elsewhere) applies what was typed, with or without its unit; text that is
    // not a frequency leaves the cut-off as it was. Escape closes the field without a change.
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void editCutOff (bool high);
    juce::TextEditor* getTypedValueField() noexcept { return typedValueField.get(); }

    juce::Label lowLabel;
    juce::Label highLabel;
    // Positions of the cut-off handles in the page's handle list; -1 until the page sets them.
    int lowHandleIndex = -1;
    int highHandleIndex = -1;
    CrossoverSliderRepaintManager repaintManager { *this };
    // The anchor the mouse approaches to open the group; it has no action of its own.
    juce::ToggleButton crossoverButton;
    zod::gui::HoverGroupManager hoverGroup;

private:
    // Moves the thumbs to the cut-off sliders' values without writing anything back.
    void followCutOffs();

    void applyTypedValue();
    void closeTypedValueField();

    juce::Slider* lowCutOff = nullptr;
    juce::Slider* highCutOff = nullptr;
    juce::Component* popupParent = nullptr;
    bool followingCutOffs = false;
    std::unique_ptr<juce::TextEditor> typedValueField;
    bool typingHighCutOff = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencySlider)
};
