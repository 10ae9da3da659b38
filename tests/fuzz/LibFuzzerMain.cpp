// libFuzzer's entry points for KinoraFuzzer (KV_FUZZ builds only; `./kv fuzz` runs it). KV_FUZZ_TARGET names
// the target. Around it:
// - a home of its own for the process, so that no run reads or writes the user's data folder, and parallel
//   workers never share one;
// - seeds: when the folder named by KV_FUZZ_SEED_DIR holds no file, the target writes files as the program
//   writes them there, and KV_FUZZ_DICT names a dictionary file to write with the names those files use;
// - a mutator that keeps most inputs readable: the state container's header is rewritten to fit its mutated
//   text, and some mutations change a parsed tree (hostile values, dropped or copied children) instead of bytes;
// - a clean end: libFuzzer ends a bounded run with exit(), and the prepared instance, a function-local static
//   made before JUCE's own statics, would be destroyed after them and crash in JUCE's shutdown. An exit
//   handler registered once the instance and JUCE are up releases the instance first.
#include <JuceHeader.h>

#include "framework/BinaryXml.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TreeMutations.h"
#include "presets/Preferences.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

extern "C" size_t LLVMFuzzerMutate (std::uint8_t* data, size_t size, size_t maxSize);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);
extern "C" size_t LLVMFuzzerCustomMutator (std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

namespace
{
const fuzzing::Target* target = nullptr;
juce::File scratchHome;

constexpr juce::uint32 containerMagic = 0x21324356;
constexpr size_t containerHeader = 8;

void releaseTarget()
{
    if (target != nullptr)
        target->release();
    if (scratchHome != juce::File())
        scratchHome.deleteRecursively();
}

void useScratchHome()
{
    char pattern[] = "/tmp/kinora-fuzz-home-XXXXXX";
    if (const char* dir = mkdtemp (pattern))
    {
        scratchHome = juce::File (dir);
        scratchHome.getChildFile (".config").createDirectory();
        setenv ("HOME", dir, 1);
        setenv ("XDG_CONFIG_HOME", scratchHome.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }
}

//==============================================================================
juce::ValueTree readInput (const std::uint8_t* data, size_t size)
{
    switch (target->format)
    {
        case fuzzing::Format::binaryXml:
            if (auto xml = zod::parseBinaryXml (data, size))
                return juce::ValueTree::fromXml (*xml);
            return {};
        case fuzzing::Format::xmlText:
        {
            juce::MemoryOutputStream container;
            container.writeInt ((int) containerMagic);
            container.writeInt ((int) size);
            container.write (data, size);
            container.writeByte (0);
            if (auto xml = zod::parseBinaryXml (container.getData(), container.getDataSize()))
                return juce::ValueTree::fromXml (*xml);
            return {};
        }
        case fuzzing::Format::binaryTree:
            if (Preferences::isWellFormedTreeData (data, size))
                return juce::ValueTree::readFromData (data, size);
            return {};
    }
    return {};
}

juce::MemoryBlock writeInput (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    switch (target->format)
    {
        case fuzzing::Format::binaryXml:
            if (auto xml = tree.createXml())
            {
                juce::MemoryBlock block;
                juce::AudioProcessor::copyXmlToBinary (*xml, block);
                return block;
            }
            return {};
        case fuzzing::Format::xmlText:
            out << tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            break;
        case fuzzing::Format::binaryTree:
            tree.writeToStream (out);
            break;
    }
    return out.getMemoryBlock();
}

// A whole container: magic, the text's length, the text and its zero byte.
bool isWholeContainer (const std::uint8_t* data, size_t size)
{
    return size > containerHeader && juce::ByteOrder::littleEndianInt (data) == containerMagic
           && (size_t) juce::ByteOrder::littleEndianInt (data + 4) == size - containerHeader - 1 && data[size - 1] == 0;
}

size_t mutateContainerText (std::uint8_t* data, size_t size, size_t maxSize)
{
    const auto length = LLVMFuzzerMutate (data + containerHeader, size - containerHeader - 1, maxSize - containerHeader - 1);
    data[containerHeader + length] = 0;
    const auto littleEndianLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
    std::memcpy (data + 4, &littleEndianLength, 4);
    return containerHeader + length + 1;
}

size_t mutateTree (std::uint8_t* data, size_t size, size_t maxSize, juce::Random& random)
{
    auto tree = readInput (data, size);
    if (! tree.isValid())
        return 0;

    for (int i = 0, changes = 1 + random.nextInt (3); i < changes; ++i)
        fuzzing::mutateTree (tree, random);

    const auto written = writeInput (tree);
    if (written.isEmpty() || written.getSize() > maxSize)
        return 0;
    std::memcpy (data, written.getData(), written.getSize());
    return written.getSize();
}

//==============================================================================
// The names the seeds use (node types, property names, short texts), so that mutations can put them in.
void writeDictionary (const juce::File& seeds, const juce::File& dictionary)
{
    std::set<juce::String> words;
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& tree)
    {
        words.insert (tree.getType().toString());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            words.insert (name.toString());
            const auto& value = tree.getProperty (name);
            if (value.isString() && value.toString().length() <= 32)
                words.insert (value.toString());
        }
        for (const auto& child : tree)
            collect (child);
    };

    for (const auto& file : seeds.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock data;
        if (file.loadFileAsData (data))
            collect (readInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize()));
    }
    for (const auto* value : { "nan", "inf", "-inf", "1e308", "1e39", "2147483647", "-2147483648", "true", "false" })
        words.insert (value);

    juce::String text;
    for (const auto& word : words)
    {
        if (word.isEmpty())
            continue;
        text << "\"";
        for (auto* p = word.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;
            if (c == '"' || c == '\\')
                text << "\\" << juce::String::charToString ((juce::juce_wchar) c);
            else if (c < 0x20 || c >= 0x7f)
                text << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                text << juce::String::charToString ((juce::juce_wchar) c);
        }
        text << "\"\n";
    }
    dictionary.replaceWithText (text);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("KV_FUZZ_TARGET", {});
    target = fuzzing::findTarget (name);
    if (target == nullptr)
    {
        std::fprintf (stderr, "KV_FUZZ_TARGET names no target (\"%s\"); the targets are:", name.toRawUTF8());
        for (const auto* t : fuzzing::allTargets())
            std::fprintf (stderr, " %s", t->name);
        std::fputc ('\n', stderr);
        std::exit (2);
    }

    useScratchHome();

    // An empty input brings up the prepared instance, and JUCE with it.
    target->run (nullptr, 0);
    std::atexit (releaseTarget);

    const juce::File seeds (juce::SystemStats::getEnvironmentVariable ("KV_FUZZ_SEED_DIR", {}));
    if (seeds != juce::File() && seeds.getNumberOfChildFiles (juce::File::findFiles) == 0)
        target->writeSeeds (seeds);

    const juce::File dictionary (juce::SystemStats::getEnvironmentVariable ("KV_FUZZ_DICT", {}));
    if (seeds != juce::File() && dictionary != juce::File() && ! dictionary.existsAsFile())
        writeDictionary (seeds, dictionary);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (const auto* broken = target->run (data, size))
    {
        std::fprintf (stderr, "%s target: %s\n", target->name, broken);
        __builtin_trap();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    juce::Random random ((juce::int64) seed);
    const auto choice = random.nextInt (8);

    // One mutation in four changes a parsed tree.
    if (choice < 2)
        if (const auto length = mutateTree (data, size, maxSize, random); length > 0)
            return length;

    // Most of the rest change the state's text and keep its container whole; one in eight changes the bytes.
    if (target->format == fuzzing::Format::binaryXml && choice != 7 && maxSize > containerHeader + 1
        && isWholeContainer (data, size))
        return mutateContainerText (data, size, maxSize);

    return LLVMFuzzerMutate (data, size, maxSize);
}
