#pragma once

// The plug-in's editor in a window of JUCE's own VST3 host. That host's run loop is the kind that
// calls a plug-in's handlers only when their descriptors are readable: it polls them with its own
// event loop, which the test thread runs as the host's message thread.

#include "host/EditorLandmarks.h"
#include "host/HostedPlugin.h"
#include "host/RealPointer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace host_test
{

using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Runs the host's loop until the condition holds: every handler whose descriptor is readable, then
// a short rest. False when the time ran out first.
inline bool runHostUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto start = Clock::now();
    while (! condition())
    {
        if (millisecondsSince (start) >= milliseconds)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (250));
    }
    return true;
}

inline void runHostFor (int milliseconds)
{
    runHostUntil ([] { return false; }, milliseconds);
}

// The plug-in's preferences with the tutorial already seen, so that it opens without the tutorial
// over its controls. The test process has a HOME of its own.
inline void markTutorialSeen()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Lumora Audio")
                            .getChildFile ("Kinora Vastel");
    folder.createDirectory();
    juce::ValueTree preferences ("preferences");
    preferences.setProperty ("tutorial_shown", true, nullptr);
    juce::MemoryOutputStream data;
    preferences.writeToStream (data);
    folder.getChildFile ("settings.pref").replaceWithData (data.getData(), data.getDataSize());
}

// A screen area of the editor whose top-left corner lies at `origin`.
inline ScreenArea onScreen (juce::Point<int> origin, const LogicalArea& area)
{
    return { origin.x + area.x, origin.y + area.y, area.width, area.height };
}

inline juce::Point<int> centreOnScreen (juce::Point<int> origin, const LogicalArea& area)
{
    return { origin.x + area.x + area.width / 2, origin.y + area.y + area.height / 2 };
}

struct HostedEditor
{
    ~HostedEditor() { close(); }

    // The plug-in with its editor in a window whose top-left corner is `topLeft`; the window
    // manager leaves such a window where it is put. A state given is restored before the editor opens.
    bool open (juce::Point<int> topLeft, const juce::MemoryBlock* state = nullptr)
    {
        plugin = loadPlugin();
        if (plugin == nullptr)
            return false;
        if (state != nullptr)
            plugin->setStateInformation (state->getData(), (int) state->getSize());
        return openEditor (topLeft);
    }

    // The editor of the plug-in already loaded, placed as `open` places it.
    bool openEditor (juce::Point<int> topLeft)
    {
        if (! createEditor())
            return false;
        showEditor (topLeft);
        return true;
    }

    // The host's window around the plug-in's view, not yet on the screen: the plug-in's view is made,
    // and the host has sized its window from it.
    bool createEditor()
    {
        editor.reset (plugin->createEditorIfNeeded());
        return editor != nullptr;
    }

    // The window made by `createEditor` on the screen, which attaches the plug-in's view to it.
    void showEditor (juce::Point<int> topLeft)
    {
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        editor->setVisible (true);
        installQuietXErrorHandler();
    }

    void close()
    {
        closeEditor();
        plugin.reset();
    }

    // The editor alone; the plug-in stays loaded.
    void closeEditor()
    {
        if (editor != nullptr)
        {
            // JUCE's host answers a resize of the plug-in's window with a call queued to its
            // embedding component that does not check that the component still exists: what is
            // queued runs before the window goes.
            runHostFor (100);
            editor->removeFromDesktop();
            editor.reset();
            installQuietXErrorHandler();
        }
    }

    juce::Point<int> origin() const { return editor->getScreenPosition(); }

    juce::AudioProcessorParameter* parameter (const char* id) const
    {
        for (auto* p : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == hostParameterId (id))
                    return p;
        return nullptr;
    }

    // Waits until the plug-in has drawn its editor: a control stands out from the background.
    bool waitUntilDrawn (const RealPointer& screen, const LogicalArea& control, int milliseconds = 20000)
    {
        return runHostUntil ([&] { return showsSomething (screen.read (onScreen (origin(), control))); }, milliseconds);
    }

    // Opens the Effects page with a click of the real pointer on its toggle.
    bool openEffectsPage (RealPointer& pointer)
    {
        const auto toggle = centreOnScreen (origin(), landmarks::effectsPageToggle);
        pointer.moveTo (toggle.x, toggle.y);
        runHostFor (200);
        pointer.pressLeft();
        pointer.releaseLeft();
        return runHostUntil ([this] { return editor->getWidth() == landmarks::wideEditorWidth; }, 10000);
    }

    static bool showsSomething (const std::vector<std::uint32_t>& pixels)
    {
        for (auto p : pixels)
            if (p != pixels.front())
                return true;
        return false;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace host_test
