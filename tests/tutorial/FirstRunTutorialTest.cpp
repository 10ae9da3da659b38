// The first editor opened on a machine starts the tutorial and remembers it in the preferences.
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

TEST (FirstRunTutorial, ShowsTheFirstStepOnceThenNeverAgain)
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
        EXPECT_TRUE (static_cast<bool> (preferences.getProperty ("tutorial_shown")));

        rig.closeEditor();
        rig.openEditor();
        EXPECT_FALSE (rig.inner().getOnboarding().isVisible());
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
