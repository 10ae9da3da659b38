#pragma once

#include <limits>

namespace movement
{
// Sample counters stop at the largest int rather than wrap: a handle left alone, or a gesture recorded, for longer
// than that must not count as just begun.
inline int addSaturating (int counter, int amount) noexcept
{
    if (amount <= 0)
        return counter;
    return counter > std::numeric_limits<int>::max() - amount ? std::numeric_limits<int>::max() : counter + amount;
}
} // namespace movement
