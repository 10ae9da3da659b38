#pragma once

// What the network's sources share: whether its AVX kernels are built (KV_FDN_WIDE), beside the
// two-lane code that is the reference they match bit for bit, and the glide step they both run.
#include "devices/reverb/Lanes.h"
#include "devices/reverb/ReverbFDN8.h"

#if KV_REVERB_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define KV_FDN_WIDE 1
 #include <immintrin.h>
#else
 #define KV_FDN_WIDE 0
#endif

#if KV_FDN_WIDE
namespace Tarsk
{
// The base times as the line arrays hold them: left and right of each pair in turn.
alignas (32) inline constexpr double fdnInterleavedBaseMs[2 * ReverbFDN8::numPairs] {
    ReverbFDN8::leftBaseMs[0], ReverbFDN8::rightBaseMs[0], ReverbFDN8::leftBaseMs[1], ReverbFDN8::rightBaseMs[1],
    ReverbFDN8::leftBaseMs[2], ReverbFDN8::rightBaseMs[2], ReverbFDN8::leftBaseMs[3], ReverbFDN8::rightBaseMs[3],
    ReverbFDN8::leftBaseMs[4], ReverbFDN8::rightBaseMs[4], ReverbFDN8::leftBaseMs[5], ReverbFDN8::rightBaseMs[5],
    ReverbFDN8::leftBaseMs[6], ReverbFDN8::rightBaseMs[6], ReverbFDN8::leftBaseMs[7], ReverbFDN8::rightBaseMs[7],
};

inline void ReverbFDN8::glideAlongWide (double scale, double moved) noexcept
{
    const auto m = _mm256_set1_pd (moved);
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
        _mm256_storeu_pd (gains[k], _mm256_add_pd (_mm256_loadu_pd (glideFromGains[k]),
                                                   _mm256_mul_pd (_mm256_loadu_pd (glideGainSlopes[k]), m)));

    const auto s = _mm256_set1_pd (scale);
    const auto toSamples = _mm256_set1_pd (lineSampleRate);
    const auto longest = _mm256_set1_pd ((double) (lineLength - 1));
    const auto thousandth = _mm256_set1_pd (0.001);
    const auto one = _mm256_set1_pd (1.0);
    auto outside = _mm256_setzero_pd();
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
    {
        const auto ms = _mm256_mul_pd (_mm256_load_pd (fdnInterleavedBaseMs + 2 * k), s);
        _mm256_storeu_pd (lineDelayMs[k], ms);
        auto d = _mm256_mul_pd (_mm256_mul_pd (ms, thousandth), toSamples);
        d = _mm256_and_pd (d, _mm256_cmp_pd (d, _mm256_setzero_pd(), _CMP_GT_OQ));
        d = _mm256_min_pd (d, longest);
        // d less the whole delay in effect: its fraction exactly when that whole is still d's.
        const auto fraction = _mm256_sub_pd (d, _mm256_loadu_pd (lineWholeDouble[k]));
        outside = _mm256_or_pd (outside, _mm256_or_pd (_mm256_cmp_pd (fraction, _mm256_setzero_pd(), _CMP_NGE_UQ),
                                                       _mm256_cmp_pd (fraction, one, _CMP_NLT_UQ)));
        _mm256_storeu_pd (lineFraction[k], fraction);
        _mm256_storeu_pd (lineOneMinusFraction[k], _mm256_sub_pd (one, fraction));
    }
    if (_mm256_movemask_pd (outside) != 0)
        setLineDelaysWide (scale);
}
} // namespace Tarsk
#endif
