// The editor over its life: the framework's default look-and-feel, repeated opening and closing,
// two instances' editors at once, and what the hexagon's preset browser tells the editor.
#include "editor/EditorRig.h"
#include "presetui/PresetBrowser.h"

using editor_test::EditorRig;

TEST (EditorLifecycle, DefaultLookAndFeelIsResetOnlyByTheEditorThatOwnsIt)
{
    EditorRig first, second;
    first.openEditor();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.inner().getCreativeLookAndFeel());

    second.openEditor();
    auto* secondLook = &second.inner().getCreativeLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), secondLook);

    // The first editor's look-and-feel is not the default any more: it leaves the default alone.
    first.closeEditor();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), secondLook);

    // The second resets the default before its look-and-feel goes.
    second.closeEditor();
    EXPECT_EQ (dynamic_cast<CreativeLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // And a new editor still works with a default of its own.
    first.openEditor();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.inner().getCreativeLookAndFeel());
}

TEST (EditorLifecycle, OpensAndClosesTwentyTimes)
{
    EditorRig rig;
    for (int i = 0; i < 20; ++i)
    {
        auto& editor = rig.openEditor();
        if (i % 2 == 1)
            rig.clickPageToggle (i % 4 == 1 ? general::audioPanel : general::hexPanel);
        test_support::pumpMessages (20);
        EXPECT_GE (editor.getWidth(), 800) << i;
        rig.closeEditor();
        // Page callbacks queued by the last clicks find no editor.
        test_support::pumpMessages (20);
    }
}

TEST (EditorLifecycle, ShowingOrHidingThePresetBrowserClosesTheModulationPanels)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();

    for (bool show : { true, false })
    {
        hexagon.openAssignmentWindow (2);
        ASSERT_TRUE (hexagon.modulationPanels.isVisible (2));
        ASSERT_NE (rig.inner().getPresetWindow(), nullptr);
        rig.inner().getPresetWindow()->setVisible (show);
        EXPECT_FALSE (hexagon.modulationPanels.anyVisible());
    }
}

TEST (EditorLifecycle, PlayFollowsWhetherAPathExistsForTheMode)
{
    EditorRig rig;
    rig.openEditor();
    auto& play = *rig.inner().getPathCursorPage().timelineGui.buttonWidgets[timeline::play];

    // A fresh instance has neither a drawn path nor a recording.
    // The page's tick disables it; a loaded machine may take a while to run it.
    play.setEnabled (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! play.isEnabled(); }, 30000));
    EXPECT_FALSE (rig.inner().getHexagon().canPressPlay());
}
