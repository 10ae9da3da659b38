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

} // namespace zod
