#pragma once

// Windows for the editor's hover tests under the test command's virtual display. Mouse events
// are handed to the window's peer directly, so these tests never move the shared pointer that
// other test processes on the same display may be using; the windows sit right of and below
// the display's centre, away from where the pointer starts and from the other tests' windows.

#include <JuceHeader.h>
#include "framework/gui/GuiTestSupport.h"

namespace editor_test
{
class TestWindow : public juce::Component
{
public:
    TestWindow (juce::Rectangle<int> screenBounds)
    {
        setBounds (screenBounds);
        setOpaque (true);
        // No window-manager decoration or placement: the window is where the test puts it.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        gui_test::runMessages (150);
    }

    ~TestWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    /** A mouse event at a point of this window, with the given buttons held. */
    void mouseAt (juce::Point<int> position, juce::ModifierKeys buttons = {})
    {
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), buttons,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        gui_test::runMessages (10);
    }

    void mouseAtCentreOf (juce::Component& c, juce::ModifierKeys buttons = {})
    {
        mouseAt (getLocalPoint (&c, c.getLocalBounds().getCentre()), buttons);
    }

    /** The framework shows tooltips only while the process has the keyboard focus; another test
        process on the display may take it at any time. */
    bool makeForeground()
    {
        if (auto* peer = getPeer())
            if (! juce::Process::isForegroundProcess())
                peer->grabFocus();
        return gui_test::runMessagesUntil ([] { return juce::Process::isForegroundProcess(); }, 1000);
    }
};

inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
} // namespace editor_test
