#pragma once

// Drives the display's real pointer through xdotool while the message loop keeps going.

#include "support/MessagePump.h"

namespace test_support
{

inline bool haveXdotool() { return juce::File ("/usr/bin/xdotool").existsAsFile(); }

// Runs xdotool with the given commands; false when it could not run, timed out or failed.
inline bool xdotool (const juce::StringArray& commands)
{
    juce::ChildProcess process;
    juce::StringArray arguments { "xdotool" };
    arguments.addArray (commands);
    if (! process.start (arguments, 0))
        return false;
    if (! pumpMessagesUntil ([&] { return ! process.isRunning(); }, 10000))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

inline bool movePointerTo (juce::Point<int> screen)
{
    return xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y) });
}

} // namespace test_support
