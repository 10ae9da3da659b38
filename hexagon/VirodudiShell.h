#pragma once

#include "widgets/AssignmentFlowShell.h"

class DrawableHolder;
class HexagonParametersPanel;

// What the main page needs of the editor that holds it, besides the assignment flow it shows.
class VirodudiShell : public AssignmentFlowShell
{
public:
    // The icon set the drawing surface draws its tools with.
    virtual DrawableHolder& getDrawableHolder() noexcept = 0;
    // The page's mode changed what shows behind it: the editor rebuilds its backgrounds and repaints.
    virtual void pageModeChanged() = 0;
    // The Path & Cursor page, whose Repel toggle and Play enablement follow this page.
    virtual HexagonParametersPanel& getPathCursorPage() noexcept = 0;
    // Keeps the Path & Cursor page's "Repel" toggle in step with the page's magnet mode.
    virtual void setRepelState (bool state) = 0;
};
