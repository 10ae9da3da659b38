#pragma once

namespace zod::dsp
{
// Whether the processor runs AVX code. Safe to ask before static constructors have run.
inline bool processorHasAvx() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}

// Whether the processor runs AVX2 code. Safe to ask before static constructors have run.
inline bool processorHasAvx2() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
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
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#else
    return false;
#endif
}
} // namespace zod::dsp
