// What instances cost in memory and start-up: one plug-in loaded again and again in one process at one
// rate, each instance prepared and then fed a second of noise (so it touches what playing touches);
// the resident memory after each, the CPU time of each construction and prepare, and one re-prepare
// at another rate. The feeds share one noise table, made and touched before the first reading, so the
// figures hold the instances' memory alone.
#include "HostBench.h"
#include "HostedPeers.h"
#include "ProcStats.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace hostbench
{

namespace
{
constexpr int memoryBlockSize = 512;
// Loading stops short of this much free memory: the machine is shared.
constexpr std::uint64_t keepFree = 4ull << 30;

double mebibytes (double bytes) { return bytes / (1024.0 * 1024.0); }
} // namespace

int runMemoryCost (const Options& options)
{
    Peer peer;
    if (! parsePeer (options.peer, peer))
    {
        std::fprintf (stderr, "unknown --peer %s\n", options.peer.toRawUTF8());
        return 2;
    }

    const auto rate = options.sampleRate;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<std::unique_ptr<AudioFeed>> feeds;
    std::vector<double> constructMs;
    std::vector<std::uint64_t> resident;
    const auto noise = makeNoise (rate, 1);
    const auto before = residentBytes();

    for (int i = 0; i < options.instances; ++i)
    {
        if (availableMemoryBytes() < keepFree)
        {
            std::fprintf (stderr, "stopped after %d instances: less than %llu GiB free\n", i,
                          (unsigned long long) (keepFree >> 30));
            break;
        }

        juce::String error;
        const auto start = ownProcessCpuNs();
        auto instance = onMessageThread ([&] { return loadPeer (peer, rate, memoryBlockSize, error); });
        const auto cpu = ownProcessCpuNs() - start;
        if (instance == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", nameOf (peer), error.toRawUTF8());
            return 1;
        }

        auto feed = std::make_unique<AudioFeed> (*instance, rate, memoryBlockSize, noise);
        for (int b = 0; b < (int) (rate / memoryBlockSize); ++b)
            feed->processBlock();

        constructMs.push_back ((double) cpu / 1.0e6);
        resident.push_back (residentBytes());
        instances.push_back (std::move (instance));
        feeds.push_back (std::move (feed));
    }

    if (instances.empty())
        return 1;

    const auto n = resident.size();
    const auto perExtra = n > 1 ? (double) (resident.back() - resident.front()) / (double) (n - 1) : 0.0;
    std::vector<double> later (constructMs.begin() + 1, constructMs.end());
    std::sort (later.begin(), later.end());
    const auto laterMedian = later.empty() ? 0.0 : later[later.size() / 2];

    // A host changes the rate of an instance that already plays.
    const auto otherRate = rate == 96000.0 ? 48000.0 : 96000.0;
    const auto reprepareStart = ownProcessCpuNs();
    onMessageThread ([&]
    {
        auto& last = *instances.back();
        last.releaseResources();
        last.setRateAndBufferSizeDetails (otherRate, memoryBlockSize);
        last.prepareToPlay (otherRate, memoryBlockSize);
    });
    const auto reprepareMs = (double) (ownProcessCpuNs() - reprepareStart) / 1.0e6;

    std::printf ("| %s | %.1f kHz | %zu | %.1f | %.1f | %.1f | %.0f | %.0f | %.0f (to %.0f kHz) |\n", nameOf (peer), rate / 1000.0,
                 n, mebibytes ((double) (resident.front() - before)), mebibytes (perExtra), mebibytes ((double) resident.back()),
                 constructMs.front(), laterMedian, reprepareMs, otherRate / 1000.0);

    onMessageThread ([&instances]
    {
        for (auto& instance : instances)
            instance.reset();
    });
    return 0;
}

} // namespace hostbench
