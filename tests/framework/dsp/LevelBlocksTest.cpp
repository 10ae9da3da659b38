// The block level conversions of the gain computers: within a few float steps of the library's
// logarithm and power over the whole level range, the same floors and limits as the scalar
// conversions, and the same bits for a value wherever it stands in a block.
#include "framework/zod_dsp/LevelBlocks.h"
#include "framework/zod_dsp/Levels.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace levelBlocks = zod::dsp::levels;

TEST (LevelBlocks, DecibelsAreWithinAFewFloatStepsOfTheLibrarysOverTheWholeRange)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> exponent (-10.0, 10.0);
    std::vector<float> gains (200000), decibels (gains.size());
    for (auto& g : gains)
        g = (float) std::pow (10.0, exponent (rng)) * (rng() % 2 == 0 ? 1.0f : -1.0f);
    levelBlocks::gainsToDecibels (gains.data(), decibels.data(), gains.size());

    for (size_t i = 0; i < gains.size(); ++i)
    {
        const auto exact = std::clamp (20.0 * std::log10 (std::abs ((double) gains[i])), -200.0, 200.0);
        // A float step at 200 dB is 1.5e-5 dB: two steps, whatever the level.
        ASSERT_NEAR (decibels[i], exact, 3.1e-5) << gains[i];
        ASSERT_NEAR (decibels[i], levelBlocks::gainToDecibels (gains[i]), 3.1e-5) << gains[i];
    }
}

TEST (LevelBlocks, GainsAreWithinAFewFloatStepsOfTheLibrarysOverTheWholeRange)
{
    std::vector<float> decibels, gains;
    for (float dB = -199.99f; dB <= 200.0f; dB += 0.0037f)
        decibels.push_back (dB);
    gains.resize (decibels.size());
    levelBlocks::decibelsToGains (decibels.data(), gains.data(), decibels.size());

    for (size_t i = 0; i < decibels.size(); ++i)
    {
        // The float product dB x 0.05 alone is off by up to a float step of the exponent.
        const auto exact = std::pow (10.0, (double) (decibels[i] * 0.05f));
        ASSERT_NEAR (gains[i] / exact, 1.0, 1.0e-6) << decibels[i];
        ASSERT_NEAR (gains[i] / levelBlocks::decibelsToGain (decibels[i]), 1.0, 1.0e-6) << decibels[i];
    }
}

TEST (LevelBlocks, FloorsAndLimitsAreTheScalarConversions)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    struct ToDecibels
    {
        float gain, decibels;
    };
    for (const auto& c : { ToDecibels { 0.0f, -200.0f }, ToDecibels { -0.0f, -200.0f }, ToDecibels { nan, -200.0f },
                           ToDecibels { 1.0e-40f, -200.0f }, ToDecibels { 1.0e-11f, -200.0f }, ToDecibels { inf, 200.0f },
                           ToDecibels { -inf, 200.0f }, ToDecibels { 1.0e30f, 200.0f }, ToDecibels { 1.0f, 0.0f },
                           ToDecibels { -1.0f, 0.0f } })
        EXPECT_EQ (levelBlocks::gainToDecibelsLikeBlocks (c.gain), c.decibels) << c.gain;

    struct ToGain
    {
        float decibels, gain;
    };
    // Reductions this small give a gain of exactly 1, as a ducker at rest relies on.
    for (const auto& c : { ToGain { 0.0f, 1.0f }, ToGain { -0.0f, 1.0f }, ToGain { -1.0e-8f, 1.0f }, ToGain { -200.0f, 0.0f },
                           ToGain { -250.0f, 0.0f }, ToGain { -inf, 0.0f }, ToGain { nan, 0.0f } })
        EXPECT_EQ (levelBlocks::decibelsToGainLikeBlocks (c.decibels), c.gain) << c.decibels;
    EXPECT_NEAR (levelBlocks::decibelsToGainLikeBlocks (200.0f), 1.0e10f, 1.0e4f);
    EXPECT_NEAR (levelBlocks::decibelsToGainLikeBlocks (inf), 1.0e10f, 1.0e4f);
    EXPECT_NEAR (levelBlocks::decibelsToGainLikeBlocks (-6.0206f), 0.5f, 1.0e-6f);
}

TEST (LevelBlocks, AValueConvertsToTheSameBitsAloneOrAnywhereInABlock)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> values (-3.0f, 3.0f);
    std::vector<float> in (37);
    for (auto& v : in)
        v = values (rng);

    for (size_t length : { (size_t) 1, (size_t) 3, (size_t) 4, (size_t) 5, (size_t) 8, (size_t) 37 })
        for (size_t offset : { (size_t) 0, (size_t) 1, (size_t) 2 })
        {
            if (offset + length > in.size())
                continue;
            std::vector<float> decibels (length), gains (length);
            levelBlocks::gainsToDecibels (in.data() + offset, decibels.data(), length);
            levelBlocks::decibelsToGains (in.data() + offset, gains.data(), length);
            for (size_t i = 0; i < length; ++i)
            {
                const auto dB = levelBlocks::gainToDecibelsLikeBlocks (in[offset + i]);
                const auto gain = levelBlocks::decibelsToGainLikeBlocks (in[offset + i]);
                ASSERT_EQ (std::memcmp (&dB, &decibels[i], sizeof (float)), 0) << length << " " << offset << " " << i;
                ASSERT_EQ (std::memcmp (&gain, &gains[i], sizeof (float)), 0) << length << " " << offset << " " << i;
            }
        }

    // In place.
    auto copy = in;
    levelBlocks::gainsToDecibels (copy.data(), copy.data(), copy.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (copy[i], levelBlocks::gainToDecibelsLikeBlocks (in[i]));
}
