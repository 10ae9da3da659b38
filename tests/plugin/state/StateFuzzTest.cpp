// Drives the state fuzz target with a bounded set of inputs derived from a real saved state: truncations,
// byte flips, hostile values in a well-formed tree, duplicated or dropped children, and noise.
#include <gtest/gtest.h>

#include "plugin/state/StateRig.h"

#include <cstdint>

using namespace state_test;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" void kinoraStateFuzzRelease();

namespace
{
juce::String hostileValue (juce::Random& random)
{
    static const char* const values[] = { "nan", "-nan", "inf", "-inf", "1e308", "-1e308", "1e39", "-3.4e38",
                                          "2147483648", "-2147483649", "9999999999999", "-1", "0", "0.5", "1",
                                          "", "abc", "1e-320", "0x7fffffff", "true", "false", " 12 ", "-0" };
    return values[random.nextInt ((int) std::size (values))];
}

// Changes one thing somewhere in a copy of the tree.
void mutate (juce::ValueTree tree, juce::Random& random)
{
    // Walk down to a random node.
    auto node = tree;
    while (node.getNumChildren() > 0 && random.nextInt (3) != 0)
        node = node.getChild (random.nextInt (node.getNumChildren()));

    switch (random.nextInt (7))
    {
        case 0:
        case 1:
            if (node.getNumProperties() > 0)
                node.setProperty (node.getPropertyName (random.nextInt (node.getNumProperties())), hostileValue (random), nullptr);
            break;
        case 2:
            if (auto parent = node.getParent(); parent.isValid())
                parent.removeChild (node, nullptr);
            break;
        case 3:
            if (auto parent = node.getParent(); parent.isValid())
                parent.addChild (node.createCopy(), random.nextInt (parent.getNumChildren() + 1), nullptr);
            break;
        case 4:
            if (node.getNumChildren() > 1)
                node.moveChild (random.nextInt (node.getNumChildren()), random.nextInt (node.getNumChildren()), nullptr);
            break;
        case 5:
            node.setProperty (juce::Identifier ("samplePosition"), hostileValue (random), nullptr);
            break;
        default:
            for (int i = 0; i < random.nextInt (200); ++i)
                node.appendChild (juce::ValueTree ("point").setProperty ("pointx", random.nextDouble() * 4.0 - 2.0, nullptr)
                                      .setProperty ("x", random.nextFloat(), nullptr)
                                      .setProperty ("samplePosition", random.nextInt (100000), nullptr),
                                  nullptr);
            break;
    }
}
} // namespace

TEST (StateFuzz, ThousandsOfDerivedInputsKeepTheInstanceSound)
{
    auto source = makeProcessor();
    moveEverythingAwayFromDefaults (*source);
    loadSamplePaths (*source);
    const auto real = save (*source);
    const auto realTree = unwrapTree (real);
    source.reset();

    juce::Random random (20261213);
    auto feed = [] (const juce::MemoryBlock& block)
    {
        return LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (block.getData()), block.getSize());
    };

    constexpr int inputs = 3000;
    for (int n = 0; n < inputs; ++n)
    {
        juce::MemoryBlock input;
        switch (n % 6)
        {
            case 0: // truncated
                input = juce::MemoryBlock (real.getData(), (size_t) random.nextInt ((int) real.getSize() + 1));
                break;
            case 1: // flipped bytes, header included
            {
                input = real;
                for (int i = 0, flips = 1 + random.nextInt (8); i < flips; ++i)
                    input[(size_t) random.nextInt ((int) input.getSize())] ^= (char) (1 + random.nextInt (255));
                break;
            }
            case 2:
            case 3:
            case 4: // a well-formed state with hostile content
            {
                auto tree = realTree.createCopy();
                for (int i = 0, changes = 1 + random.nextInt (6); i < changes; ++i)
                    mutate (tree, random);
                input = wrapTree (tree);
                break;
            }
            default: // noise, sometimes behind a valid header
            {
                input.setSize ((size_t) random.nextInt (2048), true);
                for (size_t i = 0; i < input.getSize(); ++i)
                    input[i] = (char) random.nextInt (256);
                if (input.getSize() >= 8 && random.nextBool())
                {
                    input.copyFrom (real.getData(), 0, 4);
                    const auto length = (std::uint32_t) (input.getSize() - 8);
                    input.copyFrom (&length, 4, 4);
                }
                break;
            }
        }

        ASSERT_EQ (feed (input), 0) << n;
    }

    kinoraStateFuzzRelease();
}

// Inputs that made the parser read past the end of the text: one as the fuzzer found it (whether that
// shows depends on heap bytes after the text), and a small one that a sanitizer build catches every
// time. Without a sanitizer this checks that they read as nothing.
TEST (StateFuzz, InputsThatOnceCrashedChangeNothing)
{
    const auto folder = juce::File (KV_TEST_DATA_DIR).getChildFile ("state-crashes");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.bin");
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));

        auto processor = makeProcessor();
        moveEverythingAwayFromDefaults (*processor);
        const auto before = fingerprint (*processor);
        restore (*processor, input);
        EXPECT_EQ (fingerprint (*processor), before);

        EXPECT_EQ (LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (input.getData()), input.getSize()), 0);
    }

    kinoraStateFuzzRelease();
}
