#pragma once

// The session's audio card and its host's automation, on the audio thread around every block:
// noise and silence in turns, every automatable parameter automated through the host's parameter
// interface, each block's time taken, and the output checked for NaN, infinity and samples beyond
// full scale while the limiter is on.

#include "BlockWatchdog.h"
#include "SessionRecord.h"
#include "host/HostedPeers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace soak
{

class SessionAudio
{
public:
    SessionAudio (juce::AudioPluginInstance& instance, SessionRecord& record, double sampleRate, int blockSize, std::uint64_t seed);

    hostbench::BlockHooks hooks();

    // While paused no parameter is written; a write already queued still reaches the next block.
    void pauseAutomation (bool paused) noexcept { automationPaused = paused; }
    // A preset or state load is under way: the limiter's state may change before the host hears of
    // it, so samples beyond full scale are not counted for a while.
    void noteLoad() noexcept { lastLoad = record.secondsSinceStart(); }

    int automatedParameters() const noexcept { return (int) lanes.size(); }

    // Told of each block's start and end, to take the audio thread's stack when one runs long.
    void setWatchdog (BlockWatchdog* w) noexcept { watchdog = w; }

private:
    struct Lane
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        bool discrete = false;
        int steps = 0;
        float home = 0.0f;
        // Continuous lanes move for `activeSeconds` in every `cycleSeconds`, as a sum of two slow waves.
        double cycleSeconds = 0.0, activeSeconds = 0.0, offset = 0.0;
        double period1 = 0.0, period2 = 0.0, phase1 = 0.0, phase2 = 0.0;
        // Discrete lanes take a value at the start of every epoch: mostly their home value.
        double epochSeconds = 0.0;
        std::int64_t lastEpoch = -1;
        int excursionPercent = 15;
    };

    void before (juce::AudioBuffer<float>& buffer) noexcept;
    void after (juce::AudioBuffer<float>& buffer) noexcept;
    void automate() noexcept;

    SessionRecord& record;
    const double blockSeconds;
    const std::uint64_t seed;
    std::vector<Lane> lanes;
    juce::AudioProcessorParameter* limiter = nullptr;
    BlockWatchdog* watchdog = nullptr;

    std::atomic<bool> automationPaused { false };
    std::atomic<double> lastLoad { -1.0e9 };

    // Audio thread only.
    std::int64_t blockIndex = 0;
    double audioSeconds = 0.0;
    bool silent = false;
    double turnEnds = 0.0;
    std::int64_t turn = 0;
    double limiterOnSince = -1.0;
    bool limiterTrusted = false;
    double wallStart = 0.0, cpuStart = 0.0;
    long minorFaults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
    int lastSwitch = -1;
    long blocksSinceSwitch = 0;
};

} // namespace soak
