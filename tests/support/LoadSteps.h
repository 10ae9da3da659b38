#pragma once

// What a load or a switch does to a steady sine at the output: the largest sample step over a span,
// the level over short windows, and the dips in that level. JUCE-free.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace test_support
{
inline float largestStep (const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, samples.size()); ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}

// Where in [from, to) the largest step lies.
inline std::size_t largestStepAt (const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    std::size_t at = std::max<std::size_t> (from, 1);
    for (std::size_t i = at; i < std::min (to, samples.size()); ++i)
        if (std::abs (samples[i] - samples[i - 1]) > std::abs (samples[at] - samples[at - 1]))
            at = i;
    return at;
}

// The level over windows of 30 ms at 48 kHz: a few periods of the sine, and short against the 0.12 s
// fades.
inline std::vector<double> windowLevels (const std::vector<float>& samples, std::size_t from, std::size_t to,
                                         std::size_t window = 1440)
{
    std::vector<double> levels;
    for (std::size_t start = from; start + window <= std::min (to, samples.size()); start += window)
    {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += (double) samples[i] * samples[i];
        levels.push_back (std::sqrt (sum / (double) window));
    }
    return levels;
}

inline double toDecibels (double level)
{
    return level > 1.0e-6 ? 20.0 * std::log10 (level) : -120.0;
}

struct Dips
{
    int count = 0;
    double lowestDecibels = 0.0;
};

// A dip: the level falls 6 dB below the highest it reached since the last dip, then comes 6 dB back up
// (or the levels end while it is down). Given a floor, only the dips whose lowest level lies below it
// count, and a dip below it ends only once the level is back above it: a level that swings on its own is
// judged by how far below its own swing a dip goes, and what it does down there is one dip. Dips whose
// lowest level comes before the level `firstCounted` do not count.
inline Dips countDips (const std::vector<double>& levels, double countedBelowDecibels = HUGE_VAL,
                       std::size_t firstCounted = 0)
{
    Dips dips { 0, 1.0e9 };
    bool down = false;
    double peak = 0.0, trough = 0.0;
    std::size_t troughAt = 0;
    const auto belowFloor = [&] (double dB) { return dB < countedBelowDecibels && countedBelowDecibels != HUGE_VAL; };
    const auto counts = [&] { return toDecibels (trough) < countedBelowDecibels && troughAt >= firstCounted; };
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const auto level = levels[i];
        const auto dB = toDecibels (level);
        dips.lowestDecibels = std::min (dips.lowestDecibels, dB);
        if (! down && dB < toDecibels (peak) - 6.0)
        {
            down = true;
            trough = level;
            troughAt = i;
        }
        else if (down && dB > toDecibels (trough) + 6.0 && ! belowFloor (dB))
        {
            dips.count += counts() ? 1 : 0;
            down = false;
            peak = level;
        }
        if (down && level < trough)
        {
            trough = level;
            troughAt = i;
        }
        peak = down ? peak : std::max (peak, level);
    }
    if (down && counts())
        ++dips.count;
    return dips;
}

// The lowest of the levels, in dB.
inline double lowestLevelDecibels (const std::vector<double>& levels)
{
    double lowest = 1.0e9;
    for (auto level : levels)
        lowest = std::min (lowest, toDecibels (level));
    return lowest;
}
} // namespace test_support
