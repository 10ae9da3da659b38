#pragma once

// The tape loops read a stretch of samples whose reads stay behind its records first and record it
// after, in one pass. Switched off, every sample reads and records in turn: the same output, the
// sample-by-sample loop to compare with. On by default; any thread may switch it between blocks.
namespace tape_loop
{
void setStretchesApart (bool allowed) noexcept;
bool stretchesApart() noexcept;

// Ping-pong's tape B right channel follows tape A's left channel's reads where both stand alike, instead
// of searching its own tape: the same output. On by default; switched off, it always searches its own.
void setFollowing (bool allowed) noexcept;
bool following() noexcept;
} // namespace tape_loop
