#pragma once

// Wraps raw text bytes in the container a saved state or preset file uses (magic number, text
// length, text, terminator), so tests can hand the readers text no writer would produce.
#include <JuceHeader.h>

#include <string>

namespace test_support
{
inline juce::MemoryBlock xmlContainer (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}
} // namespace test_support
