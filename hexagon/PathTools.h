#pragma once

#include <JuceHeader.h>

class DrawingSurface;
class PointComponent;

// A drawing tool: what the user's gestures on the drawing surface do to the path. The surface forwards its mouse
// events, its timer and the clicks on its markers to the current tool. Every edit ends in
// DrawingSurface::pathChanged (true); hover feedback in pathChanged (false).
class Tool
{
public:
    explicit Tool (DrawingSurface& s) : surface (s) {}
    virtual ~Tool() = default;

    virtual void pointClicked (const juce::MouseEvent&, PointComponent*) {}
    virtual void pointDoubleClicked (const juce::MouseEvent&, PointComponent*) {}
    virtual void mouseDown (const juce::MouseEvent&) {}
    virtual void mouseDrag (const juce::MouseEvent&) {}
    virtual void mouseMove (const juce::MouseEvent&) {}
    virtual void mouseDoubleClick (const juce::MouseEvent&) {}
    virtual void enable (bool) {}
    virtual void externalTimerCallback() {}
    virtual juce::MouseCursor getMouseCursor() { return juce::MouseCursor::NormalCursor; }

protected:
    DrawingSurface& surface;

    JUCE_DECLARE_NON_COPYABLE (Tool)
};

// Leaves the surface inert.
class NoneTool : public Tool
{
public:
    using Tool::Tool;
};

// Edits points and handles, inserts points with a double-click, straightens a segment by double-clicking its
// handle, highlights the segment under the mouse and opens the segment's magnet menu on a right-click.
class SelectTool : public Tool
{
public:
    using Tool::Tool;

    void pointDoubleClicked (const juce::MouseEvent&, PointComponent*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

// Appends points, inserts them on the path, or draws a circle in circle mode; shows where a click would add.
class AddTool : public Tool
{
public:
    explicit AddTool (DrawingSurface&);

    void setCircleMode (bool shouldDrawCircles) noexcept { circleMode = shouldDrawCircles; }
    bool isCircleMode() const noexcept { return circleMode; }

    void pointClicked (const juce::MouseEvent&, PointComponent*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void enable (bool) override;
    void externalTimerCallback() override;
    juce::MouseCursor getMouseCursor() override;

    // The preview step of the timer for a given mouse state: whether the mouse is over (or dragging on) the surface
    // or its markers, and where it is relative to the surface.
    void updatePreview (bool mouseOverSurface, juce::Point<int> mouse);

private:
    juce::MouseCursor penCursor, addPenCursor;
    bool circleMode = false;
    juce::Point<int> circleCentre;
};

// Deletes the point whose anchor is clicked.
class RemoveTool : public Tool
{
public:
    explicit RemoveTool (DrawingSurface&);

    void pointClicked (const juce::MouseEvent&, PointComponent*) override;
    juce::MouseCursor getMouseCursor() override;

private:
    juce::MouseCursor penCursor;
};

// Shows the rectangle that scales and moves the whole path.
class ResizeTool : public Tool
{
public:
    using Tool::Tool;

    void enable (bool) override;
};

//==============================================================================
// The rectangle around the path that the Resize tool drags: from within 20 px of an edge or corner it scales the
// path about the opposite side, from the inner area it moves it. It draws nothing itself; the look-and-feel draws
// the border's frame.
class ResizeRectangle : public juce::Component
{
public:
    static constexpr int borderThickness = 20;
    static constexpr int minimumSize = 20;
    // Margin around the path's bounding box.
    static constexpr int margin = 10;

    class ResizableBorder : public juce::ResizableBorderComponent
    {
    public:
        ResizableBorder (juce::Component& rectangle, juce::ComponentBoundsConstrainer& constrainer);
        bool hitTest (int, int) override { return true; }
    };

    explicit ResizeRectangle (DrawingSurface&);
    ~ResizeRectangle() override;

    // Applies the bounds the border proposes to the path.
    void applyNewBounds (const juce::Rectangle<int>& newBounds);

    void resized() override;

    ResizableBorder& getBorder() noexcept { return border; }

private:
    struct ResizableRectanglePositioner : public juce::Component::Positioner
    {
        explicit ResizableRectanglePositioner (ResizeRectangle& r) : juce::Component::Positioner (r), owner (r) {}
        void applyNewBounds (const juce::Rectangle<int>& newBounds) override { owner.applyNewBounds (newBounds); }
        ResizeRectangle& owner;
    };

    DrawingSurface& surface;
    juce::ComponentBoundsConstrainer constrainer;
    ResizableBorder border { *this, constrainer };

    JUCE_DECLARE_NON_COPYABLE (ResizeRectangle)
};
