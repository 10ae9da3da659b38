// The first editor opened on a machine starts the tutorial; the first one on the screen remembers it
// in the preferences (FirstRunTutorialOnScreenTest).
#include "editor/EditorRig.h"

using editor_test::EditorRig;

namespace
{
void storeTutorialShown (Preferences& preferences, const juce::var& value)
{
    if (value.isVoid())
    {
        const juce::ScopedWriteLock lock (preferences.getLock());
        preferences.getTree().removeProperty ("tutorial_shown", nullptr);
    }
    else
    {
        preferences.setProperty ("tutorial_shown", value);
    }
}
} // namespace

// A host may make an editor only to learn that there is one and discard it unseen (Ardour does so
// while a session loads): that editor leaves the tutorial for the first one that reaches the screen.
TEST (FirstRunTutorial, AnEditorNeverOnTheScreenLeavesItForTheNextOne)
{
    for (const juce::var stored : { juce::var(), juce::var (false) })
    {
        SCOPED_TRACE (stored.isVoid() ? "absent" : "false");
        EditorRig rig;
        auto& preferences = *rig.processor->getPreferences();
        storeTutorialShown (preferences, stored);

        rig.openEditor();
        auto& tutorial = rig.inner().getOnboarding();
        EXPECT_TRUE (tutorial.isVisible());
        EXPECT_EQ (tutorial.getCurrentStep(), 0);
        EXPECT_TRUE (tutorial.getStep (0).isVisible());
        EXPECT_EQ (tutorial.getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
        // The shown box is what the eye blurs.
        EXPECT_EQ (rig.processor->overlayBounds, STEP_1.box.toFloat());

        // The editor's periodic checks run a good while.
        const test_support::TimerTurns turns (30);
        test_support::pumpMessagesUntil ([&] { return turns.count() >= 15; }, 10000);
        EXPECT_FALSE (static_cast<bool> (preferences.getProperty ("tutorial_shown")));

        rig.closeEditor();
        rig.openEditor();
        EXPECT_TRUE (rig.inner().getOnboarding().isVisible());
        EXPECT_EQ (rig.inner().getOnboarding().getCurrentStep(), 0);
    }
}

TEST (FirstRunTutorial, NotShownOnceSeen)
{
    EditorRig rig;
    storeTutorialShown (*rig.processor->getPreferences(), true);
    rig.openEditor();
    EXPECT_FALSE (rig.inner().getOnboarding().isVisible());
    EXPECT_TRUE (rig.processor->overlayBounds.isEmpty());
}
