// Reading the binary XML container from outside bytes: whole, valid UTF-8 text parses; anything else,
// above all text JUCE's parser would run past the end of or an element naming an attribute twice, reads
// as nothing.
#include <gtest/gtest.h>

#include "framework/BinaryXml.h"
#include "tests/support/XmlContainer.h"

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
