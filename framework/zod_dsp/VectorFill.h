#pragma once

#include <cstddef>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZOD_VECTOR_FILL_SSE 1
#endif

#if defined(ZOD_VECTOR_FILL_SSE) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #include "framework/zod_dsp/ProcessorFeatures.h"
 #define ZOD_VECTOR_FILL_AVX 1
#endif

namespace zod::dsp
{

#if ZOD_VECTOR_FILL_AVX
namespace detail
{
    // The same fill in whole AVX registers, where the processor has them: half the stores, which
    // outweighs the call from 128 values on.
    __attribute__ ((target ("avx"), noinline)) inline void fillFloatsAvx (float* dest, float value, size_t n) noexcept
    {
        const auto v = _mm256_set1_ps (value);
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
        {
            _mm256_storeu_ps (dest + i, v);
            _mm256_storeu_ps (dest + i + 8, v);
            _mm256_storeu_ps (dest + i + 16, v);
            _mm256_storeu_ps (dest + i + 24, v);
        }
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps (dest + i, v);
        for (; i < n; ++i)
            dest[i] = value;
    }

    // Read once when the library loads; false before then, which only means the four-wide stores.
    inline const bool fillWithAvx = processorHasAvx();
} // namespace detail
#endif

// Fills n values; parameter blocks are filled several dozen times per audio block, so floats go
// four vector stores per step.
template <typename SampleType>
inline void fillValues (SampleType* dest, SampleType value, size_t n) noexcept
{
    size_t i = 0;
   #if ZOD_VECTOR_FILL_SSE
    if constexpr (std::is_same_v<SampleType, float>)
    {
       #if ZOD_VECTOR_FILL_AVX
        if (n >= 128 && detail::fillWithAvx)
        {
            detail::fillFloatsAvx (dest, value, n);
            return;
        }
       #endif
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
