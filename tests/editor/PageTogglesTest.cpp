// The two page toggles of the main page keep at most one page of the advanced panel open, the
// page state lives in the plug-in state, and the hexagon hears which page shows.
#include "editor/EditorRig.h"

using editor_test::EditorRig;

namespace
{
// One expected view state: whether each page shows (and its toggle is on), whether the advanced
// panel is marked visible, the inner component's width, and whether the hexagon draws paths.
struct Shown
{
    bool effects, pathCursor, extended;
    int logicalWidth;
    bool pathsDisplayed;
};

// Checks each expectation from several sides at once: the pages, their toggles, the inner
// component's panel flag and width, what the hexagon was told, and the processor's stored
// non-audio values. A page that opens without its state being stored fails here.
void expectShown (EditorRig& rig, const Shown& expected)
{
    auto& inner = rig.inner();
    EXPECT_EQ (inner.getEffectsPage().isVisible(), expected.effects);
    EXPECT_EQ (inner.getPathCursorPage().isVisible(), expected.pathCursor);
    EXPECT_EQ (rig.pageToggle (general::audioPanel).getToggleState(), expected.effects);
    EXPECT_EQ (rig.pageToggle (general::hexPanel).getToggleState(), expected.pathCursor);
    EXPECT_EQ (inner.extendedPanelVisible, expected.extended);
    EXPECT_EQ (inner.getWidth(), expected.logicalWidth);
    EXPECT_EQ (inner.getHexagon().isExtendedPanelVisible(), expected.extended);
    EXPECT_EQ (inner.getHexagon().arePathsDisplayed(), expected.pathsDisplayed);

    const auto values = editor_test::nonAudioValues (*rig.processor);
    EXPECT_EQ ((bool) values["generalaudioPanel"], expected.effects);
    EXPECT_EQ ((bool) values["generalhexPanel"], expected.pathCursor);
}

// 800 is the main page's width alone and 1297 the width with a page beside it. Paths are drawn
// only while the Path & Cursor page is open.
const Shown none { false, false, false, 800, false };
const Shown effectsOnly { true, false, true, 1297, false };
const Shown pathCursorOnly { false, true, true, 1297, true };
} // namespace

// Traced: hex on gives Path & Cursor; Effects on while hex is on turns hex off; hex on again turns
// Effects off; hex clicked once more closes it, leaving no page.
TEST (PageToggles, AtMostOnePageIsOpenAndTheLastSwitchedOnWins)
{
    EditorRig rig;
    rig.openEditor();
    expectShown (rig, none);

    rig.clickPageToggle (general::hexPanel);
    expectShown (rig, pathCursorOnly);

    rig.clickPageToggle (general::audioPanel);
    expectShown (rig, effectsOnly);

    rig.clickPageToggle (general::hexPanel);
    expectShown (rig, pathCursorOnly);

    rig.clickPageToggle (general::hexPanel);
    expectShown (rig, none);
}

TEST (PageToggles, OpenPageTakesTheAdvancedPanelsPlace)
{
    EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();
    // The eye keeps the main page's 800 by 800 square whether or not a page opens.
    EXPECT_EQ (inner.getEye().getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    // A closed page has empty bounds rather than a place off to the side.
    EXPECT_TRUE (inner.getEffectsPage().getBounds().isEmpty());

    for (int toggle : { general::audioPanel, general::hexPanel })
    {
        rig.clickPageToggle (toggle);
        EXPECT_EQ (inner.getEye().getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
        // Both pages get the same area to the right of the eye, inset 12 pixels top and bottom (12
        // + 776 + 12 = 800), so whichever is open fills it.
        EXPECT_EQ (inner.getEffectsPage().getBounds(), juce::Rectangle<int> (800, 12, 484, 776));
        EXPECT_EQ (inner.getPathCursorPage().getBounds(), juce::Rectangle<int> (800, 12, 484, 776));
        // The hexagon covers the eye.
        EXPECT_EQ (inner.getHexagon().getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    }
}

TEST (PageToggles, StoredPageStateOpensWithTheEditor)
{
    struct Case
    {
        bool effects, pathCursor;
        Shown expected;
    };
    // Both stored on: the Effects toggle's callback runs first and switches the other off.
    const Case cases[] = {
        { true, false, effectsOnly },
        { false, true, pathCursorOnly },
        { true, true, effectsOnly },
        { false, false, none },
    };

    for (const auto& c : cases)
    {
        // Labels a failure with the two stored flags, for example "10" for Effects stored on and
        // Path & Cursor off.
        SCOPED_TRACE (juce::String ((int) c.effects) + juce::String ((int) c.pathCursor));
        EditorRig rig;
        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, {}, c.effects, c.pathCursor));
        auto& editor = rig.openEditor();
        // Lets the editor's reactions to the restored state run before anything is checked.
        test_support::pumpMessages (300);
        expectShown (rig, c.expected);
        // The editor's own width follows the inner component's logical width.
        EXPECT_EQ (editor.getWidth(), c.expected.logicalWidth);
    }
}

// The state is saved after the editor has closed, so the open page can only come back from the
// processor's state.
TEST (PageToggles, SavedWithEffectsOpenReopensWithEffectsOpen)
{
    juce::MemoryBlock saved;
    {
        EditorRig rig;
        rig.openEditor();
        rig.clickPageToggle (general::audioPanel);
        rig.closeEditor();
        rig.processor->getStateInformation (saved);
    }

    EditorRig rig;
    editor_test::restore (*rig.processor, saved);
    rig.openEditor();
    expectShown (rig, effectsOnly);
}

TEST (PageToggles, RestoreWhileOpenAppliesThePagesOfTheNewState)
{
    EditorRig rig;
    auto& editor = rig.openEditor();
    rig.clickPageToggle (general::hexPanel);

    // Restoring while the editor is open replaces the Path & Cursor page with Effects, as the new
    // state says.
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, {}, true, false));
    test_support::pumpMessages (300);
    expectShown (rig, effectsOnly);

    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, {}, false, false));
    test_support::pumpMessages (300);
    expectShown (rig, none);
    EXPECT_EQ (editor.getWidth(), 800);
}
