// Typing a value into a text rotary slider: a double-click opens an editable text box below the slider without
// resetting the value, and a manager destroyed before its slider leaves nothing behind.
#include <gtest/gtest.h>

#include "hexagon/TextBoxManagerTextRotary.h"
#include "support/MessagePump.h"

#include <memory>

namespace
{
// Double-click reset to 0.5 is switched on and the value set to 0.3, so any reset by a
// double-click would show up as 0.5 instead of the 0.3 the tests expect.
std::unique_ptr<juce::Slider> makeSlider()
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider->setRange (0.0, 1.0);
    slider->setDoubleClickReturnValue (true, 0.5);
    slider->setValue (0.3);
    slider->setSize (64, 60);
    return slider;
}

// Returns the slider's first Label child, which is its text box, or nullptr while the slider has
// none.
juce::Label* textBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// A real double-click through a window, as the mouse would make it.
void doubleClickThroughPeer (juce::Component& component, juce::Point<float> p)
{
    // The component must already have a peer. Two press and release pairs at one point, 40 ms
    // apart with each release 10 ms after its press, are time-stamped from now so the peer reads
    // them as a double-click.
    auto* peer = component.getPeer();
    const auto now = juce::Time::currentTimeMillis();
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);

    for (int i = 0; i < 2; ++i)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, down, 1.0f, 0.0f, now + i * 40);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, 0.0f, 0.0f, now + i * 40 + 10);
    }
}
} // namespace

TEST (TextBoxManagerTextRotary, ADoubleClickOpensAnEditableTextBoxBelowTheSlider)
{
    auto slider = makeSlider();
    TextBoxManagerTextRotary manager (*slider);
    // Constructing the manager has already turned off the double-click reset that makeSlider set
    // up.
    EXPECT_FALSE (slider->isDoubleClickReturnEnabled());

    // A hand-built event with a click count of 2 goes straight to the manager, with no window or
    // peer.
    manager.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                0.0f, 0.0f, 0.0f, slider.get(), slider.get(), juce::Time(), {},
                                                juce::Time(), 2, false));

    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider->isTextBoxEditable());
    // The box is as wide as the 64-pixel slider.
    EXPECT_EQ (slider->getTextBoxWidth(), 64);
    EXPECT_EQ (slider->getTextBoxHeight(), 44);
    EXPECT_EQ (slider->getValue(), 0.3);

    auto* box = textBox (*slider);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isBeingEdited());
}

TEST (TextBoxManagerTextRotary, RealDoubleClicksOpenTheBoxAndReachNoDestroyedManager)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    auto slider = makeSlider();
    slider->setTopLeftPosition (400, 300);
    // Put on the desktop so the slider gets a peer for the real mouse events.
    slider->addToDesktop (0);
    slider->setVisible (true);
    ASSERT_NE (slider->getPeer(), nullptr);

    auto manager = std::make_unique<TextBoxManagerTextRotary> (*slider);
    doubleClickThroughPeer (*slider, { 32.0f, 30.0f });
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (slider->getValue(), 0.3) << "the double-click did not reset the value";

    // Destroyed first, the manager is no longer called: the text box keeps the style set here.
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    manager.reset();
    doubleClickThroughPeer (*slider, { 32.0f, 30.0f });
    test_support::pumpMessages (50);
    // The second double-click left the style set above in place, so nothing reacted to it.
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);

    // Taken off the desktop before the slider is destroyed.
    slider->removeFromDesktop();
}
