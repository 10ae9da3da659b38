// The surface itself: its life, its pointer timer, the choice of tool and the pointer events routed to it.
#include "hexagon/DrawingSurface.h"

DrawingSurface::DrawingSurface (std::shared_ptr<HexagonCoordinatesUtility>& c, DrawableHolder* drawableHolder)
    : coordinates (c)
{
    // The menu look-and-feel is built with the editor's drawable holder; detachFromEditor replaces
    // it with one built with null.
    menuLookAndFeel = std::make_unique<DrawPopUpMenuLnF> (drawableHolder);
    // Added as a hidden child and kept above the surface's other children.
    addChildComponent (resizeRectangle);
    resizeRectangle.setAlwaysOnTop (true);

    // The tool looks at the pointer only while it is over the surface, and once more as it leaves.
    pointerPresence.onChange = [this] (bool inside)
    {
        if (inside)
        {
            startTimerHz (timerHz);
            return;
        }
        stopTimer();
        tool->externalTimerCallback();
    };
    pointerPresence.watch (this);
}

DrawingSurface::~DrawingSurface()
{
    // Cleared first so the callback, which captures this, cannot reach the timer or the tool while
    // members are being destroyed.
    pointerPresence.onChange = nullptr;
    stopTimer();

    // An open menu was given menuLookAndFeel, which is destroyed with this surface, so the menu is
    // closed first.
    if (segmentMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

void DrawingSurface::detachFromEditor()
{
    if (segmentMenuOpen)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        segmentMenuOpen = false;
    }

    // The icon set belongs to the editor.
    menuLookAndFeel = std::make_unique<DrawPopUpMenuLnF> (nullptr);
    // Pointer tracking stops too, so no later enter can restart the timer once the editor is gone.
    pointerPresence.onChange = nullptr;
    pointerPresence.watch (nullptr);
    stopTimer();
}

void DrawingSurface::timerCallback()
{
    tool->externalTimerCallback();
}

void DrawingSurface::requestRepaint()
{
    ++repaints;
    repaint();
}

//==============================================================================
void DrawingSurface::selectTool (int t)
{
    // The bounds follow ToolEnum, 0 to 4.
    if (t < NoTool || t > ResizePath)
    {
        jassertfalse;
        return;
    }

    const bool showAnchors = t != NoTool && t != ResizePath;
    const bool draggable = t == SelectPoints;
    const auto anchorCursor = t == RemovePoints ? removeTool.getMouseCursor() : juce::MouseCursor (juce::MouseCursor::NormalCursor);

    for (auto* p : points)
    {
        p->anchor.setVisible (showAnchors);
        p->anchor.setDraggable (draggable);
        p->handle.setDraggable (draggable);
        p->anchor.setMouseCursor (anchorCursor);
    }

    // The marker settings above run even when t is already current; only a real change swaps the
    // tool.
    if (t == currentTool)
        return;

    // Indexed by t, so this order must match ToolEnum.
    Tool* const tools[] = { &noneTool, &selectionTool, &addTool, &removeTool, &resizeTool };
    tool = tools[t];
    addTool.enable (t == AddPoints);
    resizeTool.enable (t == ResizePath);
    setMouseCursor (tool->getMouseCursor());
    currentTool = t;
    // Rebuilds for the new tool without publishing, since the path itself is unchanged.
    pathChanged (false);
}

void DrawingSurface::pointClicked (const juce::MouseEvent& e, PointComponent* marker)
{
    tool->pointClicked (e, marker);
}

void DrawingSurface::pointDoubleClicked (const juce::MouseEvent& e, PointComponent* marker)
{
    tool->pointDoubleClicked (e, marker);
}

// Each pointer event goes to whichever tool is current.
void DrawingSurface::mouseDown (const juce::MouseEvent& e) { tool->mouseDown (e); }
void DrawingSurface::mouseDrag (const juce::MouseEvent& e) { tool->mouseDrag (e); }
void DrawingSurface::mouseMove (const juce::MouseEvent& e) { tool->mouseMove (e); }
void DrawingSurface::mouseDoubleClick (const juce::MouseEvent& e) { tool->mouseDoubleClick (e); }
