#include "framework/BinaryXml.h"
#include "framework/StrictUtf8.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zod
{

namespace
{
// XML allows a name once per element, but JUCE's parser keeps every copy: a value tree made from it
// reads the first and writes back the last, so what was loaded would not be what is saved.
// Attribute names are pooled identifiers: one text, one address.
bool holdsAnAttributeTwice (const juce::XmlElement& element)
{
    std::vector<const juce::XmlElement*> pending { &element };
    std::vector<const void*> names;

    while (! pending.empty())
    {
        const auto* e = pending.back();
        pending.pop_back();

        names.clear();
        for (int i = 0; i < e->getNumAttributes(); ++i)
            names.push_back (e->getAttributeName (i).getCharPointer().getAddress());
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto* child : e->getChildIterator())
            pending.push_back (child);
    }
    return false;
}
} // namespace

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

    // JUCE's parser advances over a lead byte's continuation bytes without looking at them, and a
    // name in an overlong form would be written back in another: only shortest-form UTF-8 is read.
    const auto* text = static_cast<const char*> (data) + headerSize;
    if (! isStrictUtf8 (reinterpret_cast<const std::uint8_t*> (text), textLength))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textLength));
    if (xml == nullptr || holdsAnAttributeTwice (*xml))
        return {};
    return xml;
}

} // namespace zod
