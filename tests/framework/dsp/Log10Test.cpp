#include "framework/zod_dsp/Log10.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The shortcut must give exactly what std::log10 gives, across the whole positive range: subnormals,
// the exponent boundaries around 1, the largest float and infinity.
TEST (Log10Positive, MatchesStdLog10BitForBit)
{
    auto check = [] (float x)
    {
        const auto expected = std::log10 (x), actual = zod::dsp::log10Positive (x);
        ASSERT_EQ (0, std::memcmp (&expected, &actual, sizeof (float))) << x << ": " << actual << " against " << expected;
    };

    // Every 997th bit pattern of the positive floats, then every float in the octaves around 1.
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 997)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        check (x);
    }
    for (float x = 0.25f; x < 4.0f; x = std::nextafter (x, 4.0f))
        check (x);

    for (float x : { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.0f, 10.0f, 0.1f,
                     std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
        check (x);
}
