// Blocks for callgrind to count: one plug-in fed noise through its host, first a warm-up, then the
// measured blocks inside measureFrames(), which scripts/callgrind-host-frame.sh collects alone
// (--toggle-collect), instrumented from just before it (the construction runs uninstrumented).
#include "HostBench.h"
#include "HostedPeers.h"

#include <valgrind/callgrind.h>

#include <cstdio>

namespace hostbench
{

__attribute__ ((noinline)) void measureFrames (AudioFeed& feed, int blocks)
{
    for (int i = 0; i < blocks; ++i)
        feed.processBlock();
}

int runFrames (const Options& options)
{
    constexpr double framesSampleRate = 48000.0;
    constexpr int framesBlockSize = 512;

    Peer peer;
    if (! parsePeer (options.peer, peer))
    {
        std::fprintf (stderr, "unknown --peer %s\n", options.peer.toRawUTF8());
        return 2;
    }

    juce::String error;
    auto instance = onMessageThread ([&] { return loadPeer (peer, framesSampleRate, framesBlockSize, error); });
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", nameOf (peer), error.toRawUTF8());
        return 1;
    }

    AudioFeed feed (*instance, framesSampleRate, framesBlockSize, 1);
    for (int i = 0; i < options.warmupBlocks; ++i)
        feed.processBlock();

    CALLGRIND_START_INSTRUMENTATION;
    measureFrames (feed, options.blocks);
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("%s: %d blocks of %d, %d frames measured\n", nameOf (peer), options.blocks, framesBlockSize,
                 options.blocks * framesBlockSize);
    onMessageThread ([&instance] { instance.reset(); });
    return 0;
}

} // namespace hostbench
