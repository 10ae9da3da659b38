// In a real window: the panel takes no clicks itself, so the editor below stays usable outside the
// shown box, while the box and its shadow margin keep clicks for the step.
#include <gtest/gtest.h>

#include "tutorial/OnboardingTestSupport.h"

using onboarding_test::Rig;

namespace
{
struct Below : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};

void clickAt (juce::ComponentPeer& peer, juce::Point<float> p)
{
    const auto now = juce::Time::currentTimeMillis();
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, 0.0f, 0.0f, now);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now + 1);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, 0.0f, 0.0f, now + 2);
    test_support::pumpMessages (30);
}
} // namespace

TEST (OnboardingClickThrough, ClicksOutsideTheBoxReachTheEditorBelow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    for (const int width : { 800, 1297 })
    {
        SCOPED_TRACE (width);
        Rig rig (width, 800);
        Below below;
        rig.editor.addAndMakeVisible (below, 0);
        below.setBounds (rig.editor.getLocalBounds());
        rig.editor.addToDesktop (0);
        rig.editor.setVisible (true);
        auto* peer = rig.editor.getPeer();
        ASSERT_NE (peer, nullptr);

        struct Case { juce::Point<float> at; bool reachesBelow; const char* where; };
        const Case cases[] = {
            { { 600.0f, 100.0f }, true, "far from the box" },
            { { 30.0f, 600.0f }, true, "left of the shadow margin" },
            { { 200.0f, 487.0f }, true, "just above the shadow margin" },
            { { 200.0f, 710.0f }, true, "just below the shadow margin" },
            { { 50.0f, 600.0f }, false, "in the shadow margin" },
            { { 200.0f, 560.0f }, false, "in the box's text" },
            { { 200.0f, 700.0f }, false, "in the margin under the box" },
            { { static_cast<float> (width) - 10.0f, 790.0f }, true, "in the far corner" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.where);
            const int before = below.downs;
            clickAt (*peer, c.at);
            EXPECT_EQ (below.downs - before, c.reachesBelow ? 1 : 0);
            EXPECT_EQ (rig.panel->getCurrentStep(), 0);
        }

        // A real click on the backward arrow goes to the step: from step 1 back to the last.
        const auto arrow = rig.current().getPrevButton().getScreenBounds().getCentre()
                           - rig.editor.getScreenPosition();
        clickAt (*peer, arrow.toFloat());
        EXPECT_EQ (rig.panel->getCurrentStep(), 20);

        // Hidden, the panel lets every click through.
        rig.panel->setVisible (false);
        const int before = below.downs;
        clickAt (*peer, { 200.0f, 560.0f });
        EXPECT_EQ (below.downs - before, 1);

        rig.editor.removeFromDesktop();
    }
}
