#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/PointerPresence.h"

/** Tooltip window of the editor. Every tip it shows is headed by the control's name and state:
    "Name", "Name (Disabled)" or "Name (Mapped to Hexagon)", then "\r\n" and the control's own
    tooltip text; the look-and-feel draws the first line as the title.

    The editor has two of these: the main page's, with the component ID "MAINPANELTOOLTIP", and
    the advanced panel's. Both poll the mouse; each serves only its side of the editor, split at
    `splitX` logical pixels of the editor area, and gives an empty tip for the other side, so
    exactly one of them shows a control's tip.

    The editor area is the ancestor whose component ID is `editorAreaID`: the inner component
    that the editor lays out at its logical size and scales with a transform. Positions inside
    it do not change with the editor's scale. A control outside any editor area is split on its
    distance from the window's top-level component in screen units instead.

    Inside a window, a tooltip window polls the pointer only while the pointer is over that window:
    a tip can show only there. */
class CustomToolTipWindow : public juce::TooltipWindow
{
public:
    static inline const juce::String mainPanelID { "MAINPANELTOOLTIP" };
    static inline const juce::String editorAreaID { "EditorLogicalArea" };
    static constexpr int splitX = 800;

    /** The window becomes a child of the parent (which may be null), as a juce::TooltipWindow. */
    explicit CustomToolTipWindow (juce::Component* parent = nullptr, int millisecondsBeforeTipAppears = 900);
    ~CustomToolTipWindow() override;

    /** Empty while this window is disabled, for a control the other window serves, and for a
        control without tooltip text. */
    juce::String getTipFor (juce::Component& control) override;

    /** True when the control lies on this window's side of the split. */
    bool servesControl (juce::Component& control) const;

    /** The control's name and state, "\r\n", then the text. The state is " (Disabled)" while the
        control's "Enabled" property is false, else " (Mapped to Hexagon)" while the control itself
        is disabled (an assigned control), else nothing. */
    static juce::String decorateTip (juce::Component& control, const juce::String& text);

    /** Whether it follows the pointer now. */
    bool isPollingPointer() const;

    void parentHierarchyChanged() override;

private:
    void pollPointer (bool shouldPoll);

    zod::gui::PointerPresence pointerPresence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolTipWindow)
};
