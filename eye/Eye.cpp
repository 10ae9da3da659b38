/*
 * Builds an iris from three rings of lines. Eye::layout reads named parameters, adds random
 * variation from a seeded RNG in a fixed order and returns one layout per line. The Eye
 * constructor turns each layout into an IrisLine and sets its z rotation. Each IrisLine builds its
 * triangle vertices once and uploads them to a static vertex buffer. The same parameters always
 * give the same eye.
 */
#include "eye/Eye.h"

#include <cmath>
#include <cstring>

namespace Plugin
{

namespace
{
    constexpr std::uint64_t rotate (std::uint64_t x, int k) noexcept
    {
        // k must lie between 1 and 63; the callers use 7, 13 and 37.
        return (x << k) | (x >> (64 - k));
    }

    float valueOf (const EyeParameters& parameters, const char* key)
    {
        return parameters.values.at (key).value;
    }
} // namespace

//==============================================================================
RNG::RNG (unsigned long long seed) noexcept : a (0xF1EA5EEDull), b (seed), c (seed), d (seed)
{
    // Twenty warm-up rounds mix the seed through all four words before the first value is used.
    for (int i = 0; i < 20; ++i)
        next();
}

std::uint64_t RNG::next() noexcept
{
    // One round of rotate, subtract, xor and add over the four words; d is both the new state word
    // and the output.
    const std::uint64_t e = a - rotate (b, 7);
    a = b ^ rotate (c, 13);
    b = c + rotate (d, 37);
    c = d + e;
    d = e + a;
    return d;
}

float RNG::uniform (float min, float max) noexcept
{
    // The low 32 bits shifted right by 9 leave 23 mantissa bits; with the exponent bits of 1.0f
    // the float lies in [1, 2), and subtracting 1 gives [0, 1).
    const auto bits = (static_cast<std::uint32_t> (next()) >> 9) | 0x3F800000u;
    float oneToTwo;
    std::memcpy (&oneToTwo, &bits, sizeof oneToTwo);
    return min + (max - min) * (oneToTwo - 1.0f);
}

//==============================================================================
std::vector<float> IrisLine::buildVertices (unsigned segments, float length, float width, const glm::vec2& offset,
                                            float depth)
{
    // Normal, texture coordinate and tangent stay 0; only positions are written.
    std::vector<float> data (std::size_t (segments) * verticesPerSegment * VertexArray::floatsPerVertex, 0.0f);
    // Zero segments give an empty vector, with nothing to divide by.
    if (segments == 0)
        return data;

    const float n = static_cast<float> (segments);
    const float dx = length / n;
    // The line falls from depth to 0 along its length; e.g. 4 segments and depth 2 give dz = 0.5,
    // from 2 to 1.5 for the first segment and 0.5 to 0 for the last.
    const float dz = depth / n;
    const float y0 = offset.y;
    const float y1 = offset.y + width;

    float* out = data.data();
    const auto vertex = [&out] (float x, float y, float z)
    {
        out[0] = x;
        out[1] = y;
        out[2] = z;
        // Only the position is written before skipping to the next vertex.
        out += VertexArray::floatsPerVertex;
    };

    for (unsigned t = 0; t < segments; ++t)
    {
        const float x0 = static_cast<float> (t) * dx + offset.x;
        const float x1 = dx + x0;
        const float z0 = static_cast<float> (segments - t) * dz;
        const float z1 = z0 - dz;

        // Two triangles sharing the diagonal from the inner lower corner to the outer upper one.
        vertex (x0, y0, z0);
        vertex (x1, y1, z1);
        vertex (x1, y0, z1);
        vertex (x0, y0, z0);
        vertex (x0, y1, z0);
        vertex (x1, y1, z1);
    }

    return data;
}

IrisLine::IrisLine (unsigned segments, float length_, float width, const glm::vec2& offset, float depth,
                    float waveShift_, float waveAmplitude_, float wavePeriodicity_, float waveSpeed_, float opacity_)
    : RenderingObject (RenderingResourceFactory::createVertexArrayResource()),
      waveShift (waveShift_), waveAmplitude (waveAmplitude_), wavePeriodicity (wavePeriodicity_),
      waveSpeed (waveSpeed_), opacity (opacity_), length (length_), xOffset (offset.x)
{
    const auto data = buildVertices (segments, length_, width, offset, depth);
    // The buffer is uploaded once as static data; the waves are driven by the stored wave fields,
    // not by rewriting vertices.
    getVertexArray()->getVertexBuffer().upload (reinterpret_cast<const unsigned char*> (data.data()),
                                                static_cast<unsigned> (data.size() * sizeof (float)),
                                                BufferUsageMode::Static);
    setVertexCount (std::size_t (segments) * verticesPerSegment);
    setPrimitiveType (RenderingPrimitiveType::Triangles);
}

//==============================================================================
unsigned Eye::toCount (float value) noexcept
{
    // Clamped before rounding: llround of NaN or of a value beyond its range is undefined.
    if (! (value >= 0.0f))
        return 0;
    if (value > 100.0f)
        return 100;
    // A NaN fails the test above and gives 0; llround rounds halves away from zero, so 2.5 gives
    // 3.
    return static_cast<unsigned> (std::llround (value));
}

std::vector<IrisLineLayout> Eye::layout (const EyeParameters& parameters)
{
    // The seed passes through toCount, so only seeds 0 to 100 are possible.
    RNG rng (toCount (valueOf (parameters, "random_seed")));

    const unsigned count = toCount (valueOf (parameters, "ring_line_amount"));
    const unsigned segments = toCount (valueOf (parameters, "line_rect_amount"));
    const float lineLength = valueOf (parameters, "line_length");
    const float lineWidth = valueOf (parameters, "line_width");
    const float centreOffset = valueOf (parameters, "center_offset");
    const float depth = valueOf (parameters, "z_back");
    const float waveAmplitude = valueOf (parameters, "wave_amplitude");
    const float wavePeriodicity = valueOf (parameters, "wave_periodicity");
    const float waveSpeed = valueOf (parameters, "wave_speed");
    const float ringRotation = valueOf (parameters, "ring_rotation");
    const float ringOpacities[] = { valueOf (parameters, "ring_1_opacity"), valueOf (parameters, "ring_2_opacity"),
                                    valueOf (parameters, "ring_3_opacity") };

    std::vector<IrisLineLayout> lines;
    // Returns before step divides by count.
    if (count == 0)
        return lines;

    const float lengthVariation = valueOf (parameters, "line_length_variation");
    const float widthVariation = valueOf (parameters, "line_width_variation");
    const float offsetVariation = valueOf (parameters, "center_offset_variation");
    const float rotationVariation = valueOf (parameters, "rotation_variation");
    const float waveShiftVariation = valueOf (parameters, "wave_shift_variation");
    const float waveAmplitudeVariation = valueOf (parameters, "wave_amplitude_variation");
    const float wavePeriodicityVariation = valueOf (parameters, "wave_periodicity_variation");
    const float waveSpeedVariation = valueOf (parameters, "wave_speed_variation");

    // One copy of count lines for each of the three ring opacities.
    lines.reserve (std::size_t (count) * 3);

    // A ring's start angle is folded into its angular step: ring k spaces its lines
    // (k − 1) × ring_rotation + step apart, each line centred on its slot and turned back by up to
    // rotation_variation of a slot.
    const double step = 6.28318530718 / count;
    float ringAngle = 0.0f;

    for (const float opacity : ringOpacities)
    {
        const auto slot = static_cast<float> (static_cast<double> (ringAngle) + step);

        for (unsigned j = 0; j < count; ++j)
        {
            // The order of the draws decides which random number goes where; it is part of the
            // eye's look for a given seed.
            IrisLineLayout line;
            line.segments = segments;
            line.depth = depth;
            line.opacity = opacity;
            line.width = lineWidth + rng.uniform (0.0f, widthVariation);
            line.length = lineLength + rng.uniform (0.0f, lengthVariation);
            // The y offset of half the width centres the line's band on its axis.
            line.offset = { centreOffset + rng.uniform (0.0f, offsetVariation), -0.5f * line.width };
            line.waveShift = rng.uniform (0.0f, waveShiftVariation);
            line.waveAmplitude = waveAmplitude + rng.uniform (0.0f, waveAmplitudeVariation);
            line.wavePeriodicity = wavePeriodicity + rng.uniform (0.0f, wavePeriodicityVariation);
            line.waveSpeed = waveSpeed + rng.uniform (0.0f, waveSpeedVariation);

            const float r = rng.uniform (0.0f, rotationVariation);
            // For example with count 4 the step is about 1.5708; in ring 0, j = 1 with r = 0.2
            // gives 1.5708 + 0.7854 - 0.3142 = 2.042.
            line.rotation = static_cast<float> (j) * slot + (slot * 0.5f - r * slot);

            lines.push_back (line);
        }

        // The next ring's slot widens by ring_rotation.
        ringAngle = ringAngle + ringRotation;
    }

    return lines;
}

Eye::Eye (const EyeParameters& parameters)
{
    const auto layouts = layout (parameters);
    lines.reserve (layouts.size());

    for (const auto& l : layouts)
    {
        auto line = std::make_unique<IrisLine> (l.segments, l.length, l.width, l.offset, l.depth, l.waveShift,
                                                l.waveAmplitude, l.wavePeriodicity, l.waveSpeed, l.opacity);
        // The layout's angle turns the line about the z axis.
        line->getTransform().getRotation().z = l.rotation;
        lines.push_back (std::move (line));
    }
}

} // namespace Plugin
