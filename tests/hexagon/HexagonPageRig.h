#pragma once

// The real processor and editor, prepared so that blocks can run, with the hexagon page, the
// movement page's toggles and the movement engine at hand.
#include "editor/EditorRig.h"
#include "engine/KinoraProcessor.h"
#include "engine/movement/VirodudiProcessor.h"
#include "hexagon/Timeline.h"
#include "support/MessagePump.h"

namespace hexagon_test
{
struct PageRig : public editor_test::EditorRig
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    PageRig()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        open();
    }

    // Opens the editor and lets the toggle values it set report back.
    void open()
    {
        openEditor();
        test_support::pumpMessages (100);
    }

    // The editor as a window at the display's top left, the tutorial hidden; true once it is on the screen.
    bool showOnScreen()
    {
        inner().getOnboarding().setVisible (false);
        auto& window = *editor;
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        return test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; });
    }

    VirodudiComponent& page() { return inner().getHexagon(); }
    VirodudiComponent::MagnetSurface& surface() { return page().magnetSurface; }
    HexagonParametersPanel& movementPage() { return inner().getPathCursorPage(); }
    VirodudiProcessor& engine() { return *processor->virodudiProcessor; }

    juce::Button& timelineButton (int index) { return *movementPage().timelineGui.buttonWidgets[index]; }
    juce::ToggleButton& timelineToggle (int index) { return *movementPage().timelineGui.nonAudioToggles[index]; }
    juce::Button& virodudiButton (int index) { return *movementPage().virodudiGui.buttonWidgets[index]; }
    juce::Slider& virodudiSlider (int index) { return *movementPage().virodudiGui.sliderWidgets[index]; }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const juce::String& id)
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -1.0f;
    }

    // Record (true) or Draw.
    void chooseRecord (bool record) { timelineButton (timeline::draw).setToggleState (record, juce::sendNotification); }

    // The five tool toggles as the movement page's radio group leaves them: only the chosen one on,
    // and switched on now.
    void chooseTool (int toolToggle)
    {
        for (int t = timeline::drawToolMagnet; t <= timeline::drawToolCircle; ++t)
            timelineToggle (t).setToggleState (false, juce::sendNotification);
        timelineToggle (toolToggle).setToggleState (true, juce::sendNotification);
        // The values behind these toggles report their changes asynchronously.
        test_support::pumpMessages (50);
    }

    void setSelect (bool on) { virodudiButton (virodudi::select).setToggleState (on, juce::sendNotification); }

    // Lets the page's timers run.
    static void runFor (int milliseconds)
    {
        test_support::pumpMessagesUntil ([] { return false; }, milliseconds);
    }
};

// A mouse event at a point of the component, as the framework would deliver it.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1,
                             false);
}
} // namespace hexagon_test
