#pragma once

#include <cmath>

namespace zod
{
/** The tempo for what counts in bars and beats where the host reports none (a standalone program, a host
    without a transport): the synced timeline, the delays' synced times, the delay graph and the conversion
    of a delay's times when its sync is switched all count at 120 bpm. */
constexpr double tempoWithoutHost = 120.0;

/** The tempo that counts for everything in bars and beats: the host's, or `tempoWithoutHost` where it
    reports none (0, negative or not a number). Each caller keeps its own rule for a tempo the host does
    report but is too slow for it (a delay below 20 bpm plays its free times). */
inline double tempoOrDefault (double hostBpm) noexcept
{
    return hostBpm > 0.0 && std::isfinite (hostBpm) ? hostBpm : tempoWithoutHost;
}
} // namespace zod
