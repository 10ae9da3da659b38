#pragma once

#include <JuceHeader.h>

#include "engine/movement/MovementPaths.h"
#include "hexagon/HexagonCoordinates.h"
#include "framework/zod_gui/PointerPresence.h"
#include "hexagon/PathPoints.h"
#include "hexagon/PathTools.h"
#include "widgets/DrawPopUpMenuLnF.h"

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class DrawableHolder;

// The transparent layer over the hexagon on which the user draws the path the magnet follows. It keeps the path as
// markers in its own pixels, draws it, routes gestures to the current tool and publishes every edit to the movement
// engine in normalised hexagon coordinates; it also takes stored paths back from the engine and shows where the
// timeline's breakpoints fall along the path.
class DrawingSurface : public juce::Component,
                       public DrawingSurfaceInterface,
                       public movement::DrawingSurfaceLink,
                       private juce::Timer
{
public:
    using InternalPath = movement::DrawnPath;

    enum ToolEnum
    {
        NoTool = 0,
        SelectPoints,
        AddPoints,
        RemovePoints,
        ResizePath
    };

    // The current tool follows the pointer this often while it is over the surface.
    static constexpr int timerHz = 20;
    // Whether the pointer is over the surface, and where its last event there left it.
    bool isPointerOver() const { return zod::gui::PointerPresence::isUnderPointer (*this); }
    juce::Point<int> getPointerPosition() const { return pointerPresence.getLastPosition().toInt(); }
    // The mouse is on the path closer than this, in pixels.
    static constexpr float onPathDistance = 6.0f;
    static constexpr float pathWidth = 4.0f, mouseOnWidth = 2.0f, highlightWidth = 2.0f, mouseOffWidth = 1.0f;
    static constexpr float timelineMarkerSize = 6.0f;

    DrawingSurface (std::shared_ptr<HexagonCoordinatesUtility>& coordinates, DrawableHolder* drawableHolder);
    ~DrawingSurface() override;

    //==============================================================================
    // Makes tool t current (0 None, 1 Select, 2 Add, 3 Remove, 4 Resize); always re-applies the markers' visibility
    // and dragging for it. Any other number is ignored.
    void selectTool (int t);
    int getCurrentTool() const noexcept { return currentTool; }
    AddTool& getAddTool() noexcept { return addTool; }
    void setCircleMode (bool shouldDrawCircles) noexcept { addTool.setCircleMode (shouldDrawCircles); }

    // Rebuilds the drawn paths and the point distances; with publish also hands the path to the engine.
    void pathChanged (bool publish);
    // Builds the path the engine takes next; false, publishing nothing, while the hexagon box is empty.
    bool updateInternalPath();

    // Audio thread: the newest published path when there is one not taken yet, else null; null at once while the
    // lock is busy. Never waits and never frees.
    std::unique_ptr<InternalPath> getPath() override;
    // Replaces the points by a stored path. False, changing nothing, before the surface is laid out, while the
    // hexagon box is empty, while the lock is busy or for a path with a number that is not finite.
    bool loadPath (const InternalPath& path) override;

    // A timeline curve to mark along the path; null leaves the current one. Shows no markers for a curve that
    // cannot be spread along the path (empty, last distance not above 0 or not finite).
    void setNewTimelinePath (std::unique_ptr<movement::TimelineCurve> timelinePath);
    const movement::TimelineCurve* getTimelinePath() const noexcept { return timelinePath.get(); }

    // The editor is going away while the engine keeps this surface: closes the segment menu, forgets the icon set
    // and stops the timer. Loading paths still works.
    void detachFromEditor();

    //==============================================================================
    // Edits shared by the tools.
    void createPointAlongPath (float distance);
    void createCircleCentred (juce::Point<float> centre, juce::Point<float> edge);
    void openSegmentMouseStateMenu (float distance);
    // The segment menu's result for the point whose anchor it was opened on: 1 magnet on, 2 off, anything else (the
    // menu was dismissed) nothing. Ignored once that point is gone.
    void applySegmentMenuChoice (PointComponent* anchor, int choice);
    void removePoint (int index);
    void appendPoint (juce::Point<float> position);
    void straightenSegment (int index);

    void pointClicked (const juce::MouseEvent&, PointComponent*) override;
    void pointMoved (const juce::MouseEvent&, PointComponent*) override;
    void pointDoubleClicked (const juce::MouseEvent&, PointComponent*) override;

    //==============================================================================
    // Geometry of the pixel path, as of the last pathChanged.
    struct NearestPoint
    {
        juce::Point<float> point;
        float distanceAlongPath = 0.0f;
        float distanceFromMouse = 0.0f;
    };

    // The point of the path nearest to p; nullopt for a path without length.
    std::optional<NearestPoint> getNearestPoint (juce::Point<float> p) const;
    // The nearest point when the whole-pixel mouse position m is on the path.
    std::optional<NearestPoint> getNearestPointIfOnPath (juce::Point<int> m) const;
    // The first point whose distance reaches d, the last one past the end; -1 without points.
    int getSegmentAt (float distance) const noexcept;
    juce::Point<float> getPointAlongPath (float distance) const noexcept;
    float getPathLength() const noexcept { return pathLength; }

    PathPoints& getPoints() noexcept { return points; }
    const juce::Path& getPixelPath() const noexcept { return path; }
    int getHoveredSegment() const noexcept { return hoveredSegment; }
    void setHoveredSegment (int s) noexcept { hoveredSegment = s; }
    ResizeRectangle& getResizeRectangle() noexcept { return resizeRectangle; }
    const HexagonCoordinatesUtility& getCoordinates() const noexcept { return *coordinates; }
    bool isSegmentMenuOpen() const noexcept { return segmentMenuOpen; }
    // Repaints the surface has asked for since construction.
    int getRepaintCount() const noexcept { return repaints; }

    // The Add tool's preview.
    bool showAddPreview = false, previewNearPath = false, previewOverPoint = false;
    juce::Point<float> previewPosition;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

protected:
    // Guards the published path. The audio thread only try-locks it: no system call, never a wait.
    juce::SpinLock lock;

private:
    void timerCallback() override;
    void requestRepaint();

    // One piece of the flattened pixel path, with the path length at its start.
    struct Line
    {
        juce::Line<float> line;
        float startDistance = 0.0f;
    };

    std::shared_ptr<HexagonCoordinatesUtility> coordinates;
    PathPoints points;
    juce::Path path, mouseOnPath, highlightPath;
    std::vector<juce::Path> mouseOffSegments;
    ResizeRectangle resizeRectangle { *this };
    std::unique_ptr<movement::TimelineCurve> timelinePath;
    int hoveredSegment = -1;
    std::unique_ptr<InternalPath> internalPath;
    std::atomic<bool> pathChangedFlag { false };
    int currentTool = SelectPoints;

    NoneTool noneTool { *this };
    SelectTool selectionTool { *this };
    AddTool addTool { *this };
    RemoveTool removeTool { *this };
    ResizeTool resizeTool { *this };
    Tool* tool = &selectionTool;

    std::unique_ptr<DrawPopUpMenuLnF> menuLookAndFeel;
    bool segmentMenuOpen = false;

    // The flattened path and, per point, the index of the first piece of the segment ending there.
    std::vector<Line> lines;
    std::vector<size_t> segmentFirstLine;
    float pathLength = 0.0f;
    int repaints = 0;
    zod::gui::PointerPresence pointerPresence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawingSurface)
};
