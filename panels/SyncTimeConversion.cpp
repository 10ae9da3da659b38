/*
 * Converts delay times between milliseconds and indices into the sync division table, whose
 * entries are lengths in quarter notes, at the tempo zod::tempoOrDefault gives for the host's.
 * Both directions give nothing at a tempo below minimumBpm.
 */
#include "panels/SyncTimeConversion.h"

#include "framework/HostTempo.h"
#include "framework/zod_parameters/ValueText.h"

#include <algorithm>
#include <cmath>

namespace sync_time
{
namespace
{
// The tempo to convert at, if any.
std::optional<double> tempoFor (double hostBpm)
{
    const auto bpm = zod::tempoOrDefault (hostBpm);
    return bpm >= minimumBpm ? std::optional<double> (bpm) : std::nullopt;
}
} // namespace

std::optional<int> convertMsToSyncTime (double milliseconds, double hostBpm)
{
    const auto tempo = tempoFor (hostBpm);
    if (! tempo)
        return std::nullopt;

    const auto bpm = *tempo;
    // 500 ms at 120 bpm is 500 * 120 / 60000 = 1 quarter note.
    const double quarterNotes = milliseconds * bpm * 0.001 / 60.0;
    if (! std::isfinite (quarterNotes))
        return std::nullopt;

    const auto& factors = zod::parameters::sync_divisions::factors;
    // The search needs the table in ascending order; it finds the first division at least as long
    // as the time.
    const auto first = std::lower_bound (factors.begin(), factors.end(), quarterNotes,
                                         [] (float entry, double q) { return (double) entry < q; });
    if (first == factors.end())
        return std::nullopt;

    auto index = (int) std::distance (factors.begin(), first);
    // Strictly nearer below wins; a tie keeps the longer division.
    if (index > 0 && std::abs ((double) factors[(size_t) index] - quarterNotes) > std::abs ((double) factors[(size_t) index - 1] - quarterNotes))
        --index;
    return index;
}

std::optional<double> convertSyncTimeToMs (double index, double hostBpm)
{
    const auto tempo = tempoFor (hostBpm);
    if (! tempo)
        return std::nullopt;

    const auto& factors = zod::parameters::sync_divisions::factors;
    // Negated so that a NaN index also fails; an index in (-1, 0) truncates to 0.
    if (! (index > -1.0 && index < (double) factors.size()))
        return std::nullopt;

    // A division of 1 quarter note at 120 bpm gives 60000 / 120 = 500 ms.
    const float quarterNoteMs = factors[(size_t) index] * 1000.0f * 60.0f;
    return (double) quarterNoteMs / *tempo;
}
} // namespace sync_time
