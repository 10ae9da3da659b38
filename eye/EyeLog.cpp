/*
 * Forwards one UTF-8 line to JUCE's current logger, converting it to juce::String first.
 */
#include "eye/EyeLog.h"

#include <JuceHeader.h>

namespace Plugin
{

void writeToEyeLog (const std::string& text)
{
    juce::Logger::writeToLog (juce::String::fromUTF8 (text.c_str()));
}

} // namespace Plugin
