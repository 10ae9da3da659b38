#pragma once

#include <cmath>

namespace zod
{
/** The tempo for what counts in bars and beats but has no host tempo to follow (a standalone program, a host
    without a transport): the synced timeline and the delay graph's bar axis play and show at 120 bpm. */
constexpr double tempoWithoutHost = 120.0;

/** The host's tempo, or `tempoWithoutHost` where it reports none (0, negative or not a number). */
inline double tempoOrDefault (double hostBpm) noexcept
{
    return hostBpm > 0.0 && std::isfinite (hostBpm) ? hostBpm : tempoWithoutHost;
}
} // namespace zod
