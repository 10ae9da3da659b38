#pragma once

// Delay times between milliseconds and the tempo divisions of the sync sliders (indices into
// zod::parameters::sync_divisions::factors, lengths in quarter notes), at the tempo that counts: the
// host's, or 120 bpm where it reports none (0, negative or not a number), as the delays play them.

#include <optional>

namespace sync_time
{
/** Reported tempos below this are too slow to convert at: nothing is converted. */
inline constexpr double minimumBpm = 1.0;

/** The division nearest to `milliseconds` at the tempo that counts for `hostBpm`; of two at the same
    distance the longer. Nothing at a reported tempo below minimumBpm, or when the time is longer than
    the longest division. */
std::optional<int> convertMsToSyncTime (double milliseconds, double hostBpm);

/** The length in milliseconds of the division at `index` (truncated towards zero) at the tempo that
    counts for `hostBpm`. Nothing at a reported tempo below minimumBpm or for an index outside the table. */
std::optional<double> convertSyncTimeToMs (double index, double hostBpm);
} // namespace sync_time
