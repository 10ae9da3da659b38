// Reading the binary XML container from outside bytes: whole, valid UTF-8 text parses; anything else,
// above all text JUCE's parser would run past the end of or an element naming an attribute twice, reads
// as nothing. Writing a tree into one gives the bytes JUCE's own XmlElement route gives.
#include <gtest/gtest.h>

#include "framework/BinaryXml.h"
#include "tests/support/XmlContainer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using test_support::xmlContainer;

namespace
{
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& block)
{
    return zod::parseBinaryXml (block.getData(), block.getSize());
}
} // namespace

TEST (BinaryXml, WholeValidTextParsesAsSaved)
{
    juce::XmlElement root ("State");
    root.setAttribute ("name", juce::String::fromUTF8 ("Gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x8e\xb8"));
    root.createNewChildElement ("PARAM")->setAttribute ("value", 0.25);
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (root, saved);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "as saved", saved },
        { "without the terminator", juce::MemoryBlock (saved.getData(), saved.getSize() - 1) },
        { "trailing bytes after the text", [&] { auto b = saved; b.append ("\xff\xff\xff", 3); return b; }() },
        // Written raw, not escaped as JUCE writes them.
        { "multi-byte characters in the text", xmlContainer ("<State name=\"Gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x8e\xb8\"><PARAM value=\"0.25\"/></State>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = parse (c.bytes);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->isEquivalentTo (&root, false));
    }
}

TEST (BinaryXml, AnythingButAWholeValidContainerReadsAsNothing)
{
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("State"), saved);
    auto wrongMagic = saved;
    wrongMagic[3] = 0;
    auto longerThanStated = saved;
    longerThanStated[4] = (char) (longerThanStated[4] + 2);
    auto hugeLength = saved;
    hugeLength[7] = (char) 0x80;

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "nothing", {} },
        { "header only", juce::MemoryBlock (saved.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "text shorter than stated", longerThanStated },
        { "stated length beyond any int", hugeLength },
        { "zero length", xmlContainer ("") },
        // The parser skips the bytes a lead byte announces: from the end of the text into the heap.
        { "ends in 0xff inside a value", xmlContainer ("<State><PARAM id=\"gai\xff") },
        { "ends in a cut three-byte character", xmlContainer ("<State><PARAM id=\"gai\xe2\x82") },
        { "ends in a four-byte lead inside a name", xmlContainer ("<State><PA\xf0") },
        { "lone continuation byte", xmlContainer ("<State name=\"a\x80z\"/>") },
        { "two-byte lead without its continuation", xmlContainer ("<State name=\"\xc3z\"/>") },
        { "five-byte lead", xmlContainer ("<State name=\"\xf8\x88\x80\x80\x80\"/>") },
        { "beyond U+10FFFF", xmlContainer ("<State name=\"\xf4\x90\x80\x80\"/>") },
        // Overlong forms and surrogates pass JUCE's own check; a name in one is written back in
        // another form, so a preset saved from it would not read again.
        { "an element name in an overlong form", xmlContainer ("<State><PAR\xc1\xb2 id=\"x\"/></State>") },
        { "an overlong slash in a value", xmlContainer ("<State name=\"\xe0\x80\xaf\"/>") },
        { "a surrogate", xmlContainer ("<State name=\"\xed\xa0\x80\"/>") },
        { "an attribute twice in one element", xmlContainer ("<State><PARAM id=\"Channel 5\" value=\"0.354\" value=\"5.0\"/></State>") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (c.bytes), nullptr) << c.name;

    EXPECT_EQ (zod::parseBinaryXml (nullptr, 100), nullptr);
}

namespace
{
// As bytes that print readably when they differ.
std::string writtenByJuce (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::string written (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    zod::writeBinaryXml (tree, block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

juce::String rawUtf8 (const char* bytes)
{
    // The bytes as they stand, checked by nobody: what a String can hold.
    return juce::String (juce::CharPointer_UTF8 (bytes));
}

juce::ValueTree deepTree (int depth)
{
    juce::ValueTree root ("level");
    auto tree = root;
    for (int i = 0; i < depth; ++i)
    {
        juce::ValueTree child ("level");
        child.setProperty ("depth", i, nullptr);
        tree.appendChild (child, nullptr);
        tree = child;
    }
    return root;
}
} // namespace

TEST (BinaryXml, WritesTheBytesJucesXmlElementWrites)
{
    juce::String everyAsciiCharacter;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAsciiCharacter += juce::String::charToString (c);

    juce::MemoryBlock binary;
    binary.append ("\x00\x01\xfe\xff", 4);
    const auto base64 = binary.toBase64Encoding();

    const struct
    {
        const char* name;
        juce::ValueTree tree;
    } cases[] = {
        { "an empty element", juce::ValueTree ("State") },
        { "every ASCII character", juce::ValueTree ("State").setProperty ("text", everyAsciiCharacter, nullptr) },
        { "markup and line breaks", juce::ValueTree ("State").setProperty ("text", "<a href=\"x\">&amp;</a>\r\n\ttab", nullptr) },
        { "an empty text", juce::ValueTree ("State").setProperty ("text", juce::String(), nullptr) },
        { "multi-byte characters", juce::ValueTree ("State").setProperty ("text", rawUtf8 ("Gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x8e\xb8"), nullptr) },
        { "a lone continuation byte", juce::ValueTree ("State").setProperty ("text", rawUtf8 ("a\x80z"), nullptr) },
        { "a lead byte without its continuation", juce::ValueTree ("State").setProperty ("text", rawUtf8 ("a\xe2\x82"), nullptr) },
        { "an overlong zero, which ends the text", juce::ValueTree ("State").setProperty ("text", rawUtf8 ("ab\xc0\x80" "cd"), nullptr) },
        { "names outside ASCII", juce::ValueTree (juce::Identifier (rawUtf8 ("St\xc3\xa4te"))).setProperty (juce::Identifier (rawUtf8 ("n\xc3\xa4me")), "x", nullptr) },
        { "numbers of every kind", juce::ValueTree ("State")
                                       .setProperty ("int", -2147483647 - 1, nullptr)
                                       .setProperty ("int64", (juce::int64) -9000000000000000000LL, nullptr)
                                       .setProperty ("true", true, nullptr)
                                       .setProperty ("false", false, nullptr)
                                       .setProperty ("double", 0.1, nullptr)
                                       .setProperty ("void", juce::var(), nullptr) },
        { "binary data", juce::ValueTree ("State").setProperty ("data", binary, nullptr) },
        // "x" and a binary "x" from "base64:x": two properties of one name, whose XML names differ.
        { "a property name twice", juce::ValueTree::fromXml ("<State x=\"text\" base64:x=\"" + base64 + "\" y=\"1\"/>") },
        { "a binary value's name meeting another's", juce::ValueTree::fromXml ("<State base64:x=\"text\" base64:base64:x=\"" + base64 + "\"/>") },
        { "children and grandchildren", juce::ValueTree::fromXml ("<State a=\"1\"><PARAM id=\"gain\" value=\"0.5\"/><Empty/>"
                                                                  "<Path><point x=\"1\"/><point x=\"2\"/></Path></State>") },
        { "a deep tree", deepTree (300) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.tree.isValid());
        EXPECT_EQ (written (c.tree), writtenByJuce (c.tree));
    }

    // An invalid tree writes nothing over what was there.
    juce::MemoryBlock untouched ("abc", 3);
    zod::writeBinaryXml ({}, untouched);
    EXPECT_EQ (untouched, juce::MemoryBlock ("abc", 3));
}

TEST (BinaryXml, FormatsEveryDoubleAsJucesVarDoes)
{
    std::vector<double> values { 0.0, -0.0, 1.0, -10.0, 0.1, 0.76378, 1.01, 10.01, 0.0123, -3.7e-27, 1e40,
                                 -12345678901234567.0, 192000.0, 1234567.0, 0.00006, 0.000006, 1.0e-5, 1.0e6,
                                 999999.9999999, -999999.5, 2147483647.0, -2147483648.0, 2147483648.5, 0.5e-323,
                                 std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                 std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    // Every decade's boundaries, and floats as the parameters hold them.
    for (int e = -30; e <= 30; ++e)
        for (const auto m : { 1.0, 0.99999999999999989, 1.0000000000000002, 9.999999999999998, 5.0, 1.25 })
            values.push_back (m * std::pow (10.0, e));

    juce::Random random (0x5eed);
    for (int i = 0; i < 20000; ++i)
    {
        values.push_back ((double) (float) (random.nextDouble() * std::pow (10.0, random.nextInt ({ -8, 9 })) * (random.nextBool() ? 1 : -1)));
        std::uint64_t bits = (std::uint64_t) random.nextInt64();
        double any;
        std::memcpy (&any, &bits, sizeof (any));
        if (std::isfinite (any))
            values.push_back (any);
    }

    for (const auto value : values)
    {
        char text[32];
        const auto length = zod::formatDoubleAsVarText (value, text);
        ASSERT_EQ (juce::String (text, (size_t) length), juce::var (value).toString()) << juce::String (value, 20);
    }

    // JUCE's own formatting of NaN converts it to an int first, which is undefined.
    char text[32];
    EXPECT_EQ (juce::String (text, (size_t) zod::formatDoubleAsVarText (std::numeric_limits<double>::quiet_NaN(), text)), "nan");
}
