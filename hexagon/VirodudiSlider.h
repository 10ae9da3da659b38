#pragma once

#include <JuceHeader.h>

// One spoke of the hexagon: the macro's idle-value slider, its channel slider and a display slider
// of the live channel value, stacked on the same rectangle. It takes no clicks itself; the hexagon
// page forwards its slider layer's mouse events, and while the sliders are active a press inside
// the wedge-shaped hit zone drags the idle-value slider, whose value goes straight to the macro's
// channel.
class VirodudiSlider : public juce::Component
{
public:
    // Both sliders outlive this component; they become its children but stay owned elsewhere.
    VirodudiSlider (juce::Slider* idleSlider, juce::Slider* channelSlider, int index,
                    juce::AudioProcessorValueTreeState& valueTreeState);
    ~VirodudiSlider() override;

    // Marks the spoke as driving at least one effect control; repaints only on a change.
    void setActive (bool active);
    void shouldDisplayTrack (bool display);

    // True when p, in this component's coordinates, lies in the wedge that takes presses.
    bool isInHitZone (juce::Point<float> p) const;

    juce::Slider& getIdleSlider() noexcept { return *idleSlider; }
    juce::Slider& getChannelSlider() noexcept { return *channelSlider; }
    int getIndex() const noexcept { return index; }

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    // Width of the cut-off corners measured from the end nearest the hexagon centre.
    static constexpr float wedgeLength = 200.0f;
    static inline const juce::Colour idleBackground { 0xccf0f0f0 };
    static inline const juce::Colour channelBackground { 0xff2c2e37 };

    juce::Slider displaySlider;
    // Copy of the page's select-mode flag: mouse events are ignored while it is false.
    bool slidersActive = false;

private:
    void writeChannel();
    void showOnlyIdleSlider();

    juce::Slider* idleSlider;
    juce::Path bottomTriangle, topTriangle;
    juce::AudioProcessorValueTreeState& valueTreeState;
    int index;
    juce::Slider* channelSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiSlider)
};
