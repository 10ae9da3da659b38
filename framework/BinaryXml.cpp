#include "framework/BinaryXml.h"

#include <limits>

namespace zod
{

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, std::size_t sizeInBytes)
{
    constexpr std::size_t headerSize = 8;
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    // A container cut short would otherwise parse as whatever part of the tree survived.
    const auto textLength = (std::size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength == 0 || textLength > sizeInBytes - headerSize
        || textLength > (std::size_t) std::numeric_limits<int>::max())
        return {};

    // JUCE's parser advances over a lead byte's continuation bytes without looking at them.
    const auto* text = static_cast<const char*> (data) + headerSize;
    if (! juce::CharPointer_UTF8::isValidString (text, (int) textLength))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) textLength));
}

} // namespace zod
