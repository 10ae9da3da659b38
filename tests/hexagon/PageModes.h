#pragma once

// The hexagon page's modes as a user reaches them through the widgets: magnet or select, Record or
// Draw with one of the five tools, the advanced panel's pages, and the tutorial at a step.
#include "tests/hexagon/HexagonPageRig.h"

namespace page_modes
{
using hexagon_test::PageRig;

inline void openPage (PageRig& rig, int toggle)
{
    if (! rig.pageToggle (toggle).getToggleState())
        rig.clickPageToggle (toggle);
}

// The magnet attracts and the sliders are not selectable.
inline void magnet (PageRig& rig)
{
    rig.virodudiButton (virodudi::attract).setToggleState (true, juce::sendNotification);
    rig.setSelect (false);
}

inline void select (PageRig& rig) { rig.setSelect (true); }

// Draw chosen on the Path & Cursor page, with one of the five tool toggles.
inline void drawWith (PageRig& rig, int toolToggle)
{
    openPage (rig, general::hexPanel);
    rig.chooseRecord (false);
    rig.chooseTool (toolToggle);
}

inline void recordArmed (PageRig& rig)
{
    magnet (rig);
    openPage (rig, general::hexPanel);
    rig.chooseRecord (true);
    rig.chooseTool (timeline::drawToolMagnet);
    rig.timelineButton (timeline::armRecord).setToggleState (true, juce::sendNotification);
}

// The tutorial as the first opening starts it, then moved on to a step.
inline void showTutorialAt (PageRig& rig, int step)
{
    auto& tutorial = rig.inner().getOnboarding();
    tutorial.resetStep();
    tutorial.setVisible (true);
    while (tutorial.getCurrentStep() != step)
        tutorial.incrementStep();
}

// The editor reopened at a scale, with both pages closed.
inline void reopenAtScale (PageRig& rig, double scale)
{
    rig.closeEditor();
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, scale, false, false));
    rig.open();
}
} // namespace page_modes
