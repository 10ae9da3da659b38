#pragma once

#include <JuceHeader.h>

#include "engine/movement/MovementPaths.h"
#include "framework/zod_gui/RefreshTick.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The speed curve editor of the movement page: a polyline through breakpoints over one pass of the path, time
// from left to right, speed from bottom to top. The user adds breakpoints with a double-click, deletes them with a
// double-click on one and drags them. Every edit publishes the whole curve to two readers, the movement engine
// (audio thread) and the drawing surface (message thread), each taking the newest copy once.
// What the engine reports (playhead, trim range, which path plays) is drawn on the editor's refresh
// tick: a moving playhead repaints only the strips it leaves and enters.
class Timeline : public juce::Component,
                 public juce::ComponentDragger,
                 public zod::gui::RefreshTick::Client,
                 public movement::TimelineLink
{
public:
    using InternalPathPoint = movement::TimelinePoint;
    using Curve = std::vector<InternalPathPoint>;

    // Breakpoint centres keep this far from every edge.
    static constexpr int inset = 5;
    static constexpr int pointSize = 10;
    // The mouse hovers the curve closer than this, in pixels.
    static constexpr float hoverDistance = 8.0f;

    //==============================================================================
    // One breakpoint, 10 x 10 px.
    class PointComponent : public juce::Component
    {
    public:
        explicit PointComponent (Timeline& owner);

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        int index = -1;
        Timeline& owner;

    private:
        friend class Timeline;

        // The values this breakpoint was loaded with, kept until the user moves it: showing a curve must not
        // quantise it to whole pixels.
        std::optional<InternalPathPoint> loaded;
        bool dragging = false; // this breakpoint's mouse-down started the drag
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE (PointComponent)
    };

    // Keeps a dragged breakpoint in time order and inside the inner area.
    class PointConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit PointConstrainer (Timeline& owner);
        void applyBoundsToComponent (juce::Component&, juce::Rectangle<int> bounds) override;

    private:
        Timeline& owner;
    };

    //==============================================================================
    Timeline();
    ~Timeline() override;

    // Audio thread (the engine) and message thread (the drawing surface): the newest curve when it changed since
    // the last call, else null; null at once while the hand-over lock is busy. Neither waits nor frees.
    std::unique_ptr<Curve> getPath() override;
    std::unique_ptr<Curve> getPathForDraw();

    // Message thread: replaces the breakpoints. False while the inner area is empty or the lock is busy (the
    // engine tries again later). A curve that cannot be shown (fewer than two points, a number that is not
    // finite) is dropped and reported as taken, so that nobody retries it.
    bool loadPath (const Curve& curve) override;

    // Audio thread: store, and ask the refresh tick for a repaint when something else is drawn.
    void setStartAndEndPoints (float start, float end) override;
    void setPlayheadPosition (float position) override;
    void setDraw (bool playsDrawnPath) override;

    //==============================================================================
    // Editing steps.
    void createPoint (int index, juce::Point<int> centre);
    void deletePoint (PointComponent* point);
    void sort();
    void pathChanged();
    void updateInternalPath();
    juce::Point<int> constrainPosition (int index, juce::Point<int> position) const;

    int getNumPoints() const noexcept { return points.size(); }
    PointComponent* getPoint (int index) const noexcept { return points[index]; }

    // The area the breakpoint centres live in; empty when the timeline is 10 px or less wide or high.
    juce::Rectangle<int> getInnerArea() const noexcept;
    // Normalised curve values of a centre, and the centre of normalised values (truncated toward zero).
    InternalPathPoint toCurvePoint (juce::Point<int> centre) const noexcept;
    juce::Point<int> toCentre (float x, float y) const noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void tick() override;

    // The playhead's strip at a position (0..1), in this component.
    juce::Rectangle<int> getPlayheadArea (float position) const;

    // Repaints the tick has asked for since construction, for checks of the repaint throttling.
    int getTimerRepaintCount() const noexcept { return timerRepaints; }
    // True while the drawn path is the one played (and its trim range is not shown).
    bool isDrawMode() const noexcept { return drawMode.load(); }

protected:
    PointConstrainer constrainer { *this };
    juce::OwnedArray<PointComponent> points;
    juce::Path path;

    // Guards the two published curves. The audio thread only try-locks it: no system call, never a wait.
    juce::SpinLock lock;

    std::atomic<float> trimStart { 0.0f }, trimEnd { 0.0f }, playheadPosition { 0.0f };
    std::unique_ptr<Curve> enginePath, drawPath;
    std::atomic<bool> enginePathChanged { false }, drawPathChanged { false }, needsRepaint { false },
        drawMode { false }, playheadMoved { false };

    juce::Point<float> hoverPoint;
    bool hoverNearPath = false;

private:
    // What the engine reported since the last tick, drawn.
    void followEngine();
    std::unique_ptr<Curve> takePublished (std::unique_ptr<Curve>& published, std::atomic<bool>& changed);
    std::unique_ptr<Curve> buildCurve() const;
    void pointMoved (PointComponent& point);
    void setCentre (PointComponent& point, juce::Point<int> centre);

    // True from a load until the first edit: the loaded curve is handed back exactly as it came.
    bool curveAsLoaded = false;
    int timerRepaints = 0;
    // The playhead as last drawn: its position, and whether it showed at all.
    float shownPlayhead = 0.0f;
    bool playheadShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Timeline)
};
