// The seeded three-ring layout of iris lines and their vertex data; no OpenGL needed.
#include <gtest/gtest.h>

#include "eye/Eye.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

using Plugin::Eye;
using Plugin::EyeParameters;
using Plugin::IrisLine;
using Plugin::IrisLineLayout;
using Plugin::RNG;

namespace
{
// JSF64 written out from its definition, to check the product's generator against.
struct ReferenceJsf
{
    // a starts from a fixed constant and b, c and d from the seed. Twenty steps are then thrown
    // away, so the first value returned comes from a mixed state, as the product's RNG must match.
    explicit ReferenceJsf (std::uint64_t seed) : a (0xF1EA5EED), b (seed), c (seed), d (seed)
    {
        for (int i = 0; i < 20; ++i)
            next();
    }

    // k is 7, 13 or 37 here, so neither shift is 0 or 64 and the rotation stays well defined.
    static std::uint64_t rot (std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    // The four assignments must keep this order. e uses the old a and b, and d is built from e and
    // the new a. Unsigned arithmetic wraps modulo 2^64.
    std::uint64_t next()
    {
        const std::uint64_t e = a - rot (b, 7);
        a = b ^ rot (c, 13);
        b = c + rot (d, 37);
        c = d + e;
        d = e + a;
        return d;
    }

    // The low 32 bits, shifted right by 9, as the mantissa of a float in [1, 2), minus 1.
    float unit()
    {
        // After the shift, 23 random bits remain below the exponent bits of 1.0f, giving a float
        // from 1 to 2 − 2^-23. Subtracting 1 leaves [0, 1); for example, all bits set gives 1 −
        // 2^-23.
        const std::uint32_t bits = (std::uint32_t (next() & 0xFFFFFFFFu) >> 9) | 0x3F800000u;
        float f;
        std::memcpy (&f, &bits, 4);
        return f - 1.0f;
    }

    // This is the whole generator state, advanced only by next().
    std::uint64_t a, b, c, d;
};

// The helper returns a reference so tests can assign to a parameter. at() throws std::out_of_range
// for a missing key.
float& value (EyeParameters& p, const char* key)
{
    return p.values.at (key).value;
}

// The comparison is byte for byte, which is stricter than ==: 0.0 and −0.0 differ, and every field
// must match.
bool sameBits (const IrisLineLayout& x, const IrisLineLayout& y)
{
    return std::memcmp (&x, &y, sizeof x) == 0;
}

constexpr unsigned floatsPerVertex = Plugin::VertexArray::floatsPerVertex;
} // namespace

// 1000 raw outputs must agree exactly for each seed, including seed 0.
TEST (EyeRng, MatchesJsf64ForSeedsZeroAndFortyTwo)
{
    for (const std::uint64_t seed : { std::uint64_t (0), std::uint64_t (42) })
    {
        RNG rng (seed);
        ReferenceJsf reference (seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (rng.next(), reference.next()) << "seed " << seed << ", step " << i;
    }
}

// uniform is expected to return exactly min + (max − min) · u, one draw per call. That includes a
// negative min and the empty range 5..5, which always gives 5.
TEST (EyeRng, UniformScalesTheMantissaOfTheLowBits)
{
    struct Range
    {
        float min, max;
    };
    for (const std::uint64_t seed : { std::uint64_t (0), std::uint64_t (42) })
        for (const Range range : { Range { 0.0f, 1.0f }, Range { 0.0f, 0.045f }, Range { -2.0f, 3.0f }, Range { 5.0f, 5.0f } })
        {
            RNG rng (seed);
            ReferenceJsf reference (seed);
            for (int i = 0; i < 500; ++i)
            {
                const float u = reference.unit();
                ASSERT_GE (u, 0.0f);
                ASSERT_LT (u, 1.0f);
                ASSERT_EQ (rng.uniform (range.min, range.max), range.min + (range.max - range.min) * u)
                    << "seed " << seed << ", draw " << i;
            }
        }
}

TEST (IrisLineVertices, FollowTheSegmentOrderFromTheInnerEnd)
{
    // Two segments along x from 0.25 to 2.25, y from −0.25 to 0.25, z from −2 at the inner end to 0.
    const auto v = IrisLine::buildVertices (2, 2.0f, 0.5f, { 0.25f, -0.25f }, -2.0f);
    // Every segment gives six vertices in this order: inner-bottom, outer-top, outer-bottom, then
    // inner-bottom, inner-top, outer-top.
    const float expected[][3] = {
        { 0.25f, -0.25f, -2.0f }, { 1.25f, 0.25f, -1.0f }, { 1.25f, -0.25f, -1.0f },
        { 0.25f, -0.25f, -2.0f }, { 0.25f, 0.25f, -2.0f }, { 1.25f, 0.25f, -1.0f },
        { 1.25f, -0.25f, -1.0f }, { 2.25f, 0.25f, 0.0f },  { 2.25f, -0.25f, 0.0f },
        { 1.25f, -0.25f, -1.0f }, { 1.25f, 0.25f, -1.0f }, { 2.25f, 0.25f, 0.0f },
    };
    // Two segments make 12 vertices, each floatsPerVertex floats long.
    ASSERT_EQ (v.size(), 12u * floatsPerVertex);
    for (size_t i = 0; i < 12; ++i)
    {
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (v[i * floatsPerVertex + k], expected[i][k]) << "vertex " << i << ", component " << k;
        // Normal, texture coordinate and tangent stay 0.
        for (size_t k = 3; k < floatsPerVertex; ++k)
            EXPECT_EQ (v[i * floatsPerVertex + k], 0.0f) << "vertex " << i << ", component " << k;
    }
}

TEST (IrisLineVertices, NoSegmentsGiveNoVertices)
{
    // Zero segments give an empty array whatever the length, width, offset and depth.
    EXPECT_TRUE (IrisLine::buildVertices (0, 4.7f, 0.018f, { 0.61f, -0.009f }, -2.0f).empty());
}

TEST (EyeLayout, DefaultsGiveSeventyEightLinesOfAHundredSegments)
{
    const EyeParameters p;
    const auto lines = Eye::layout (p);
    ASSERT_EQ (lines.size(), 78u);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& l = lines[i];
        // The default segment count is 100 for every line.
        ASSERT_EQ (l.segments, 100u);

        const auto v = IrisLine::buildVertices (l.segments, l.length, l.width, l.offset, l.depth);
        ASSERT_EQ (v.size() / floatsPerVertex, 600u);
        EXPECT_EQ (v.size() * sizeof (float), 26400u);

        // z goes from z_back at the inner end to 0 at the outer end, steadily.
        EXPECT_EQ (v[2], -2.0f) << "line " << i;
        // The last vertex's z only approaches 0, because it is built up from float steps.
        EXPECT_NEAR (v[v.size() - floatsPerVertex + 2], 0.0f, 1e-5f) << "line " << i;
        // Index s · 6 · floatsPerVertex is the first vertex of segment s. Successive inner ends
        // must climb by 2 / 100 = 0.02.
        for (size_t s = 1; s < 100; ++s)
            ASSERT_NEAR (v[(s * 6) * floatsPerVertex + 2] - v[((s - 1) * 6) * floatsPerVertex + 2], 0.02f, 1e-5f)
                << "line " << i << ", segment " << s;

        // The strip is centred on its axis, from the centre offset outward.
        EXPECT_EQ (l.offset.y, -0.5f * l.width);
        // The default depth puts every line's inner end at z = −2.
        EXPECT_EQ (l.depth, -2.0f);
    }

    // Opacity by ring, ring 1's lines first.
    for (size_t i = 0; i < 78; ++i)
        EXPECT_EQ (lines[i].opacity, i < 26 ? 0.25f : (i < 52 ? 0.5f : 1.0f)) << "line " << i;
}

TEST (EyeLayout, DrawsEightNumbersALineInAFixedOrder)
{
    EyeParameters p;
    value (p, "random_seed") = 42.0f;
    // Five lines a ring over three rings give the 15 lines below.
    value (p, "ring_line_amount") = 5.0f;
    const auto lines = Eye::layout (p);
    ASSERT_EQ (lines.size(), 15u);

    const auto var = [&p] (const char* key) { return value (p, key); };
    ReferenceJsf reference (42);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& l = lines[i];
        // Each line consumes eight draws in this order: width, length, centre offset, wave shift,
        // amplitude, periodicity, speed, rotation. Any reordering in the layout shifts every later
        // value.
        const float width = var ("line_width") + var ("line_width_variation") * reference.unit();
        EXPECT_EQ (l.width, width) << "line " << i;
        EXPECT_EQ (l.length, var ("line_length") + var ("line_length_variation") * reference.unit()) << "line " << i;
        EXPECT_EQ (l.offset.x, var ("center_offset") + var ("center_offset_variation") * reference.unit()) << "line " << i;
        EXPECT_EQ (l.waveShift, var ("wave_shift_variation") * reference.unit()) << "line " << i;
        EXPECT_EQ (l.waveAmplitude, var ("wave_amplitude") + var ("wave_amplitude_variation") * reference.unit())
            << "line " << i;
        EXPECT_EQ (l.wavePeriodicity, var ("wave_periodicity") + var ("wave_periodicity_variation") * reference.unit())
            << "line " << i;
        EXPECT_EQ (l.waveSpeed, var ("wave_speed") + var ("wave_speed_variation") * reference.unit()) << "line " << i;
        const float r = var ("rotation_variation") * reference.unit();

        // Rotation: j·U + (U/2 − r·U), U being the ring's slot.
        const unsigned ring = unsigned (i / 5);
        const unsigned j = unsigned (i % 5);
        // ringAngle is built up by adding in float, ring times over, so its rounding matches the
        // layout's own sum.
        float ringAngle = 0.0f;
        for (unsigned k = 0; k < ring; ++k)
            ringAngle = ringAngle + var ("ring_rotation");
        // The slot is computed in double and then narrowed to float; a different order of rounding
        // would break the exact comparison.
        const auto u = float (double (ringAngle) + 6.28318530718 / 5);
        // r = 0 puts the line in the middle of its slot, and r = 1 at its start.
        EXPECT_EQ (l.rotation, float (j) * u + (u * 0.5f - r * u)) << "line " << i;
    }
}

TEST (EyeLayout, RingsSpaceTheirLinesByStepPlusTheirRingRotation)
{
    EyeParameters p;
    // With no variation, r is 0 for every line.
    value (p, "rotation_variation") = 0.0f; // every line sits in the middle of its slot
    const auto lines = Eye::layout (p);
    ASSERT_EQ (lines.size(), 78u);

    const double step = 2.0 * 3.14159265358979 / 26.0;
    const double ringRotation = 2.0943952;
    const double slots[] = { step, ringRotation + step, 2.0 * ringRotation + step };
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const double slot = slots[i / 26];
        const double expected = double (i % 26) * slot + 0.5 * slot;
        EXPECT_NEAR (lines[i].rotation, expected, 1e-4) << "line " << i;
    }
}

TEST (EyeLayout, ZeroVariationStillDrawsItsNumber)
{
    const EyeParameters defaults;
    EyeParameters p;
    value (p, "line_width_variation") = 0.0f;
    const auto reference = Eye::layout (defaults);
    const auto lines = Eye::layout (p);
    ASSERT_EQ (lines.size(), reference.size());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        // With no variation the width is exactly the default, and the y offset is minus half of
        // it.
        EXPECT_EQ (lines[i].width, 0.018f) << "line " << i;
        EXPECT_EQ (lines[i].offset.y, -0.009f) << "line " << i;
        // The later draws are not shifted.
        EXPECT_EQ (lines[i].length, reference[i].length) << "line " << i;
        EXPECT_EQ (lines[i].waveSpeed, reference[i].waveSpeed) << "line " << i;
        EXPECT_EQ (lines[i].rotation, reference[i].rotation) << "line " << i;
    }
}

TEST (EyeLayout, RebuildsAreBitIdentical)
{
    EyeParameters p;
    value (p, "random_seed") = 17.0f;
    const auto first = Eye::layout (p);
    const auto second = Eye::layout (p);
    ASSERT_EQ (first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        // Two layouts from the same parameters must be byte-identical, and so must their vertices,
        // so no state may carry over between calls.
        ASSERT_TRUE (sameBits (first[i], second[i])) << "line " << i;
        const auto& l = first[i];
        const auto& m = second[i];
        const auto a = IrisLine::buildVertices (l.segments, l.length, l.width, l.offset, l.depth);
        const auto b = IrisLine::buildVertices (m.segments, m.length, m.width, m.offset, m.depth);
        ASSERT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0) << "line " << i;
    }
}

TEST (EyeLayout, SeedsGiveDifferentEyes)
{
    EyeParameters p;
    const auto seed0 = Eye::layout (p);
    value (p, "random_seed") = 1.0f;
    const auto seed1 = Eye::layout (p);
    ASSERT_EQ (seed0.size(), seed1.size());
    // Changing the seed from 0 to 1 must already change the first line's length and rotation.
    EXPECT_NE (seed0[0].length, seed1[0].length);
    EXPECT_NE (seed0[0].rotation, seed1[0].rotation);
}

TEST (EyeLayout, WaveSpeedChangesOnlyTheWaveSpeeds)
{
    const EyeParameters defaults;
    EyeParameters p;
    value (p, "wave_speed") = 1.25f;
    const auto reference = Eye::layout (defaults);
    const auto lines = Eye::layout (p);
    ASSERT_EQ (lines.size(), reference.size());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto changed = lines[i];
        // A new base wave speed moves every line's speed but consumes no extra draws. Once speed
        // is reset, each line must match the default layout byte for byte.
        EXPECT_NE (changed.waveSpeed, reference[i].waveSpeed) << "line " << i;
        changed.waveSpeed = reference[i].waveSpeed;
        EXPECT_TRUE (sameBits (changed, reference[i])) << "line " << i;
    }
}

TEST (EyeLayout, CountsBelowOneHalfGiveNothingToDraw)
{
    EyeParameters noLines;
    // 0.4 rounds to zero lines, so the layout is empty.
    value (noLines, "ring_line_amount") = 0.4f;
    EXPECT_TRUE (Eye::layout (noLines).empty());

    EyeParameters noSegments;
    value (noSegments, "line_rect_amount") = 0.4f;
    const auto lines = Eye::layout (noSegments);
    ASSERT_EQ (lines.size(), 78u);
    for (const auto& l : lines)
    {
        // Zero segments still yield all 78 lines, each with nothing to draw.
        EXPECT_EQ (l.segments, 0u);
        EXPECT_TRUE (IrisLine::buildVertices (l.segments, l.length, l.width, l.offset, l.depth).empty());
    }
}

TEST (EyeLayout, CountsAndSeedAreRoundedAndKeptWithinTheirRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        unsigned count;
    };
    // toCount rounds halves up (2.5 → 3) and clamps to 0..100. Infinity goes to 100, while
    // −infinity and NaN go to 0.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.4f, 0 }, Case { 0.5f, 1 }, Case { 1.49f, 1 }, Case { 2.5f, 3 },
                           Case { 26.0f, 26 }, Case { 99.6f, 100 }, Case { 100.4f, 100 }, Case { 150.0f, 100 },
                           Case { 1e30f, 100 }, Case { inf, 100 }, Case { -0.4f, 0 }, Case { -3.0f, 0 },
                           Case { -inf, 0 }, Case { nan, 0 } })
        EXPECT_EQ (Eye::toCount (c.value), c.count) << c.value;

    // The same rule holds where the layout reads them.
    EyeParameters many;
    value (many, "ring_line_amount") = 1e9f;
    value (many, "line_rect_amount") = 250.0f;
    const auto lines = Eye::layout (many);
    // 1e9 is clamped to 100 lines a ring, giving 3 × 100 = 300 lines. 250 is clamped to 100
    // segments.
    ASSERT_EQ (lines.size(), 300u);
    EXPECT_EQ (lines[0].segments, 100u);

    EyeParameters seed;
    value (seed, "random_seed") = 41.6f;
    EyeParameters seed42;
    value (seed42, "random_seed") = 42.0f;
    // A seed of 41.6 rounds to 42, so its first line equals seed 42's bit for bit.
    EXPECT_TRUE (sameBits (Eye::layout (seed)[0], Eye::layout (seed42)[0]));

    EyeParameters nanCount;
    value (nanCount, "ring_line_amount") = nan;
    // A NaN line count must give an empty layout rather than a wrapped or huge count.
    EXPECT_TRUE (Eye::layout (nanCount).empty());
}

TEST (EyeLayout, AMissingKeyIsAnOutOfRangeError)
{
    EyeParameters p;
    p.values.erase ("line_length");
    // The layout reads its parameters by key, and a missing key surfaces as std::out_of_range
    // rather than a default value.
    EXPECT_THROW (Eye::layout (p), std::out_of_range);
}
