// The tutorial counts as seen once an editor has been on the screen, as a host shows one: the
// editor's own window inside a window of the host's. Until the host's window is mapped the editor's
// window is not viewable, and the tutorial waits for the next editor that is.
#include "editor/EditorRig.h"

using editor_test::EditorRig;

namespace
{
bool tutorialSeen (Preferences& preferences)
{
    return static_cast<bool> (preferences.getProperty ("tutorial_shown"));
}

// Runs the message loop through many turns of the editor's periodic checks.
void letTheEditorLook()
{
    const test_support::TimerTurns turns (30);
    test_support::pumpMessagesUntil ([&] { return turns.count() >= 15; }, 10000);
}
} // namespace

TEST (FirstRunTutorialOnScreen, SeenOnceTheHostsWindowShowsTheEditor)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    EditorRig rig;
    auto& preferences = *rig.processor->getPreferences();
    ASSERT_FALSE (tutorialSeen (preferences));

    // The host's window, made but not yet mapped.
    juce::Component hostWindow;
    hostWindow.setBounds (120, 120, 820, 820);
    hostWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    ASSERT_NE (hostWindow.getPeer(), nullptr);

    auto& editor = rig.openEditor();
    ASSERT_TRUE (rig.inner().getOnboarding().isVisible());
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, hostWindow.getPeer()->getNativeHandle());
    editor.setVisible (true);
    letTheEditorLook();
    EXPECT_FALSE (tutorialSeen (preferences)) << "the editor's window lies in an unmapped window";

    hostWindow.setVisible (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return tutorialSeen (preferences); }, 10000));

    rig.closeEditor();
    hostWindow.removeFromDesktop();
    rig.openEditor();
    EXPECT_FALSE (rig.inner().getOnboarding().isVisible());
}
