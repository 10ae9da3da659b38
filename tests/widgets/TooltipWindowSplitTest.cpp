#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "widgets/CustomToolTipWindow.h"

namespace
{
// The editor's shape around its two tooltip windows: a top-level editor that scales one inner
// area by a transform, the main page (eye, hexagon inside it) left of x 800, the advanced panel
// and the overlay that parents its tooltip window at (800, 12, 484, 776).
struct StandInEditor
{
    explicit StandInEditor (float scale)
    {
        area.setComponentID (CustomToolTipWindow::editorAreaID);
        editor.addAndMakeVisible (area);
        area.setBounds (0, 0, 1297, 800);
        area.setTransform (juce::AffineTransform::scale (scale));
        editor.setSize (juce::roundToInt (1297 * scale), juce::roundToInt (800 * scale));

        area.addAndMakeVisible (eye);
        eye.setBounds (0, 0, 800, 800);
        eye.addAndMakeVisible (hexagon);
        hexagon.setBounds (eye.getLocalBounds());
        area.addAndMakeVisible (effectsPage);
        effectsPage.setBounds (800, 12, 484, 776);
        area.addAndMakeVisible (overlay);
        overlay.setBounds (effectsPage.getBounds());

        mainWindow.setComponentID (CustomToolTipWindow::mainPanelID);
    }

    juce::Component editor, area, eye, hexagon, effectsPage, overlay;
    CustomToolTipWindow mainWindow { &hexagon, 900 };
    CustomToolTipWindow panelWindow { &overlay, 900 };
};

struct Control
{
    juce::Component& parent;
    int x; // in the parent's coordinates
};
} // namespace

TEST (CustomToolTipWindow, SplitsTheEditorAtLogicalX800AtEveryScale)
{
    for (const float scale : { 0.75f, 1.0f, 1.5f })
    {
        StandInEditor e (scale);
        juce::Component atLogical600, atLogical799, onAreaAt700, panelEdge, atLogical900, nested;
        juce::Component group; // a group inside the page, so the control's offset adds up
        e.hexagon.addAndMakeVisible (atLogical600);
        atLogical600.setBounds (600, 400, 40, 40);
        e.hexagon.addAndMakeVisible (atLogical799);
        atLogical799.setBounds (799, 0, 1, 10);
        e.area.addAndMakeVisible (onAreaAt700); // the main-page controls the area holds directly
        onAreaAt700.setBounds (700, 760, 60, 30);
        e.effectsPage.addAndMakeVisible (panelEdge);
        panelEdge.setBounds (0, 100, 30, 30); // logical 800
        e.effectsPage.addAndMakeVisible (atLogical900);
        atLogical900.setBounds (100, 100, 30, 30);
        e.effectsPage.addAndMakeVisible (group);
        group.setBounds (200, 300, 200, 200);
        group.addAndMakeVisible (nested);
        nested.setBounds (10, 10, 20, 20); // logical 1010

        // The stand-in really is scaled: the old screen-unit rule would send the control at
        // logical 600 to the panel's window at 1.5.
        EXPECT_EQ (atLogical600.getScreenX() - e.editor.getScreenX(), juce::roundToInt (600 * scale));

        struct Case
        {
            const char* name;
            juce::Component& control;
            bool mainWindowServes;
        };
        const Case cases[] = {
            { "logical 600 in the hexagon", atLogical600, true },
            { "logical 799", atLogical799, true },
            { "logical 700 on the area itself", onAreaAt700, true },
            { "logical 800, the panel's left edge", panelEdge, false },
            { "logical 900 in the panel", atLogical900, false },
            { "logical 1010, nested in the panel", nested, false },
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ (e.mainWindow.servesControl (c.control), c.mainWindowServes) << c.name << " at " << scale;
            EXPECT_EQ (e.panelWindow.servesControl (c.control), ! c.mainWindowServes) << c.name << " at " << scale;
        }
    }
}

TEST (CustomToolTipWindow, OutsideAnyEditorSplitsInScreenUnitsFromTheWindowsTopLevel)
{
    juce::Component topLevel, host;
    topLevel.setBounds (300, 50, 2000, 600);
    topLevel.addAndMakeVisible (host);
    host.setBounds (0, 0, 2000, 600);
    host.setTransform (juce::AffineTransform::scale (1.5f)); // no editor area: the scale counts

    CustomToolTipWindow mainWindow (&host, 900), otherWindow (&host, 900);
    mainWindow.setComponentID (CustomToolTipWindow::mainPanelID);

    struct Case
    {
        int x; // in host coordinates
        bool mainWindowServes;
    };
    const Case cases[] = {
        { 0, true },
        { 532, true },   // 798 screen units
        { 534, false },  // 801
        { 600, false },  // 900: the Part's reading at scale 1.5
        { 1000, false },
    };
    for (const auto& c : cases)
    {
        juce::Component control;
        host.addAndMakeVisible (control);
        control.setBounds (c.x, 10, 10, 10);
        EXPECT_EQ (mainWindow.servesControl (control), c.mainWindowServes) << c.x;
        EXPECT_EQ (otherWindow.servesControl (control), ! c.mainWindowServes) << c.x;
        host.removeChildComponent (&control);
    }
}
