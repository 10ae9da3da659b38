// The limiter and input-through toggles of the main page's bottom row under the display's real
// pointer: input through shows while the pointer is near the gains, mix and meters, or while it is
// on; the limiter always shows, its off picture while off. The page lies in a window of its own at the
// display's bottom right, which takes the pointer where no control of the page does, as the eye does
// in the editor; the pointer is shared with other tests, so each step is retried.
#include "tests/hexagon/HexagonPageRig.h"

namespace
{
bool moveTo (juce::Point<int> screen)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y) }, 0))
        return false;
    return test_support::pumpMessagesUntil ([&] { return ! process.isRunning(); }, 10000);
}

// Beside the limiter, within the group's margin; far from every member of the group.
const juce::Point<int> nearLimiter { 775, 716 };
const juce::Point<int> awayFromGroup { 420, 560 };
} // namespace

TEST (BottomBarHoverWindow, InputThroughShowsNearTheGroupAndWhileOnTheLimiterAlways)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    editor_test::EditorRig rig;
    auto& tree = rig.processor->parameters;
    HexagonParametersPanel movementPage (tree);
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General> generalGui (getKinoraConfiguration (tree)->general, tree,
                                                                                     nullptr, {});
    zod::synth::MappingMatrixGui matrix (*rig.processor, nullptr);
    VirodudiComponent page (tree, nullptr, movementPage.virodudiGui, movementPage.timelineGui, generalGui,
                            movementPage.timelineEditor.get(), matrix);
    // The page's bottom row at the display's bottom right.
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto pageTopLeft = display->totalArea.getBottomRight() - juce::Point<int> (800, 800);
    juce::Component window;
    window.setBounds (juce::Rectangle<int> (800, 800) + pageTopLeft);
    window.addAndMakeVisible (page);
    page.setBounds (window.getLocalBounds());
    // The group hears the pointer through the window's mouse events.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    window.setVisible (true);
    ASSERT_EQ (page.localPointToGlobal (juce::Point<int>()), pageTopLeft);

    auto& limiter = *generalGui.buttonWidgets[general::limiter];
    auto& inputThrough = *generalGui.buttonWidgets[general::inputThrough];
    const auto shownAt = [&] (juce::Point<int> pagePoint, bool limiterShown, bool inputThroughShown)
    {
        return test_support::pumpMessagesUntil ([&]
        {
            moveTo (page.localPointToGlobal (pagePoint));
            return test_support::pumpMessagesUntil ([&]
            {
                return limiter.isVisible() == limiterShown && inputThrough.isVisible() == inputThroughShown;
            }, 400);
        }, 15000);
    };

    limiter.setToggleState (false, juce::sendNotification);
    inputThrough.setToggleState (false, juce::sendNotification);

    EXPECT_TRUE (shownAt (nearLimiter, true, true)) << "near the group";
    EXPECT_TRUE (shownAt (awayFromGroup, true, false)) << "away, both off: the limiter still shows";

    limiter.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (shownAt (awayFromGroup, true, false)) << "away, the limiter on";
    EXPECT_TRUE (shownAt (nearLimiter, true, true)) << "near again";
    EXPECT_TRUE (shownAt (awayFromGroup, true, false)) << "away again, the limiter still on";

    inputThrough.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (shownAt (awayFromGroup, true, true)) << "away, both on";
}
