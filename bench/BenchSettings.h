#pragma once

// The rate and block size the benchmarks run at unless they say otherwise.
namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
} // namespace bench
