#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/RefreshTick.h"

// The live channel value of a spoke, on its track. Shown from the refresh tick, a new value
// repaints only the stretch of track between the handle's old and new places, not the whole
// spoke; it follows only steps that can be seen, and comes to rest exactly on the value.
class ChannelDisplaySlider : public juce::Slider
{
public:
    ChannelDisplaySlider();

    /** A step this small (of the 0..1 range) is shown only once the value rests: a fraction of a
        pixel on the longest spoke. */
    static constexpr float resolution = 1.0f / 2048.0f;

    /** Shows the channel's latest value; true when the handle moved. */
    bool showValue (double value);

private:
    class HandleRepaints;
    // The whole-slider repaint of a value change, traded for the stretch the handle covers.
    bool repaintHandleOnly();

    zod::gui::ShownValue shown { resolution };
    bool showingValue = false;
    float shownPosition = 0.0f;
};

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

    ChannelDisplaySlider displaySlider;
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
