/*
 * Checks that MomentaryButton holds its toggle only while pressed on a plain press, and latches
 * when the press comes with shift. The test calls mouseDown and mouseUp directly with synthetic
 * events, so no real mouse or window is needed.
 */
#include <gtest/gtest.h>

#include "framework/zod_parameters/MomentaryButton.h"

namespace
{

juce::MouseEvent buttonEvent (juce::Component& target, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // The event sits at (5, 5) inside the 40 by 20 bounds, with the button as both event and
    // originating component, one click and no drag.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             { 5.0f, 5.0f },
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             { 5.0f, 5.0f },
             now,
             1,
             false };
}

struct Press
{
    bool shift;
    bool onAfterDown;
    bool onAfterUp;
};

TEST (MomentaryButton, PlainPressHoldsAndShiftPressLatches)
{
    zod::gui::MomentaryButton<juce::TextButton> button;
    button.setBounds (0, 0, 40, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    const juce::ModifierKeys plain;
    // Shift is combined with the left-button flag so the press reads as a shift-click; the plain
    // modifiers have no flags at all.
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);

    // In sequence: a plain press, a latching press, then a plain press that releases the latch.
    const Press presses[] = { { false, true, false }, { true, true, true }, { false, true, false } };
    int step = 0;
    for (const auto& press : presses)
    {
        SCOPED_TRACE (step++);
        const auto mods = press.shift ? shift : plain;
        const int clicksBefore = clicks;
        const bool wasOn = button.getToggleState();

        button.mouseDown (buttonEvent (button, mods));
        EXPECT_EQ (button.getToggleState(), press.onAfterDown);
        if (! wasOn)
        {
            EXPECT_GT (clicks, clicksBefore); // turning on notifies the click handlers
        }

        button.mouseUp (buttonEvent (button, mods));
        EXPECT_EQ (button.getToggleState(), press.onAfterUp);
    }
}

} // namespace
