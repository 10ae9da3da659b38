/*
 * Provides the two hooks that the paced audio card calls around each block. `before` alternates
 * turns of noise and silence and writes the automation. It also decides whether the output can be
 * held to full scale, samples the thread's kernel counters and starts the wall and CPU clocks.
 * `after` stops the clocks and passes the times and counter deltas to the record. It then scans
 * the output for NaN, infinity and samples beyond full scale. The constructor builds every lane
 * from the seed alone, so with the same plug-in and block size one seed gives the same automation.
 * Plain fields belong to the audio thread; only the pause flag and the last load time are set from
 * other threads.
 */
#include "SessionAudio.h"

#include <sys/resource.h>
#include <time.h>

#include <cmath>

namespace soak
{

namespace
{
constexpr double twoPi = 6.283185307179586;
// Continuous lanes write every this many blocks, each on its own block of the round.
constexpr int continuousWriteEvery = 4;
// The limiter must have been on for this long, and no load under way for that long, before a
// sample beyond full scale counts as a fault.
constexpr double limiterSettleSeconds = 0.25;
constexpr double loadHoldOffSeconds = 0.5;

// Scrambles a 64-bit key so that neighbouring keys such as seed and seed + 1 give unrelated bits.
// Every random figure here is a pure function of a key, so nothing random is carried between
// blocks.
std::uint64_t mix (std::uint64_t x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A number in [0, 1) from a key.
double unit (std::uint64_t key) noexcept { return (double) (mix (key) >> 11) * (1.0 / 9007199254740992.0); }

// With CLOCK_THREAD_CPUTIME_ID this counts only the calling thread's CPU time, which is what
// separates the block's own work from time the thread spent waiting.
double microsecondsOf (clockid_t clock) noexcept
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}
} // namespace

SessionAudio::SessionAudio (juce::AudioPluginInstance& instance, SessionRecord& recordToUse, double sampleRate, int blockSize,
                            std::uint64_t seedToUse)
    : record (recordToUse), blockSeconds ((double) blockSize / sampleRate), seed (seedToUse)
{
    // If this lookup gives null, `before` treats the limiter as off, so no block is counted as
    // limited and no clipping is checked.
    limiter = hostbench::findKinoraParameter (instance, "generallimiter");
    std::vector<std::string> names;
    for (auto* parameter : instance.getParameters())
        names.push_back (parameter->getName (64).toStdString());
    record.setParameterNames (std::move (names));

    // Each draw takes the next key, so each lane's eight figures come from its own run of keys.
    // For seed 1 the first automatable lane uses keys 1000004 to 1000011.
    std::uint64_t key = seed * 1000003ull;
    for (auto* parameter : instance.getParameters())
    {
        if (! parameter->isAutomatable())
            continue;

        Lane lane;
        lane.parameter = parameter;
        const auto steps = parameter->getNumSteps();
        // A parameter is also treated as discrete when it reports between 2 and 64 steps.
        lane.discrete = parameter->isDiscrete() || parameter->isBoolean() || (steps > 1 && steps <= 64);
        // Stepped values are divided by `steps - 1` in `automate`, so at least 2 steps are kept.
        lane.steps = juce::jmax (2, steps);
        lane.home = parameter->getValue();
        // The ranges that follow are: cycles of 30–90 s, moving for 15–40 % of each cycle, slow
        // waves of 3–23 s and fast ones of 0.7–3.7 s, and discrete epochs of 10–40 s.
        lane.cycleSeconds = 30.0 + 60.0 * unit (++key);
        lane.activeSeconds = lane.cycleSeconds * (0.15 + 0.25 * unit (++key));
        lane.offset = lane.cycleSeconds * unit (++key);
        lane.period1 = 3.0 + 20.0 * unit (++key);
        lane.period2 = 0.7 + 3.0 * unit (++key);
        lane.phase1 = twoPi * unit (++key);
        lane.phase2 = twoPi * unit (++key);
        lane.epochSeconds = 10.0 + 30.0 * unit (++key);

        if (parameter == limiter)
        {
            // Mostly on, and put back on every second, so the output is checked against full scale for
            // most of the session whatever presets and states bring.
            lane.home = 1.0f;
            // Together with an excursion of 10 %, this means about one second in ten leaves the
            // limiter at a random value. The following epoch usually puts it back on.
            lane.epochSeconds = 1.0;
            lane.excursionPercent = 10;
        }
        lanes.push_back (lane);
    }
}

hostbench::BlockHooks SessionAudio::hooks()
{
    return { [this] (juce::AudioBuffer<float>& buffer) { before (buffer); },
             [this] (juce::AudioBuffer<float>& buffer) { after (buffer); } };
}

void SessionAudio::automate() noexcept
{
    int writes = 0;
    for (size_t i = 0; i < lanes.size(); ++i)
    {
        auto& lane = lanes[i];
        if (lane.discrete)
        {
            // A discrete lane writes only when its epoch number changes, not on every block. For
            // example, with an offset of 5 s and 10 s epochs, at 23 s the epoch is floor(2.8) = 2.
            const auto epoch = (std::int64_t) std::floor ((audioSeconds + lane.offset) / lane.epochSeconds);
            if (epoch == lane.lastEpoch)
                continue;
            lane.lastEpoch = epoch;

            // The key mixes the seed, the lane's index and the epoch, so the draws of different
            // lanes, and of different epochs in one lane, do not repeat each other.
            const auto key = seed ^ ((std::uint64_t) i << 32) ^ (std::uint64_t) epoch;
            auto value = lane.home;
            if (unit (key) * 100.0 < lane.excursionPercent)
                value = (float) juce::jmin (lane.steps - 1, (int) (unit (key + 1) * lane.steps)) / (float) (lane.steps - 1);
            // Only an actual change of value is recorded, so the record can tie a slow block to
            // the last parameter that switched and to how many blocks ago it switched.
            if (value != lane.parameter->getValue())
            {
                lastSwitch = lane.parameter->getParameterIndex();
                blocksSinceSwitch = 0;
            }
            lane.parameter->setValue (value);
            ++writes;
            continue;
        }

        // Adding the lane's index staggers the lanes. Lane i writes only on blocks where
        // (blockIndex + i) % 4 == 0, so each block carries about a quarter of the continuous
        // lanes.
        if ((blockIndex + (std::int64_t) i) % continuousWriteEvery != 0)
            continue;
        if (std::fmod (audioSeconds + lane.offset, lane.cycleSeconds) >= lane.activeSeconds)
            continue;

        // The waves are centred on 0.5 with amplitudes adding up to 0.5, so the value stays within
        // [0, 1]. `jlimit` only guards against rounding.
        const auto value = 0.5 + 0.35 * std::sin (twoPi * audioSeconds / lane.period1 + lane.phase1)
                           + 0.15 * std::sin (twoPi * audioSeconds / lane.period2 + lane.phase2);
        lane.parameter->setValue ((float) juce::jlimit (0.0, 1.0, value));
        ++writes;
    }
    if (writes > 0)
        record.addAutomationWrites (writes);
}

void SessionAudio::before (juce::AudioBuffer<float>& buffer) noexcept
{
    // Because `turnEnds` starts at 0, the first block opens turn 0. Even turns are noise lasting
    // 6–20 s; odd turns are silence lasting 2–8 s.
    if (audioSeconds >= turnEnds)
    {
        silent = turn % 2 == 1;
        const auto length = silent ? 2.0 + 6.0 * unit (seed + (std::uint64_t) turn) : 6.0 + 14.0 * unit (seed + (std::uint64_t) turn);
        turnEnds = audioSeconds + length;
        record.addTurn (silent);
        ++turn;
    }
    // The buffer is cleared before the plug-in processes it, so a silent turn feeds it zeros.
    if (silent)
        buffer.clear();

    if (! automationPaused.load())
        automate();

    const auto now = record.secondsSinceStart();
    const bool limiterOn = limiter != nullptr && limiter->getValue() >= 0.5f;
    if (! limiterOn)
        limiterOnSince = -1.0;
    else if (limiterOnSince < 0.0)
        limiterOnSince = now;
    // For example, if the limiter came on at 10.0 s and a load was noted at 10.1 s, the output
    // counts against full scale from 10.6 s.
    limiterTrusted = limiterOn && now - limiterOnSince >= limiterSettleSeconds && now - lastLoad.load() >= loadHoldOffSeconds;

    // The counters are read just before the block and subtracted in `after`, so the deltas cover
    // only the block and the hook code around it.
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    minorFaults = usage.ru_minflt;
    majorFaults = usage.ru_majflt;
    voluntarySwitches = usage.ru_nvcsw;
    involuntarySwitches = usage.ru_nivcsw;
    // The clocks are read last, so the work above is kept out of the block's times.
    wallStart = microsecondsOf (CLOCK_MONOTONIC);
    cpuStart = microsecondsOf (CLOCK_THREAD_CPUTIME_ID);
    if (watchdog != nullptr)
        watchdog->blockStarted (wallStart);
}

void SessionAudio::after (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto cpu = microsecondsOf (CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    const auto wall = microsecondsOf (CLOCK_MONOTONIC) - wallStart;
    if (watchdog != nullptr)
        watchdog->blockEnded();
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    record.addBlock (wall, cpu,
                     { usage.ru_minflt - minorFaults, usage.ru_majflt - majorFaults, usage.ru_nvcsw - voluntarySwitches,
                       usage.ru_nivcsw - involuntarySwitches, lastSwitch, blocksSinceSwitch },
                     watchdog != nullptr && watchdog->machineHeldUpDuring (wallStart, wallStart + wall));
    ++blocksSinceSwitch;

    std::int64_t nan = 0, inf = 0, clipped = 0;
    float peak = 0.0f;
    // Only the first two channels are scanned; NaN and infinity are counted apart from the peak
    // and are never treated as clipped.
    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            if (std::isnan (x))
                ++nan;
            else if (std::isinf (x))
                ++inf;
            else
            {
                const auto magnitude = std::abs (x);
                peak = juce::jmax (peak, magnitude);
                if (magnitude > 1.0f)
                    ++clipped;
            }
        }
    }
    record.addOutput (nan, inf, clipped, limiterTrusted, peak);

    // `audioSeconds` moves by the block's length, not by wall time, so turns and automation follow
    // the audio timeline even when blocks run late.
    ++blockIndex;
    audioSeconds += blockSeconds;
}

} // namespace soak
