#include "framework/BinaryXml.h"
#include "framework/StrictUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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


//==============================================================================
// The writer follows juce::ValueTree::createXml, XmlElement::writeTo with a single-line format and
// AudioProcessor::copyXmlToBinary; BinaryXmlTest compares the two over awkward trees.
namespace
{
// The characters XmlElement writes as they are; any other becomes an entity.
constexpr bool isLegalXmlCharacter (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == ' ' || c == '.' || c == ',' || c == ';' || c == ':' || c == '-' || c == '(' || c == ')'
           || c == '_' || c == '+' || c == '=' || c == '?' || c == '!' || c == '$' || c == '#' || c == '@'
           || c == '[' || c == ']' || c == '/' || c == '|' || c == '*' || c == '%' || c == '~' || c == '{'
           || c == '}' || c == '\'' || c == '\\';
}

struct LegalXmlCharacters
{
    constexpr LegalXmlCharacters()
    {
        for (int c = 0; c < 128; ++c)
            legal[c] = isLegalXmlCharacter ((unsigned char) c);
    }
    bool legal[128] {};
};

constexpr LegalXmlCharacters legalXmlCharacters;

// JUCE's reduceLengthOfFloatString on a plain character array: trailing zeros of the fraction go
// (one stays after the point), and so do an exponent's sign '+' and its leading zeros.
int reduceLengthOfFloatText (char* text, int length) noexcept
{
    const char* const start = text;
    const char* const end = text + length;
    const char* trimStart = end;
    const char* trimEnd = trimStart;
    const char* exponentTrimStart = end;
    const char* exponentTrimEnd = exponentTrimStart;
    char currentChar = '\0';

    for (auto* c = end - 1; c > start; --c)
    {
        currentChar = *c;

        if (currentChar == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (currentChar == '.')
        {
            if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                ++trimStart;
            break;
        }
        else if (currentChar == 'e' || currentChar == 'E')
        {
            auto* cNext = c + 1;
            if (cNext != end)
            {
                if (*cNext == '-')
                    ++cNext;
                exponentTrimStart = cNext;
                if (cNext != end && *cNext == '+')
                    ++cNext;
                exponentTrimEnd = cNext;
            }

            while (cNext != end && *cNext++ == '0')
                exponentTrimEnd = cNext;

            if (exponentTrimEnd == end)
                exponentTrimStart = c;

            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if (! ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd))
        return length;

    // The kept pieces, in order, moved down over what is dropped.
    const char* pieces[3][2];
    int count = 0;
    if (trimStart == trimEnd)
    {
        pieces[count][0] = start;           pieces[count++][1] = exponentTrimStart;
        pieces[count][0] = exponentTrimEnd; pieces[count++][1] = end;
    }
    else if (exponentTrimStart == exponentTrimEnd)
    {
        pieces[count][0] = start;   pieces[count++][1] = trimStart;
        pieces[count][0] = trimEnd; pieces[count++][1] = end;
    }
    else if (trimEnd == exponentTrimStart)
    {
        pieces[count][0] = start;           pieces[count++][1] = trimStart;
        pieces[count][0] = exponentTrimEnd; pieces[count++][1] = end;
    }
    else
    {
        pieces[count][0] = start;           pieces[count++][1] = trimStart;
        pieces[count][0] = trimEnd;         pieces[count++][1] = exponentTrimStart;
        pieces[count][0] = exponentTrimEnd; pieces[count++][1] = end;
    }

    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto size = (int) (pieces[i][1] - pieces[i][0]);
        std::memmove (text + written, pieces[i][0], (size_t) size);
        written += size;
    }
    return written;
}

class TreeTextWriter
{
public:
    explicit TreeTextWriter (juce::MemoryOutputStream& stream) : out (stream) {}

    void writeElement (const juce::ValueTree& tree)
    {
        out.writeByte ('<');
        writeRaw (tree.getType().toString());

        if (needsJuceAttributes (tree))
            writeJuceAttributes (tree);
        else
            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto name = tree.getPropertyName (i);
                writeAttribute (name.toString(), *tree.getPropertyPointer (name));
            }

        const auto numChildren = tree.getNumChildren();
        if (numChildren == 0)
        {
            out.write ("/>", 2);
            return;
        }

        out.writeByte ('>');
        for (int i = 0; i < numChildren; ++i)
            writeElement (tree.getChild (i));
        out.write ("</", 2);
        writeRaw (tree.getType().toString());
        out.writeByte ('>');
    }

private:
    void writeRaw (const juce::String& text)
    {
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void writeAttribute (const juce::String& name, const juce::var& value)
    {
        out.writeByte (' ');
        writeRaw (name);
        out.write ("=\"", 2);
        writeValue (value);
        out.writeByte ('"');
    }

    // What var::toString gives, escaped: numbers (which never need escaping) without a string.
    void writeValue (const juce::var& value)
    {
        char number[40];
        if (value.isDouble())
            out.write (number, (size_t) formatDoubleAsVarText ((double) value, number));
        else if (value.isInt())
            out.write (number, (size_t) std::snprintf (number, sizeof (number), "%d", (int) value));
        else if (value.isInt64())
            out.write (number, (size_t) std::snprintf (number, sizeof (number), "%lld", (long long) (juce::int64) value));
        else if (value.isBool())
            out.writeByte ((bool) value ? '1' : '0');
        else
            writeEscaped (value.toString());
    }

    // XmlElement's escaping of an attribute's value: characters outside its list, line breaks
    // included, become numeric entities, decoded as JUCE decodes them. A character that decodes as
    // zero ends the text, as it ends JUCE's.
    void writeEscaped (const juce::String& text)
    {
        auto* p = text.toRawUTF8();
        for (;;)
        {
            const auto* run = p;
            while ((unsigned char) *p < 0x80 && legalXmlCharacters.legal[(unsigned char) *p])
                ++p;
            if (p != run)
                out.write (run, (size_t) (p - run));

            juce::CharPointer_UTF8 character (p);
            const auto c = (juce::uint32) character.getAndAdvance();
            p = character.getAddress();

            switch (c)
            {
                case 0:   return;
                case '&': out.write ("&amp;", 5); break;
                case '"': out.write ("&quot;", 6); break;
                case '>': out.write ("&gt;", 4); break;
                case '<': out.write ("&lt;", 4); break;
                default:
                {
                    char entity[24];
                    out.write (entity, (size_t) std::snprintf (entity, sizeof (entity), "&#%d;", (int) c));
                    break;
                }
            }
        }
    }

    // A property is found by its name here: a tree whose properties repeat a name (as a binary
    // value read from a "base64:" attribute may) or hold binary values, written as "base64:" names
    // that may meet another property's, is written through JUCE's own element instead.
    static bool needsJuceAttributes (const juce::ValueTree& tree)
    {
        const auto count = tree.getNumProperties();
        for (int i = 0; i < count; ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (tree.getPropertyPointer (name)->isBinaryData())
                return true;
            for (int j = 0; j < i; ++j)
                if (tree.getPropertyName (j) == name)
                    return true;
        }
        return false;
    }

    void writeJuceAttributes (const juce::ValueTree& tree)
    {
        const auto xml = tree.createXml();
        for (int i = 0; i < xml->getNumAttributes(); ++i)
        {
            out.writeByte (' ');
            writeRaw (xml->getAttributeName (i));
            out.write ("=\"", 2);
            writeEscaped (xml->getAttributeValue (i));
            out.writeByte ('"');
        }
    }

    juce::MemoryOutputStream& out;
};
} // namespace

int formatDoubleAsVarText (double value, char* buffer) noexcept
{
    // juce::serialiseDouble: scientific notation with 15 decimals outside [1e-5, 1e6], one decimal
    // for whole numbers, else as many decimals as leave 17 significant digits; then shortened.
    // JUCE's stream formatting in the classic locale is printf's.
    constexpr int size = 32;
    const auto absValue = std::abs (value);
    if (absValue >= 1.0e6 || absValue <= 1.0e-5)
        return reduceLengthOfFloatText (buffer, std::snprintf (buffer, size, "%.15e", value));

    // Finite here unless NaN, and within int's range.
    if (! std::isnan (value) && (double) (int) value == value)
        return std::snprintf (buffer, size, "%.1f", value);

    const auto decimals = [absValue]
    {
        if (absValue < 1.0)
        {
            if (absValue >= 1.0e-3)
            {
                if (absValue >= 1.0e-1) return 16;
                if (absValue >= 1.0e-2) return 17;
                return 18;
            }
            if (absValue >= 1.0e-4) return 19;
            return 20;
        }
        if (absValue < 1.0e3)
        {
            if (absValue < 1.0e1) return 15;
            if (absValue < 1.0e2) return 14;
            return 13;
        }
        if (absValue < 1.0e4) return 12;
        if (absValue < 1.0e5) return 11;
        return 10;
    }();

    return reduceLengthOfFloatText (buffer, std::snprintf (buffer, size, "%.*f", decimals, value));
}

void writeBinaryXml (const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    if (! tree.isValid())
        return;

    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    // Room for a whole state at once: the stream would otherwise grow the block a step at a time, and
    // trims it to what was written at the end.
    constexpr size_t typicalStateBytes = 16384;
    if (destData.getSize() < typicalStateBytes)
        destData.setSize (typicalStateBytes);

    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) magicXmlNumber);
        out.writeInt (0);
        static constexpr char header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
        out.write (header, sizeof (header) - 1);
        TreeTextWriter (out).writeElement (tree);
        out.writeByte (0);
    }

    // The text's length, without the header and the terminator.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &length, sizeof (length));
}

} // namespace zod
