// What processing costs, in interleaved rounds: Kinora Vastel at its parameter defaults, Kinora Vastel
// with the welcome preset playing (its path moves the modulation) and Dragonfly Hall, each instance
// fed noise through its host in turn, timed by the CPU time of the thread that runs them, so other
// processes on a loaded machine count as little as they can.
#include "HostBench.h"
#include "HostedPeers.h"
#include "ProcStats.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace hostbench
{

namespace
{
constexpr double processSampleRate = 48000.0;
constexpr int processBlockSize = 512;

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace

int runProcessCost (const Options& options)
{
    constexpr std::array<Peer, 3> peers { Peer::kinoraDefault, Peer::kinoraWelcome, Peer::dragonflyHall };
    std::array<std::unique_ptr<juce::AudioPluginInstance>, 3> instances;
    std::vector<std::unique_ptr<AudioFeed>> feeds;

    for (size_t k = 0; k < peers.size(); ++k)
    {
        juce::String error;
        instances[k] = onMessageThread ([&] { return loadPeer (peers[k], processSampleRate, processBlockSize, error); });
        if (instances[k] == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", nameOf (peers[k]), error.toRawUTF8());
            return 1;
        }
        feeds.push_back (std::make_unique<AudioFeed> (*instances[k], processSampleRate, processBlockSize, (int) k + 1));
    }

    // Past the start-up fades and into full tails.
    for (auto& feed : feeds)
        for (int i = 0; i < (int) (processSampleRate / processBlockSize); ++i)
            feed->processBlock();

    std::array<std::vector<double>, 3> nsPerFrame;
    std::array<std::vector<double>, 3> ratioToPeer;
    for (int round = 0; round < options.rounds; ++round)
    {
        std::array<double, 3> thisRound {};
        for (size_t step = 0; step < peers.size(); ++step)
        {
            const auto k = ((size_t) round + step) % peers.size();
            const auto start = ownThreadCpuNs();
            for (int i = 0; i < options.blocksPerRound; ++i)
                feeds[k]->processBlock();
            thisRound[k] = (double) (ownThreadCpuNs() - start) / ((double) options.blocksPerRound * processBlockSize);
            nsPerFrame[k].push_back (thisRound[k]);
        }
        for (size_t k = 0; k < peers.size(); ++k)
            ratioToPeer[k].push_back (thisRound[k] / thisRound[2]);
    }

    std::printf ("\n### Processing, 48 kHz / 512, stereo noise, %d interleaved rounds of %d blocks (thread CPU time)\n\n",
                 options.rounds, options.blocksPerRound);
    std::printf ("| Plug-in | ns per stereo frame, median | fastest round | against Dragonfly Hall (median of the rounds' ratios) |\n");
    std::printf ("|---|---|---|---|\n");
    const char* names[] = { "Kinora Vastel, default chain", "Kinora Vastel, welcome preset playing", "Dragonfly Hall" };
    for (size_t k = 0; k < peers.size(); ++k)
        std::printf ("| %s | %.0f | %.0f | %.2f |\n", names[k], median (nsPerFrame[k]),
                     *std::min_element (nsPerFrame[k].begin(), nsPerFrame[k].end()), median (ratioToPeer[k]));

    onMessageThread ([&instances]
    {
        for (auto& instance : instances)
            instance.reset();
    });
    return 0;
}

} // namespace hostbench
