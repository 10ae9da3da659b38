#pragma once

#include <JuceHeader.h>

namespace zod::synth
{
class MappingMatrixGui;
}

// The assignment flow as the pages take part in it: an effect control is hovered, pressed or
// dragged on the Effects page, the hexagon shows the step under way and its drop targets make the
// assignment. The editor runs the flow; the pages report to it through this. A parameter index is
// a destination (0-based); an index outside the destinations is ignored.
class AssignmentFlowShell
{
public:
    // Step of the flow as the hexagon's corners show it.
    enum Step
    {
        None = 0,
        Assigned,          // the corners are targets
        KnobHovered,
        DragSourceHovered,
        Dragging,
        DragOver
    };

    virtual ~AssignmentFlowShell() = default;

    // Starts dragging a control from its handle, `source`, with its name under the mouse.
    virtual void startDraggingFlow (const juce::String& name, int parameterIndex, juce::Component* source) = 0;
    // A hexagon target was entered (true) or left (false) by the running drag.
    virtual void itemDragHover (bool overTarget) = 0;
    // The mouse entered (on) or left a knob (KnobHovered) or drag handle (DragSourceHovered).
    virtual void setHoverFlow (Step state, int parameterIndex, bool on) = 0;
    // A press on a knob: toggles the modulation panel of the source it follows, if any.
    virtual void parameterRightClicked (int parameterIndex) = 0;
    // The Effects page moved or hid the frame it draws round the control under the pointer.
    virtual void dragSourceHighlightChanged() = 0;

    // The assignments the flow reads and makes.
    virtual zod::synth::MappingMatrixGui& getMappingMatrixGui() noexcept = 0;
};
