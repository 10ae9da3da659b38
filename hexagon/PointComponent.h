#pragma once

#include <JuceHeader.h>

#include <optional>

class PointComponent;

// What a marker tells the surface it sits on.
class DrawingSurfaceInterface
{
public:
    virtual ~DrawingSurfaceInterface() = default;
    virtual void pointClicked (const juce::MouseEvent&, PointComponent*) = 0;
    virtual void pointMoved (const juce::MouseEvent&, PointComponent*) = 0;
    virtual void pointDoubleClicked (const juce::MouseEvent&, PointComponent*) = 0;
};

//==============================================================================
// One draggable 17 x 17 marker: a point's anchor or its segment's midpoint handle.
class PointComponent : public juce::Component
{
public:
    static constexpr int size = 17;

    explicit PointComponent (bool isHandle);

    // The exact centre last given, as long as a drag has not moved the marker since; else its whole-pixel centre.
    juce::Point<float> getCurrentPosition() const noexcept;
    // Programmatic move: remembers the current position as the last one, then centres the marker on p.
    void moveTo (juce::Point<float> p);

    void storeLastPosition();
    juce::Point<float> getLastPosition() const;

    void setDraggable (bool shouldBeDraggable) noexcept { draggable = shouldBeDraggable; }
    bool isDraggable() const noexcept { return draggable; }
    bool isHandle() const noexcept { return handle; }
    bool wasDraggedSinceMouseDown() const noexcept { return wasDragged; }

    // The normalised position this marker was loaded with, kept until it moves, so that a path shown and handed back
    // unedited keeps its numbers exactly.
    std::optional<juce::Point<float>> loadedPosition;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

private:
    void placeAt (juce::Point<float> p);

    juce::Point<float> position;
    bool wasDragged = false;
    DrawingSurfaceInterface* listener = nullptr;
    bool draggable = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    const bool handle;

    JUCE_DECLARE_NON_COPYABLE (PointComponent)
};
