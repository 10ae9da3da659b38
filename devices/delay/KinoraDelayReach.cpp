#include "devices/delay/KinoraDelay.h"
#include "devices/delay/KinoraDelayLimits.h"

#include <cmath>
#include <limits>
#include <optional>

// What the settings can reach, and the memory the lines, tapes and reverse heads keep for a reach: the
// knobs with their ramps and modulation ranges, the tempo that counts, ping-pong's sums, the offset
// and the tape modulation.

namespace
{
using kinora_delay_limits::longestModulationSeconds;
using kinora_delay_limits::longestOffsetSeconds;
using kinora_delay_limits::samplesFor;

// Memory for a reach: a tenth more and a tenth of a second, in steps of 1024 samples, so that a knob
// turned up a little or a host's tempo a little slower does not ask for memory; never less than a
// quarter of a second. Reverse chunks keep a quarter more: while their memory moves, a chunk stops
// at what is there.
constexpr double spareShare = 1.1;
constexpr double chunkSpareShare = 1.25;
constexpr double spareSeconds = 0.1;
constexpr double shortestMemorySeconds = 0.25;
constexpr int memoryStep = 1024;
// Line A holds this many reverse chunks: a chunk is captured from line A's history of up to two
// chunks, copied a few slots per sample while line A moves on.
constexpr double lineAChunks = 2.5;

int withSpare (double reach, double sampleRate, double share = spareShare) noexcept
{
    const auto wanted = reach * share + spareSeconds * sampleRate;
    const auto stepped = std::ceil (wanted / memoryStep) * memoryStep;
    return (int) juce::jmin (stepped, (double) std::numeric_limits<int>::max() / 4);
}
} // namespace

//==============================================================================
float KinoraDelay::Parameters::getLowestSmoothedValue (delay::Sliders i) const noexcept
{
    return smoothedBound (i, false);
}

float KinoraDelay::Parameters::getHighestSmoothedValue (delay::Sliders i) const noexcept
{
    return smoothedBound (i, true);
}

float KinoraDelay::Parameters::smoothedBound (delay::Sliders i, bool highest) const noexcept
{
    const auto index = (size_t) i;
    if (index >= sliderSmoothers.size())
        return 0.0f;

    const auto pick = [highest] (float a, float b) { return highest ? juce::jmax (a, b) : juce::jmin (a, b); };
    const auto& smoother = sliderSmoothers[index];
    auto value = pick (smoother.getCurrentValue(), smoother.getTargetValue());
    if (index < forcedSliderValues.size() && forcedSequence.load (std::memory_order_acquire) != takenForcedSequence)
        value = pick (value, forcedSliderValues[index].load (std::memory_order_relaxed));
    return value;
}

//==============================================================================
double KinoraDelay::highestValueOf (delay::Sliders slider, bool withRamps) const noexcept
{
    return boundOf (slider, withRamps, true);
}

double KinoraDelay::lowestValueOf (delay::Sliders slider, bool withRamps) const noexcept
{
    return boundOf (slider, withRamps, false);
}

double KinoraDelay::boundOf (delay::Sliders slider, bool withRamps, bool highest) const noexcept
{
    const auto pick = [highest] (float a, float b) { return highest ? juce::jmax (a, b) : juce::jmin (a, b); };
    auto* assignations = processor != nullptr ? processor->getModulationManager().getAssignationManager() : nullptr;
    auto value = parameters.getParameter (slider);
    if (withRamps)
        value = pick (value, highest ? parameters.getHighestSmoothedValue (slider) : parameters.getLowestSmoothedValue (slider));
    const auto destination = parameters.getModulationDestination (slider);
    auto* parameter = parameters.getSliderParameter ((int) slider);
    if (assignations != nullptr && parameter != nullptr && destination >= 0 && assignations->getAssignation (destination) >= 0)
    {
        const auto end = juce::jlimit (0.0f, 1.0f, pick (assignations->getMin (destination), assignations->getMax (destination)));
        value = pick (value, parameter->getNormalisableRange().convertFrom0to1 (end));
    }
    return (double) value;
}

int KinoraDelay::modulationReach() const noexcept
{
    // The LFO (0 to 1) times the depth squared times 50 ms; a sample more for the float rounding.
    const auto depth = highestValueOf (delay::modDepth, true);
    if (! (depth > 0.0))
        return 0;
    const auto seconds = longestModulationSeconds * juce::jmin (depth * depth, 1.0);
    return (int) std::ceil (seconds * sampleRate) + 1;
}

KinoraDelay::Reach KinoraDelay::reachOfSettings (double tempo, bool withRamps) const noexcept
{
    return reachWith (settingsReachOf (tempo, withRamps), modulationReach());
}

KinoraDelay::SettingsReach KinoraDelay::settingsReachOf (double tempo, bool withRamps) const noexcept
{
    const auto highest = [this, withRamps] (delay::Sliders slider) { return highestValueOf (slider, withRamps); };

    // Milliseconds, as getTimeBuffer gives them: a synced time reaches the next division up at most.
    const bool synced = parameters.getParameter (delay::sync) && std::isfinite (tempo) && tempo >= 20.0;
    const auto timeOf = [&] (delay::Sliders free, delay::Sliders division)
    {
        if (! synced)
            return highest (free);

        const auto& factors = zod::parameters::sync_divisions::factors;
        const auto entry = std::ceil (zod::parameters::detail::clampToFactorIndex ((float) highest (division)));
        return (double) factors[juce::jmin ((size_t) entry, factors.size() - 1)] * 60000.0 / tempo;
    };

    const bool linkTime = parameters.getParameter (delay::linkTime);
    const auto left = timeOf (delay::timeLeft, delay::timeLeftSync);
    const auto right = linkTime ? left : timeOf (delay::timeRight, delay::timeRightSync);
    // A linked right offset delays one side by its size, either way.
    const auto offset = linkTime ? juce::jlimit (0.0, longestOffsetSeconds * 1000.0,
                                                 juce::jmax (highest (delay::timeOffset), -lowestValueOf (delay::timeOffset, withRamps)))
                                 : 0.0;
    const auto longest = (juce::jmax (left, right) + offset) * 0.001;

    SettingsReach reach;
    reach.line = samplesFor (longest, sampleRate);
    reach.pingPong = parameters.getParameter (delay::pingpong);
    const bool reverse = parameters.getParameter (delay::reverse);
    if (reverse)
        reach.chunk = samplesFor (juce::jmax (left, linkTime ? longestOffsetSeconds * 1000.0 : right) * 0.001, sampleRate);
    reach.crossed = reach.pingPong && preparedChannels > 1 && ! reverse;
    reach.repitch = parameters.getParameter (delay::repitch);
    return reach;
}

KinoraDelay::Reach KinoraDelay::reachWith (const SettingsReach& settings, int modulation) const noexcept
{
    Reach reach;
    // Ping-pong reads two times added together, each modulated.
    reach.ring = (settings.line + modulation) * (settings.pingPong ? 2 : 1);
    reach.chunk = settings.chunk;
    return withRingsFor (reach, settings.repitch, settings.crossed);
}

KinoraDelay::SettingsReach KinoraDelay::keptSettingsReach (double tempo) noexcept
{
    // The counts are read before the values, so a change landing meanwhile is counted again next time.
    auto* assignations = processor != nullptr ? processor->getModulationManager().getAssignationManager() : nullptr;
    const auto assignmentChanges = assignations != nullptr ? assignations->getChangeCount() : std::optional<uint32_t> (0);
    if (! assignmentChanges.has_value() || parameters.answersKeptValues())
    {
        keptReach.valid = false;
        return settingsReachOf (tempo, false);
    }

    const auto sectionChanges = parameters.getChangeCount();
    if (keptReach.valid && keptReach.sectionChanges == sectionChanges && keptReach.assignmentChanges == *assignmentChanges
        && keptReach.tempo == tempo)
        return keptReach.reach;

    keptReach.reach = settingsReachOf (tempo, false);
    keptReach.tempo = tempo;
    keptReach.sectionChanges = sectionChanges;
    keptReach.assignmentChanges = *assignmentChanges;
    keptReach.valid = true;
    return keptReach.reach;
}

int KinoraDelay::ringCapacityFor (int reach) const noexcept
{
    const auto shortest = juce::jmax (samplesFor (shortestMemorySeconds, sampleRate), 4 * preparedBlockSize);
    return juce::jlimit (juce::jmin (shortest, maximumLineDelay), maximumLineDelay, withSpare (reach, sampleRate));
}

int KinoraDelay::chunkCapacityFor (int reach) const noexcept
{
    const auto shortest = samplesFor (shortestMemorySeconds, sampleRate);
    return juce::jlimit (juce::jmin (shortest, longestChunk), longestChunk, withSpare (reach, sampleRate, chunkSpareShare));
}

int KinoraDelay::lineACapacityFor (int ringReach, int chunkReach) const noexcept
{
    auto capacity = ringCapacityFor (ringReach);
    if (chunkReach > 0)
        capacity = juce::jmax (capacity, (int) juce::jmin ((double) juce::jmax (maximumLineDelay, 2 * longestChunk),
                                                           std::ceil (lineAChunks * chunkCapacityFor (chunkReach))));
    return capacity;
}

int KinoraDelay::getDelayCapacity() const noexcept
{
    const auto reads = withRingsFor ({}, playedRepitch, playedCrossed);
    auto capacity = lineA.getMaximumDelayInSamples();
    if (reads.lineB)
        capacity = juce::jmin (capacity, lineB.getMaximumDelayInSamples());
    if (reads.tapeA)
        capacity = juce::jmin (capacity, (int) tapeA.getMaximumDelay());
    if (reads.tapeB)
        capacity = juce::jmin (capacity, (int) tapeB.getMaximumDelay());
    return capacity;
}

int KinoraDelay::getChunkCapacity() const noexcept
{
    return headMemory != nullptr ? juce::jmin (headStride, lineA.getMaximumDelayInSamples() / 2) : 0;
}
