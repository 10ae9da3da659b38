#pragma once

// The handles beside the Effects page's knobs, from which a control is dragged onto a macro of
// the hexagon, and the dashed frame the page draws round the control under a handle.

#include <JuceHeader.h>

#include "widgets/AssignmentFlowShell.h"

#include <memory>

// Where the page draws the frame of the hovered handle's control, in page coordinates. A frame
// at `hiddenPosition` is not drawn.
class DragSourceManager
{
public:
    explicit DragSourceManager (AssignmentFlowShell& flow);

    // Frames the control centred on `centre`: the large frame round a knob, the small one
    // round a "Lo" or "Hi" handle.
    void showHighlight (juce::Point<float> centre, bool small);
    void hideHighlights();

    // Draws the frame in use, unless it is hidden.
    void paintHighlight (juce::Graphics& g) const;

    AssignmentFlowShell& flow;
    const juce::Point<float> hiddenPosition { 9999.0f, 9999.0f };
    juce::Rectangle<float> largeHighlight;
    juce::Rectangle<float> smallHighlight;
    bool useSmallHighlight = false;
    std::unique_ptr<juce::Drawable> dashedRectangle;
    std::unique_ptr<juce::Drawable> smallDashedBox;

private:

    JUCE_DECLARE_NON_COPYABLE (DragSourceManager)
};

// A knob's drag handle: shown while the mouse is over the knob or the handle, hidden 300 ms after
// it has left both, and never while its knob is hidden. Its component ID is the control's
// destination + 1. A frequency handle stands in place of its frequency slider's "Lo" or "Hi"
// label; its frequency slider's hover group shows and hides it.
class DragSource : public juce::Component,
                   public juce::Timer,
                   private juce::ComponentListener
{
public:
    static constexpr int hideDelayMilliseconds = 300;

    DragSource (AssignmentFlowShell* flow, int index, juce::Component* target,
                DragSourceManager& manager, bool isFrequencyHandle);
    ~DragSource() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    // Hides a knob handle once the mouse has been away for the delay.
    void timerCallback() override;

    // Whether the handle should show: a knob handle shows at once and hides after the delay (at
    // once when its knob is hidden); a frequency handle only records the wish for its hover group.
    void show (bool on);

    // Whether the mouse is over the handle or its target, or dragging either.
    bool isMouseOverHandleOrTarget() const;

    bool frequencyHandle() const noexcept { return isFrequencyHandle; }
    juce::Component* getTarget() const noexcept { return target; }

private:
    // The destination the component ID names, or -1 when it names none.
    int destination() const;
    void componentVisibilityChanged (juce::Component& component) override;

    juce::Component* target = nullptr;
    std::unique_ptr<juce::Drawable> icon;
    bool isFrequencyHandle = false;
    AssignmentFlowShell* flow = nullptr;
    DragSourceManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragSource)
};

// Reports the mouse on the Effects page's knobs (and frequency handles) to the assignment flow: hover
// shows the knob's source on the hexagon, any press toggles that source's modulation panel.
class KnobMouseManager : public juce::MouseListener
{
public:
    explicit KnobMouseManager (AssignmentFlowShell& assignmentFlow) : flow (assignmentFlow) {}
    ~KnobMouseManager() override = default;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // The destination a control's component ID names (the ID is destination + 1), or -1 when it
    // names none of the 52.
    static int destinationOf (const juce::Component& control);

private:
    AssignmentFlowShell& flow;

    JUCE_DECLARE_NON_COPYABLE (KnobMouseManager)
};
