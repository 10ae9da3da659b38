#include "eye/SoftwareResolution.h"

#include <algorithm>
#include <cmath>

namespace Plugin
{

namespace
{
    // 0.8 of the width and the height.
    constexpr double stepDown = 0.64;
} // namespace

SoftwareResolution::SoftwareResolution (int maximumPixels) noexcept
    : maximum (std::max (maximumPixels, minimumPixels)), budget (std::min (initialPixels, maximum))
{
}

void SoftwareResolution::chainTook (double milliseconds, bool reduced) noexcept
{
    if (! std::isfinite (milliseconds) || milliseconds < 0.0)
        return;

    average = chains == 0 ? milliseconds : 0.8 * average + 0.2 * milliseconds;
    if (++chains < chainsPerStep)
        return;

    if (average > slowMilliseconds && budget > minimumPixels)
    {
        budget = std::max (minimumPixels, static_cast<int> (budget * stepDown));
        chains = 0;
    }
    else if (average < fastMilliseconds && reduced && budget < maximum)
    {
        budget = std::min (maximum, static_cast<int> (budget / stepDown));
        chains = 0;
    }
}

} // namespace Plugin
