// What processing costs, in interleaved rounds: Kinora Vastel at its parameter defaults, Kinora Vastel
// with the welcome preset playing (its path moves the modulation), the same with the host's transport
// stopped, and Dragonfly Hall, at the block size and rate asked for, each instance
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
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Case
{
    Peer peer;
    bool transportPlaying;
    const char* name;
};
} // namespace

int runProcessCost (const Options& options)
{
    constexpr std::array<Case, 4> cases { { { Peer::kinoraDefault, true, "Kinora Vastel, default chain" },
                                            { Peer::kinoraWelcome, true, "Kinora Vastel, welcome preset playing" },
                                            { Peer::kinoraWelcome, false, "Kinora Vastel, welcome preset, transport stopped" },
                                            { Peer::dragonflyHall, true, "Dragonfly Hall" } } };
    constexpr size_t numCases = cases.size();
    constexpr size_t peerIndex = numCases - 1;
    const double sampleRate = options.sampleRate;
    const int blockSize = options.blockSize;
    // About a second of audio per case and round unless asked otherwise.
    const int blocksPerRound = options.blocksPerRound > 0 ? options.blocksPerRound
                                                          : juce::jmax (1, juce::roundToInt (sampleRate / blockSize));

    std::array<std::unique_ptr<juce::AudioPluginInstance>, numCases> instances;
    std::vector<std::unique_ptr<AudioFeed>> feeds;

    for (size_t k = 0; k < numCases; ++k)
    {
        juce::String error;
        instances[k] = onMessageThread ([&] { return loadPeer (cases[k].peer, sampleRate, blockSize, error); });
        if (instances[k] == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", nameOf (cases[k].peer), error.toRawUTF8());
            return 1;
        }
        feeds.push_back (std::make_unique<AudioFeed> (*instances[k], sampleRate, blockSize, (int) k + 1));
        feeds.back()->setTransportPlaying (cases[k].transportPlaying);
    }

    // Past the start-up fades and into full tails.
    for (auto& feed : feeds)
        for (int i = 0; i < juce::roundToInt (sampleRate / blockSize); ++i)
            feed->processBlock();

    std::array<std::vector<double>, numCases> nsPerFrame;
    std::array<std::vector<double>, numCases> ratioToPeer;
    for (int round = 0; round < options.rounds; ++round)
    {
        std::array<double, numCases> thisRound {};
        for (size_t step = 0; step < numCases; ++step)
        {
            const auto k = ((size_t) round + step) % numCases;
            const auto start = ownThreadCpuNs();
            for (int i = 0; i < blocksPerRound; ++i)
                feeds[k]->processBlock();
            thisRound[k] = (double) (ownThreadCpuNs() - start) / ((double) blocksPerRound * blockSize);
            nsPerFrame[k].push_back (thisRound[k]);
        }
        for (size_t k = 0; k < numCases; ++k)
            ratioToPeer[k].push_back (thisRound[k] / thisRound[peerIndex]);
    }

    std::printf ("\n### Processing, %g kHz / %d, stereo noise, %d interleaved rounds of %d blocks (thread CPU time)\n\n",
                 sampleRate / 1000.0, blockSize, options.rounds, blocksPerRound);
    std::printf ("| Plug-in | ns per stereo frame, median | fastest round | against Dragonfly Hall (median of the rounds' ratios) |\n");
    std::printf ("|---|---|---|---|\n");
    for (size_t k = 0; k < numCases; ++k)
        std::printf ("| %s | %.0f | %.0f | %.2f |\n", cases[k].name, median (nsPerFrame[k]),
                     *std::min_element (nsPerFrame[k].begin(), nsPerFrame[k].end()), median (ratioToPeer[k]));

    onMessageThread ([&instances]
    {
        for (auto& instance : instances)
            instance.reset();
    });
    return 0;
}

} // namespace hostbench
