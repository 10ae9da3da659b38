#pragma once

#include <cstdlib>
#include <cstring>

namespace zod::dsp
{
// The widest instruction set the run-time dispatch may choose. KV_SIMD in the environment lowers it for
// the whole process (sse2, avx, avx2; anything else leaves every path the processor runs): the
// reference renders check each path on one machine. Read once, at the first question; paths chosen
// when the library loads see it only when it is set before the process starts.
enum class SimdCeiling { sse2, avx, avx2, widest };

inline SimdCeiling simdCeiling() noexcept
{
    static const SimdCeiling ceiling = []
    {
        const char* asked = std::getenv ("KV_SIMD");
        if (asked == nullptr)
            return SimdCeiling::widest;
        if (std::strcmp (asked, "sse2") == 0)
            return SimdCeiling::sse2;
        if (std::strcmp (asked, "avx") == 0)
            return SimdCeiling::avx;
        if (std::strcmp (asked, "avx2") == 0)
            return SimdCeiling::avx2;
        return SimdCeiling::widest;
    }();
    return ceiling;
}

// Whether the processor runs AVX code. Safe to ask before static constructors have run.
inline bool processorHasAvx() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") && simdCeiling() >= SimdCeiling::avx;
#else
    return false;
#endif
}

// Whether the processor runs AVX2 code. Safe to ask before static constructors have run.
inline bool processorHasAvx2() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && simdCeiling() >= SimdCeiling::avx2;
#else
    return false;
#endif
}

// Whether the processor runs AVX-512 code on 128- and 256-bit registers (AVX-512F and VL). Safe to ask
// before static constructors have run.
inline bool processorHasAvx512vl() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && simdCeiling() >= SimdCeiling::widest;
#else
    return false;
#endif
}
} // namespace zod::dsp
