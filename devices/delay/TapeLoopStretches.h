#pragma once

// The tape loops read a stretch of samples whose reads stay behind its records first and record it
// after, in one pass. Switched off, every sample reads and records in turn: the same output, the
// sample-by-sample loop to compare with. On by default; any thread may switch it between blocks.
namespace tape_loop
{
void setStretchesApart (bool allowed) noexcept;
bool stretchesApart() noexcept;
} // namespace tape_loop
