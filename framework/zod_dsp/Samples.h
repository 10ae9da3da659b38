#pragma once

#include <cmath>
#include <cstring>
#include <limits>

namespace zod::dsp
{

// A NaN or infinite sample is silence: it would stay in every recursive state it reaches.
inline float finiteOrSilent (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// Equal bit patterns: tells a held value from a new one, NaN and signed zeros included.
template <typename FloatType>
inline bool sameBits (FloatType a, FloatType b) noexcept
{
    return std::memcmp (&a, &b, sizeof (FloatType)) == 0;
}

} // namespace zod::dsp
