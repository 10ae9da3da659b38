#pragma once

#include <cstddef>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZOD_VECTOR_FILL_SSE 1
#endif

namespace zod::dsp
{

// Fills n values; parameter blocks are filled several dozen times per audio block, so floats go
// four vector stores per step.
template <typename SampleType>
inline void fillValues (SampleType* dest, SampleType value, size_t n) noexcept
{
    size_t i = 0;
   #if ZOD_VECTOR_FILL_SSE
    if constexpr (std::is_same_v<SampleType, float>)
    {
        const auto v = _mm_set1_ps (value);
        for (; i + 16 <= n; i += 16)
        {
            _mm_storeu_ps (dest + i, v);
            _mm_storeu_ps (dest + i + 4, v);
            _mm_storeu_ps (dest + i + 8, v);
            _mm_storeu_ps (dest + i + 12, v);
        }
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (dest + i, v);
    }
   #endif
    for (; i < n; ++i)
        dest[i] = value;
}

} // namespace zod::dsp
