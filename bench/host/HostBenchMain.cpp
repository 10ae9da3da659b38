// The hosted cost harness: hosts the built Kinora Vastel VST3 and Debian's Dragonfly Hall (LV2) in one
// process, as a host does, and measures what they cost. Run through `./kv hostbench`, which starts
// the displays, sets KV_VST3_BUNDLE and KV_XSERVER_PID and prints the report.
//
//   KinoraHostBench editor  [--window S] [--settle S] [--display-label TEXT] [--pictures FOLDER]
//   KinoraHostBench process [--rounds N] [--blocks-per-round N] [--block SAMPLES] [--rate HZ]
//   KinoraHostBench memory  --peer kinora-default|kinora-welcome|dragonfly-hall [--rate HZ] [--instances N]
//   KinoraHostBench frames  --peer ... [--blocks N] [--warmup N]   (under valgrind --tool=callgrind)
//   KinoraHostBench idle    [--window S] [--settle S] [--instances N]
#include "HostBench.h"
#include "HostedPeers.h"
#include "ScreenWatch.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
juce::File privateHome;

// Nothing the runs do reaches the user's own data folder.
void usePrivateHome()
{
    char pattern[] = "/tmp/kinora-hostbench-XXXXXX";
    if (const char* dir = mkdtemp (pattern))
    {
        const std::string home (dir);
        const std::string config = home + "/.config";
        juce::File (config).createDirectory();
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        privateHome = juce::File (home);
    }
}

int usage()
{
    std::fprintf (stderr, "usage: KinoraHostBench editor|process|memory|frames|idle [options] (see bench/host/HostBenchMain.cpp)\n");
    return 2;
}

bool parseOptions (int argc, char** argv, hostbench::Options& options)
{
    for (int i = 2; i < argc; ++i)
    {
        const juce::String name (argv[i]);
        if (i + 1 >= argc)
            return false;
        const juce::String value (argv[++i]);

        if (name == "--window") options.windowSeconds = value.getDoubleValue();
        else if (name == "--settle") options.settleSeconds = value.getDoubleValue();
        else if (name == "--display-label") options.displayLabel = value;
        else if (name == "--pictures") options.picturesFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--rounds") options.rounds = value.getIntValue();
        else if (name == "--blocks-per-round") options.blocksPerRound = value.getIntValue();
        else if (name == "--block") options.blockSize = value.getIntValue();
        else if (name == "--peer") options.peer = value;
        else if (name == "--rate") options.sampleRate = value.getDoubleValue();
        else if (name == "--instances") options.instances = value.getIntValue();
        else if (name == "--blocks") options.blocks = value.getIntValue();
        else if (name == "--warmup") options.warmupBlocks = value.getIntValue();
        else return false;
    }
    return options.windowSeconds > 0.0 && options.settleSeconds >= 0.0 && options.rounds > 0 && options.blocksPerRound >= 0
           && options.blockSize > 0
           && options.sampleRate > 0.0 && options.instances > 0 && options.blocks > 0 && options.warmupBlocks >= 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    const juce::String mode (argv[1]);
    hostbench::Options options;
    if (! parseOptions (argc, argv, options))
        return usage();

    int (*run) (const hostbench::Options&) = nullptr;
    if (mode == "editor") run = hostbench::runEditorCost;
    else if (mode == "process") run = hostbench::runProcessCost;
    else if (mode == "memory") run = hostbench::runMemoryCost;
    else if (mode == "frames") run = hostbench::runFrames;
    else if (mode == "idle") run = hostbench::runIdleCost;
    else return usage();

    usePrivateHome();
    // The tutorial has been seen: a user meets it once, and most openings are later ones.
    hostbench::setTutorialShown (true);
    hostbench::initialiseXlibForThreads();
    hostbench::installQuietXErrorHandler();

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto* messageManager = juce::MessageManager::getInstance();
        // The host's own JUCE asks the desktop its questions now, while the process is small and no
        // audio runs: JUCE forks to ask some of them, and a fork later would count against the
        // plug-ins' audio threads.
        juce::Desktop::getInstance().getDisplays();

        // The run on a thread of its own; this thread is the host's message thread, asleep in its
        // loop until an event or a message arrives, as a host's is.
        std::thread runner ([&]
        {
            result = run (options);
            juce::MessageManager::callAsync ([messageManager] { messageManager->stopDispatchLoop(); });
        });
        messageManager->runDispatchLoop();
        runner.join();
    }

    if (privateHome != juce::File())
        privateHome.deleteRecursively();
    return result;
}
