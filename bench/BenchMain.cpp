// Benchmark entry: a private HOME, so no run writes into the user's data folder and every processor
// starts at the parameter defaults.
#include <benchmark/benchmark.h>

#include "support/DefaultStartState.h"

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/kinora-bench-XXXXXX";
    const char* dir = mkdtemp (pattern);
    if (dir != nullptr)
    {
        const std::string home (dir);
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        test_support::keepWelcomePresetAway (juce::File (home));
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (dir != nullptr)
        juce::File (dir).deleteRecursively();
    return 0;
}
