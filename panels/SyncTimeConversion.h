#pragma once

// Delay times between milliseconds and the tempo divisions of the sync sliders (indices into
// zod::parameters::sync_divisions::factors, lengths in quarter notes).

#include <optional>

namespace sync_time
{
/** Tempos below this count as no tempo at all: nothing is converted. */
inline constexpr double minimumBpm = 1.0;

/** The division nearest to `milliseconds` at `bpm`; of two at the same distance the longer.
    Nothing without a tempo, or when the time is longer than the longest division. */
std::optional<int> convertMsToSyncTime (double milliseconds, double bpm);

/** The length in milliseconds of the division at `index` (truncated towards zero). Nothing without
    a tempo or for an index outside the table. */
std::optional<double> convertSyncTimeToMs (double index, double bpm);
} // namespace sync_time
