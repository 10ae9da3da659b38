#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <memory>

namespace zod
{

// Reads the document from the container juce::AudioProcessor::copyXmlToBinary writes (magic number,
// text length, UTF-8 text), for bytes from outside: a host's saved state or a preset file. Returns
// nullptr unless the container is whole (the text as long as it says), its text is valid UTF-8 and no
// element names an attribute twice.
// JUCE's parser steps over the bytes a UTF-8 lead byte announces without looking at them, so an
// invalid sequence at the end of the text takes it past the terminator and on through the heap.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, std::size_t sizeInBytes);

// Writes the tree into destData as juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), destData)
// does, byte for byte, without building the XmlElement copy and a string for every number on the way.
// An invalid tree writes nothing and leaves destData as it was.
void writeBinaryXml (const juce::ValueTree& tree, juce::MemoryBlock& destData);

// The text juce::var gives a double (and so what XmlElement writes for it), written into buffer
// without the heap; returns its length. The buffer holds at least 32 characters.
int formatDoubleAsVarText (double value, char* buffer) noexcept;

} // namespace zod
