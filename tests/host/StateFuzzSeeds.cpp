// Linked into KinoraStateFuzzer only (KV_FUZZ). Before fuzzing starts, writes states the plug-in itself saved
// into the folder named by KV_FUZZ_SEED_DIR when that folder holds none, so the corpus starts from real
// states: the defaults, everything moved with movement paths loaded, and the heaviest chain.
#include "engine/state/StateRig.h"
#include "support/ChainSettings.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("KV_FUZZ_SEED_DIR", {}));
    if (folder == juce::File() || folder.getNumberOfChildFiles (juce::File::findFiles) > 0)
        return 0;

    // Outlives the fuzzed instance, which holds its own.
    static juce::ScopedJuceInitialiser_GUI juce;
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
    return 0;
}
