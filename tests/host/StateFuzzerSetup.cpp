// Linked into KinoraStateFuzzer only (KV_FUZZ), around the state fuzz target:
// - seeds: when the folder named by KV_FUZZ_SEED_DIR holds no file, writes states the plug-in itself saved
//   (the defaults, everything moved with movement paths loaded, the heaviest chain), so the corpus starts
//   from real states;
// - a clean end: libFuzzer ends a bounded run with exit(), and the fuzzed instance, a function-local static
//   made before JUCE's own statics, would be destroyed after them and crash in JUCE's shutdown. An exit
//   handler registered once the instance and JUCE are up releases the instance first.
#include "plugin/state/StateRig.h"
#include "support/ChainSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" void kinoraStateFuzzRelease();

namespace
{
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    auto write = [&] (const char* name, PluginAudioProcessor& processor)
    {
        const auto block = state_test::save (processor);
        folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };

    auto processor = state_test::makeProcessor();
    write ("default.state", *processor);
    state_test::moveEverythingAwayFromDefaults (*processor);
    state_test::loadSamplePaths (*processor);
    write ("moved-with-paths.state", *processor);

    auto heaviest = state_test::makeProcessor();
    chain::applyHeaviestSettings (*heaviest);
    write ("heaviest.state", *heaviest);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // An empty input brings up the fuzzed instance, and JUCE with it.
    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput (&none, 0);
    std::atexit (kinoraStateFuzzRelease);

    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("KV_FUZZ_SEED_DIR", {}));
    if (folder != juce::File() && folder.getNumberOfChildFiles (juce::File::findFiles) == 0)
        writeSeeds (folder);
    return 0;
}
