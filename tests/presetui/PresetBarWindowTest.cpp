// The preset bar in a window of the test display: clicks on the bar open and close the browser,
// previous and next load a preset and close it, the pointer over the bar shows its buttons, and
// the save panel asks its replace question inside itself, answered by its buttons.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBarRig.h"
#include "tests/editor/DisplayTestSupport.h"
#include "tests/editor/EditorPictures.h"
#include "framework/gui/GuiTestSupport.h"
#include "support/Xdotool.h"

using namespace preset_bar_test;
using test_support::haveXdotool;
using test_support::movePointerTo;
using editor_test::leftButton;

namespace
{
// A test window that adds the rig's host component as a visible child, so the preset bar and its
// browser receive the mouse events this window sends.
struct BarWindow : editor_test::TestWindow
{
    explicit BarWindow (juce::Component& host) : TestWindow ({ 1000, 60, 800, 800 })
    {
        addAndMakeVisible (host);
    }

    // A press with the left button followed by a move at the same spot with no button makes one
    // click. The messages run afterwards so that the bar's and browser's reactions have happened
    // before the test checks them.
    void clickAt (juce::Point<int> position)
    {
        mouseAt (position, leftButton());
        mouseAt (position);
        gui_test::runMessages (30);
    }

    // Converts a point given in c's own coordinates into this window's coordinates, so callers can
    // aim at any descendant without working out its offset.
    void clickOn (juce::Component& c, juce::Point<int> local) { clickAt (getLocalPoint (&c, local)); }
};

} // namespace

// The first two clicks on the bar's text area show and then hide the browser. Then, for next and
// then previous, the browser is opened again, the button is clicked, and the browser must be
// hidden and the current preset different.
TEST (PresetBarWindow, ClicksOnTheBarOpenAndCloseTheBrowserAndSteppingClosesIt)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    BarRig rig;
    // The browser lists the current preset's category: two presets to step between.
    for (const auto* name : { "One", "Two" })
        ASSERT_TRUE (rig.manager->savePreset (juce::String (name)));
    // Runs the messages posted by the two saves before the window is built.
    test_support::pumpMessages (50);
    BarWindow window (rig.host);
    auto& bar = *rig.bar;
    auto& browser = *rig.browser;
    // The centre of the text area, in bar coordinates, is the target of every click that opens or
    // closes the browser.
    const auto name = bar.getTextArea().getCentre();
    // The buttons stay shown whatever the shared pointer does.
    bar.setFollowsPointer (false);
    bar.setHoveredState (true);

    window.clickOn (bar, name);
    EXPECT_TRUE (browser.isVisible());
    window.clickOn (bar, name);
    EXPECT_FALSE (browser.isVisible());

    // Each pass reopens the browser first, because the step in the pass before closed it.
    for (auto* button : { &bar.getNextButton(), &bar.getPreviousButton() })
    {
        SCOPED_TRACE (button->getName());
        window.clickOn (bar, name);
        ASSERT_TRUE (browser.isVisible());
        // The preset is read just before this one click, so the inequality shows that the single
        // step changed it.
        const auto before = rig.manager->getCurrentPreset();
        window.clickOn (*button, button->getLocalBounds().getCentre().translated (0, 5));
        EXPECT_FALSE (browser.isVisible());
        EXPECT_NE (rig.manager->getCurrentPreset(), before);
    }
}

TEST (PresetBarWindow, ThePointerOverTheBarShowsItsButtons)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    // This test moves the real display pointer with xdotool, since the bar reacts to where the
    // shared pointer is.
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    BarRig rig;
    BarWindow window (rig.host);
    auto& bar = *rig.bar;
    const auto barOnScreen = bar.getScreenBounds();

    // Another test may move the shared pointer meanwhile: move again until the bar agrees.
    const auto pointAt = [&] (juce::Point<int> p, bool expected)
    {
        // Each outer attempt moves the pointer and waits up to 300 for the bar's hover state to
        // equal expected. The outer wait of 10000 repeats the move until that happens, and pointAt
        // returns whether it ever did.
        return test_support::pumpMessagesUntil ([&]
        {
            movePointerTo (p);
            return test_support::pumpMessagesUntil ([&] { return bar.isHovered() == expected; }, 300);
        }, 10000);
    };

    ASSERT_TRUE (pointAt (barOnScreen.getCentre(), true));
    EXPECT_TRUE (bar.getSaveButton().isVisible());
    EXPECT_TRUE (bar.getPreviousButton().isVisible());

    // A point 200 pixels below the bar's bottom-left corner, off the bar.
    ASSERT_TRUE (pointAt (barOnScreen.getBottomLeft().translated (0, 200), false));
    EXPECT_FALSE (bar.getSaveButton().isVisible());
    EXPECT_FALSE (bar.getTooltipButton().isVisible());
}

TEST (PresetBarWindow, TheReplaceQuestionIsAskedInThePanel)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    BarRig rig;
    BarWindow window (rig.host);
    auto& save = *rig.save;
    auto& question = save.getReplaceQuestionPanel();
    // A Kept.kve file already in the user folder makes a save under the name Kept ask the replace
    // question.
    ASSERT_TRUE (rig.userFolder().createDirectory());
    const auto old = rig.userFolder().getChildFile ("Kept.kve");
    ASSERT_TRUE (old.replaceWithText ("old"));

    // Answer 0 clicks Cancel and answer 1 clicks Replace. The save panel is shown again at the
    // start of each pass.
    for (int answer : { 0, 1 })
    {
        SCOPED_TRACE (answer);
        save.setVisible (true);
        save.getNameEditor()->setText ("Kept", true);
        pressButton (save.getActionButton());

        // Once the question shows, no component may be modal: the question lives in the save
        // panel, not in a separate dialog.
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return question.isShowing(); }, 30000));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ (question.getTitle().getText(), "Replace Preset");
        EXPECT_EQ (question.getActionButton().getButtonText(), "Replace");
        EXPECT_EQ (question.getCancelButton().getButtonText(), "Cancel");
        if (answer == 0)
            editor_test::writePng (save.createComponentSnapshot (save.getLocalBounds()), "preset-replace-question");

        // The same press-then-release pair as clickAt, aimed at the centre of the button for this
        // answer.
        window.mouseAtCentreOf (answer == 1 ? question.getActionButton() : question.getCancelButton(), leftButton());
        window.mouseAtCentreOf (answer == 1 ? question.getActionButton() : question.getCancelButton());
        EXPECT_FALSE (question.isVisible());

        // Cancel leaves the save panel open and the old file in place. Replace closes the panel,
        // removes Kept.kve and writes Kept.kva.
        EXPECT_EQ (save.isVisible(), answer == 0);
        EXPECT_EQ (old.exists(), answer == 0);
        EXPECT_EQ (rig.userFolder().getChildFile ("Kept.kva").existsAsFile(), answer == 1);
    }
}
