// The soak: the built Kinora Vastel VST3 hosted in JUCE's own host for a long session on a private
// display, with audio paced as a card paces it, the host's automation of every parameter, preset
// loads and saves, states saved and restored, and the editor opened, closed and driven with the
// real pointer. Run through `./kv soak [minutes]`, which builds what it needs first.
//
//   KinoraSoak [--minutes M] [--rate HZ] [--block N] [--seed N] [--out FOLDER] [--profile yes]
//       watches sessions (child processes) for M minutes and prints the report (also FOLDER/report.md);
//       with --profile, perf records each session's audio thread (scripts/soak-blocks.py reads it)
//   KinoraSoak session --seconds S --figures FILE [--pictures FOLDER] [--rate HZ] [--block N] [--seed N]
//       one hosted session on $DISPLAY; the watching process starts these
#include "Session.h"
#include "Supervisor.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
#if ! defined(__SANITIZE_ADDRESS__)
// A session that crashes writes the signal, the faulting address and its stack (each frame as
// module(+offset), for addr2line on the same binaries) to its log, then ends by the same signal.
void onCrash (int signalNumber, siginfo_t* info, void*)
{
    char line[128];
    const auto length = std::snprintf (line, sizeof (line), "Crash: signal %d at address %p; stack:\n", signalNumber,
                                       info != nullptr ? info->si_addr : nullptr);
    if (length > 0)
        [[maybe_unused]] const auto written = write (STDERR_FILENO, line, (size_t) length);
    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);
    raise (signalNumber);
}

void writeStacksOnCrash()
{
    // backtrace loads libgcc on its first call: not in a handler.
    void* frame[1];
    backtrace (frame, 1);

    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (const auto signalNumber : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
        sigaction (signalNumber, &action, nullptr);
}
#else
// AddressSanitizer reports crashes itself.
void writeStacksOnCrash() {}
#endif

int usage()
{
    std::fprintf (stderr, "usage: KinoraSoak [--minutes M] [--rate HZ] [--block N] [--seed N] [--out FOLDER] [--profile yes]\n"
                          "       KinoraSoak session --seconds S --figures FILE [--pictures FOLDER] [--rate HZ] [--block N] [--seed N]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const bool session = argc > 1 && std::string (argv[1]) == "session";
    soak::SessionOptions sessionOptions;
    soak::SoakOptions soakOptions;
    soakOptions.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("soak");

    for (int i = session ? 2 : 1; i < argc; ++i)
    {
        const std::string name (argv[i]);
        if (i + 1 >= argc)
            return usage();
        const juce::String value (argv[++i]);

        if (name == "--seconds") sessionOptions.seconds = value.getDoubleValue();
        else if (name == "--figures") sessionOptions.figuresFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--pictures") sessionOptions.picturesFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--minutes") soakOptions.minutes = value.getDoubleValue();
        else if (name == "--out") soakOptions.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--rate") sessionOptions.sampleRate = soakOptions.sampleRate = value.getDoubleValue();
        else if (name == "--block") sessionOptions.blockSize = soakOptions.blockSize = value.getIntValue();
        else if (name == "--seed") sessionOptions.seed = soakOptions.seed = (std::uint64_t) value.getLargeIntValue();
        else if (name == "--profile") soakOptions.profile = value == "1" || value == "yes";
        else return usage();
    }
    if (! (sessionOptions.sampleRate >= 8000.0 && sessionOptions.sampleRate <= 384000.0) || sessionOptions.blockSize < 16
        || sessionOptions.blockSize > 8192)
        return usage();

    if (session)
    {
        if (sessionOptions.figuresFile == juce::File() || ! (sessionOptions.seconds > 0.0))
            return usage();
        writeStacksOnCrash();
        return soak::runSession (sessionOptions);
    }

    if (! (soakOptions.minutes > 0.0))
        return usage();
    soakOptions.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    soakOptions.outputFolder.createDirectory();
    return soak::runSoak (soakOptions);
}
