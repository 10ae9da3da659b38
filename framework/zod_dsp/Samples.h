#pragma once

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

// True when every value has the bits of the first.
inline bool heldOver (const float* values, int numSamples) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    if (numSamples >= 4)
    {
        const auto first = _mm_castps_si128 (_mm_set1_ps (values[0]));
        auto differs = _mm_setzero_si128();
        for (; i + 4 <= numSamples; i += 4)
            differs = _mm_or_si128 (differs, _mm_xor_si128 (_mm_castps_si128 (_mm_loadu_ps (values + i)), first));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (differs, _mm_setzero_si128())) != 0xffff)
            return false;
    }
#endif
    for (; i < numSamples; ++i)
        if (! sameBits (values[i], values[0]))
            return false;
    return true;
}

} // namespace zod::dsp
