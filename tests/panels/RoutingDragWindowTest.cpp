/*
 * Drives a real pointer drag with xdotool against a desktop window that holds the routing display,
 * and checks the state during the drag and the device order written once it ends. The rig starts
 * at routing 0 and order 0, and the window is shown and pumped until it has a peer. The test then
 * takes the screen centres of "Delay 2" and "Reverb", presses and moves between them, and waits
 * for "Reverb" to report the drag over it. It releases the button and waits for the order
 * parameter to become 1 and for the drag to finish before checking the final block order and
 * colours. It skips when there is no DISPLAY or no xdotool.
 */
#include "support/Xdotool.h"
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "RoutingDisplayRig.h"
#include "support/MessagePump.h"

using routing_test::RoutingRig;

using test_support::haveXdotool;
using test_support::xdotool;

namespace
{
// Builds xdotool arguments that move the pointer to p in screen coordinates, then pause 0.1 s so
// the window handles the move before the next step.
juce::StringArray moveTo (juce::Point<int> p) { return { "mousemove", juce::String (p.x), juce::String (p.y), "sleep", "0.1" }; }
} // namespace

TEST (RoutingDragWindow, DraggingDelay2OntoReverbWritesTheDeviceOrder)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    RoutingRig rig;
    rig.setRouting (0);
    rig.setOrder (0);

    juce::Component window;
    window.setOpaque (true);
    window.setBounds (200, 150, 282, 88);
    window.addAndMakeVisible (*rig.display);
    // No window-manager placement: the window stays where the pointer is sent.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.toFront (false);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    // Lets the new window finish settling before its blocks' screen positions are read.
    test_support::pumpMessages (300);

    auto& delay2 = rig.block ("Delay 2");
    auto& reverb = rig.block ("Reverb");
    // Screen bounds are used because xdotool moves the pointer in screen coordinates, not
    // component ones.
    const auto from = delay2.getScreenBounds().getCentre();
    const auto to = reverb.getScreenBounds().getCentre();

    // Press on "Delay 2" and carry it over "Reverb".
    juce::StringArray press = moveTo (from);
    press.addArray ({ "mousedown", "1", "sleep", "0.1" });
    // The pointer moves in steps, first 10 px from the press and then through the midpoint, so the
    // display receives intermediate drag events rather than a single jump.
    press.addArray (moveTo (from + juce::Point<int> (10, 0)));
    press.addArray (moveTo ((from + to) / 2));
    press.addArray (moveTo (to));
    ASSERT_TRUE (xdotool (press));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return reverb.isDragOver; }));

    EXPECT_TRUE (rig.display->isDragAndDropActive());
    EXPECT_EQ (rig.display->getCurrentDragDescription(), juce::var ("RoutingDevice"));
    // During the drag the source block's text colour is fully transparent.
    EXPECT_EQ (delay2.findColour (juce::Label::textColourId), juce::Colour (0x00000000));
    for (auto& d : rig.display->devices)
        EXPECT_TRUE (d.dragInProgress) << d.getText();
    // The 156 x 84 image travels at scale 2: a 78 x 42 component.
    auto* image = rig.display->getChildComponent (rig.display->getNumChildComponents() - 1);
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 78);
    EXPECT_EQ (image->getHeight(), 42);

    ASSERT_TRUE (xdotool ({ "mouseup", "1", "sleep", "0.1" }));
    // The framework ends the drag once its image has faded out.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.orderParameter() == 1.0f; }));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return ! rig.display->isDragAndDropActive(); }));
    test_support::pumpMessages (50);

    EXPECT_EQ (rig.slider.getValue(), 1.0);
    const std::vector<juce::String> expected { "Delay 1", "Reverb", "Delay 2" };
    EXPECT_EQ (rig.textsInPlace(), expected);
    for (auto& d : rig.display->devices)
    {
        EXPECT_FALSE (d.dragInProgress) << d.getText();
        EXPECT_FALSE (d.isDragOver) << d.getText();
        EXPECT_EQ (d.findColour (juce::Label::textColourId), juce::Colour (0x8cffffff)) << d.getText();
    }

    // Takes the window off the desktop before it and the rig are destroyed.
    window.removeFromDesktop();
}
