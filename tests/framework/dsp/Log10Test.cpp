#include "framework/zod_dsp/Log10.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

// The block form, in place and into another array, across its internal chunks and with the values
// outside the positive normal range mixed in: each result is std::log10's, bit for bit (any NaN for NaN).
TEST (Log10Positive, BlockMatchesStdLog10InPlaceAndApart)
{
    std::vector<float> values;
    std::uint32_t bits = 0x00000001u;
    for (int i = 0; i < 300; ++i, bits += 0x0068db8bu)
    {
        float x;
        const auto b = bits & 0x7f7fffffu;
        std::memcpy (&x, &b, sizeof (x));
        values.push_back (x);
    }
    for (auto special : { 0.0f, std::numeric_limits<float>::denorm_min(), 1.0f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0e-40f, 0.5f })
        values.insert (values.begin() + (std::ptrdiff_t) (values.size() / 3), special);

    for (bool inPlace : { false, true })
        for (size_t length : { (size_t) 1, (size_t) 63, (size_t) 64, (size_t) 65, values.size() })
        {
            std::vector<float> out (values.begin(), values.begin() + (std::ptrdiff_t) length);
            std::vector<float> in (out);
            zod::dsp::log10PositiveBlock (inPlace ? out.data() : in.data(), out.data(), length);

            for (size_t i = 0; i < length; ++i)
            {
                const auto expected = std::log10 (values[i]);
                if (std::isnan (expected))
                    ASSERT_TRUE (std::isnan (out[i])) << values[i];
                else
                    ASSERT_EQ (0, std::memcmp (&expected, &out[i], sizeof (float)))
                        << values[i] << ": " << out[i] << " against " << expected << (inPlace ? " in place" : "");
            }
        }
}
