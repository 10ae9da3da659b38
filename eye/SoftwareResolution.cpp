/*
 * Keeps a weighted average of recent chain times and, once enough chains have been timed, scales
 * the pixel budget down towards the target time or up by one fixed step. After any step the chain
 * count starts again.
 */
#include "eye/SoftwareResolution.h"

#include <algorithm>
#include <cmath>

namespace Plugin
{

namespace
{
    constexpr double smallestStepDown = 0.25;
    constexpr double largestStepDown = 0.64; // 0.8 of the width and the height
} // namespace

SoftwareResolution::SoftwareResolution (int maximumPixels) noexcept
    : maximum (std::max (maximumPixels, minimumPixels)), budget (std::min (initialPixels, maximum))
{
}

void SoftwareResolution::chainTook (double milliseconds, bool reduced) noexcept
{
    if (! std::isfinite (milliseconds) || milliseconds < 0.0)
        return;

    // The first chain after a step sets the average outright; each later chain counts for 30%.
    average = chains == 0 ? milliseconds : 0.7 * average + 0.3 * milliseconds;
    if (++chains < chainsPerStep)
        return;

    if (average > slowMilliseconds && budget > minimumPixels)
    {
        // An average of 16 ms gives 8 / 16 = 0.5 and halves the budget; 40 ms would give 0.2,
        // which is clamped to 0.25.
        const double step = std::clamp (targetMilliseconds / average, smallestStepDown, largestStepDown);
        budget = std::max (minimumPixels, static_cast<int> (budget * step));
        chains = 0;
    }
    else if (average < fastMilliseconds && reduced && budget < maximum)
    {
        budget = std::min (maximum, static_cast<int> (budget / largestStepDown));
        chains = 0;
    }
}

} // namespace Plugin
