#pragma once

#include <string>

namespace Plugin
{

// Writes one line to the application's log (JUCE's current logger). Callable from any thread and
// from files that cannot include JUCE's OpenGL header.
void writeToEyeLog (const std::string& text);

} // namespace Plugin
