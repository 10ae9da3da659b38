// Drives the state fuzz target with a bounded set of inputs derived from a real saved state: truncations,
// byte flips, hostile values in a well-formed tree, duplicated or dropped children, and noise.
#include <gtest/gtest.h>

#include "fuzz/FuzzTarget.h"
#include "fuzz/TreeMutations.h"
#include "plugin/state/StateRig.h"

#include <cstdint>

using namespace state_test;

namespace
{
const char* feedStateTarget (const void* data, std::size_t size)
{
    return fuzzing::stateTarget.run (static_cast<const std::uint8_t*> (data), size);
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
                    fuzzing::mutateTree (tree, random);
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

        ASSERT_STREQ (feedStateTarget (input.getData(), input.getSize()), nullptr) << n;
    }

    fuzzing::stateTarget.release();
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

        EXPECT_STREQ (feedStateTarget (input.getData(), input.getSize()), nullptr);
    }

    fuzzing::stateTarget.release();
}
