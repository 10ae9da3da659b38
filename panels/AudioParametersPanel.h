#pragma once

#include <JuceHeader.h>

#include "widgets/TextBoxManager.h"
#include "engine/Config.h"
#include "framework/zod_gui/PointerPresence.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "panels/DelayGraphs.h"
#include "panels/FilterVisualiser.h"
#include "panels/ReverbGraph.h"
#include "panels/DragSource.h"
#include "panels/FrequencySlider.h"
#include "panels/RoutingDisplay.h"

#include <atomic>
#include <memory>
#include <vector>

namespace zod::synth
{
class MappingMatrixGui;
}

// The Effects page of the advanced panel: delay A or delay B (chosen by the selectors "1" and "2")
// in the upper half, the reverb and the routing controls in the lower half. Switching sync, a link,
// re-pitch or a section keeps the controls that share a cell, their drawn state and their
// modulation destinations consistent with the switches. With the graph display on, hovering one
// half fades an overlay in over the other.
class AudioParametersPanel : public juce::Component,
                             public juce::Timer
{
public:
    using DelayGui = zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Delay>;
    using ReverbGui = zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Reverb>;
    using GeneralGui = zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>;
    using DragSource = ::DragSource;
    using DragSourceManager = ::DragSourceManager;
    using FrequencySlider = ::FrequencySlider;

    // Backdrop under a graph: the part of the editor's backdrop image that lies under it.
    class Background : public juce::Component
    {
    public:
        Background() { setInterceptsMouseClicks (false, false); }

        void paint (juce::Graphics& g) override;

        juce::Image image;
    };

    // Fades a group of components in or out in steps of a third, 60 times a second.
    class VisibilityManager : public juce::Timer,
                              public juce::MouseListener
    {
    public:
        static constexpr int fadeHz = 60;
        static constexpr float fadeStep = 0.33333334f;

        VisibilityManager() = default;
        ~VisibilityManager() override;

        void timerCallback() override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        void addComponent (juce::Component* component);

        // Sets the target and starts a fade towards it; only while enabled.
        void setShowTarget (bool shouldShow);
        // Forces one more fade step and (re)starts the timer, whatever `enabled` says.
        void restartFade();

        // Whether hover changes may start a fade; a fade already started completes.
        bool enabled = false;
        float alpha = 0.0f;
        bool showTarget = false;
        bool updatePending = false;
        std::vector<juce::Component*> components;

    private:
        JUCE_DECLARE_NON_COPYABLE (VisibilityManager)
    };

    // Layout of the page at its only size, in each component's parent coordinates.
    static constexpr int pageWidth = 484;
    static constexpr int pageHeight = 776;
    static constexpr int delaySectionHeight = 379;
    static constexpr int columnX[] = { 25, 141, 257, 373 };
    static constexpr int cellWidth = 86;
    static constexpr int cellHeight = 60;
    static constexpr int delayToggleRowY = 68;
    static constexpr int delayKnobRowY[] = { 148, 228, 308 };
    static constexpr int reverbKnobRowY[] = { 70, 150, 230 };
    static constexpr int linkToggleSize = 16;
    static constexpr int linkToggleDrop = 18; // below the top of the two cells it links
    static constexpr int textBoxWidth = 44;
    static constexpr int textBoxHeight = 16;
    static inline const juce::Rectangle<int> graphSwitchBounds { 432, 16, 36, 24 };
    static inline const juce::Rectangle<int> delayTitleBounds { 22, 28, 120, 20 };
    static inline const juce::Rectangle<int> reverbTitleBounds { 22, 30, 120, 20 };
    static inline const juce::Rectangle<int> delayOneSelectorBounds { 103, 25, 27, 27 };
    static inline const juce::Rectangle<int> delayTwoSelectorBounds { 135, 25, 27, 27 };
    static inline const juce::Rectangle<int> reverbGraphBackgroundBounds { 0, 0, 484, 396 };
    static inline const juce::Rectangle<int> delayGraphBackgroundInset { 4, 4, 4, 4 };
    static constexpr int graphInset = 28;             // of each graph in its section
    static constexpr int reverbGraphBottomGap = 11;   // between the reverb graph and the section's bottom
    static inline const juce::Rectangle<int> routingBoxBounds { 36, 343, 128, 40 };
    // Tall enough for the heading's "g", centred where a 16-pixel box at y 318 would be.
    static inline const juce::Rectangle<int> routingLabelBounds { 36, 314, 128, 24 };
    static inline const juce::Rectangle<int> routingDisplayBounds { 184, 304, 282, 88 };
    // A knob's drag handle: 14 x 14, its left edge this far right of the knob's centre, its top
    // this far above the knob.
    static constexpr int handleSize = 14;
    static constexpr float handleOffsetX = 18.0f + 2.0f;
    static constexpr float handleRaise = 7.0f;
    // Frequency slider group in a section's header row: the icon, a gap, "Lo", slider, "Hi".
    static constexpr int delayFrequencyIconX = 180;
    static constexpr int reverbFrequencyIconX = 113;
    static constexpr int frequencyIconSize = 24;
    static constexpr int frequencyIconRaise = 2;
    static constexpr int frequencyIconGap = 12;
    static constexpr int frequencyLabelWidth = 41;
    static constexpr int frequencySliderWidth = 128;
    static constexpr int frequencyRowHeight = 20;

    static constexpr int pageTimerHz = 20;
    static constexpr int delaySelectorRadioGroup = 55;
    static inline const juce::Colour sectionLineColour { 0x26ffffff };
    static inline const juce::Colour routingLabelColour { 0xa6ffffff };

    AudioParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState,
                          AssignmentFlowShell& assignmentFlow,
                          GeneralGui& generalGui);
    ~AudioParametersPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Starts a fade of a graph overlay when the mouse enters or leaves the opposite half. Runs
    // while the pointer is over the page, and once more as it leaves.
    void timerCallback() override;

    // Writes the source to mark (0 clears, 1 to 7 a macro) into the "SelectedModulator" of every
    // delay and reverb slider.
    void setHoveredSlider (int assignation);

    juce::Component reverbSection;
    juce::Component delaySection;
    juce::Component delayOnePage;
    juce::Component delayTwoPage;
    DelayGui delayOneGui;
    DelayGui delayTwoGui;
    ReverbGui reverbGui;

private:
    zod::synth::MappingMatrixGui* mappingMatrix = nullptr;

public:
    // Shown in the right-feedback cell while feedback is linked; it turns the left feedback.
    juce::Slider linkedFeedbackSliderOne;
    juce::Slider linkedFeedbackSliderTwo;

private:
    std::unique_ptr<zod::gui::SliderAttachment> linkedFeedbackAttachmentOne;
    std::unique_ptr<zod::gui::SliderAttachment> linkedFeedbackAttachmentTwo;
    juce::OwnedArray<TextBoxManager> textBoxManagers;
    KnobMouseManager knobMouseManager;
    GeneralGui& generalGui;

public:
    juce::ToggleButton delayOneButton;
    DelayGraph delayGraph;
    ReverbGraph reverbGraph;
    // The reverb filters' response, laid over the reverb graph's plot.
    FilterVisualiser filterVisualiser;
    VisibilityManager reverbGraphVisibility;
    VisibilityManager delayGraphVisibility;
    Background delayGraphBackground;
    Background reverbGraphBackground;
    DragSourceManager dragSourceManager;
    // The drag handles in creation order: position k holds the handle of destination k.
    juce::OwnedArray<DragSource> dragSources;
    FrequencySlider delayOneFrequency;
    FrequencySlider delayTwoFrequency;
    FrequencySlider reverbFrequency;
    juce::Label routingLabel;
    // The device chain, driven by the General routing box and device-order slider.
    RoutingDisplay routingDisplay;

private:
    // Tells the user's switch of a sync toggle, which its attachment hands to the host as a
    // gesture, from a change that arrives through the parameter tree (automation, a preset).
    class UserSwitchWatcher : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit UserSwitchWatcher (juce::RangedAudioParameter* parameter);
        ~UserSwitchWatcher() override;

        // Whether a gesture ended since the last call.
        bool takeUserSwitch() { return userSwitch.exchange (false); }

    private:
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool gestureIsStarting) override;

        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<bool> userSwitch { false };
    };

    std::unique_ptr<UserSwitchWatcher> syncSwitchWatchers[2];

    // The widgets of one delay that its rules work on.
    struct Delay
    {
        DelayGui& gui;
        juce::Slider& linkedFeedback;
        UserSwitchWatcher* syncSwitch;
        FrequencySlider& frequency;
    };

    Delay delayControls (int delayIndex);
    bool isDelayOn (const Delay& delay) const;
    bool isReverbOn() const;
    juce::Button& generalButton (int index) const;

    // Rules that keep the controls consistent with their switches.
    void updateTimeControls (const Delay& delay, bool visibilityToo);
    void updateFeedbackLink (const Delay& delay, bool visibilityToo);
    void updateDryWetLink (const Delay& delay, bool visibilityToo);
    void switchSyncMode (const Delay& delay);
    void updateDelayEnablement (const Delay& delay);
    void updateRepitchControls (const Delay& delay);
    void updateReverbLink();
    void updateReverbEnablement();
    void updateGraphDisplay (bool graphsOn);
    void showDelayPage (bool delayTwo);

    void setDestinationEnabled (juce::Slider& slider, bool on);
    // The handle at a position of `dragSources`, or null outside it.
    DragSource* dragSourceAt (int position) const;
    void createDragSources();
    static void setDrawnEnabled (juce::Component& component, bool on);

    void wireDelay (int delayIndex);
    void setTooltipsAndNames();
    void layOutDelayPage (DelayGui& gui, juce::Slider& linkedFeedback);
    void layOutReverbSection();
    void layOutFrequencySlider (FrequencySlider& slider, int iconX, int rowY);
    void layOutDragSources();

    juce::AudioProcessorValueTreeState& parameters;
    zod::gui::PointerPresence pointerPresence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParametersPanel)
};
